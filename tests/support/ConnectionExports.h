#pragma once

// Connection exports as the other client writes them: plain lists as JSON or property
// lists, and the password-protected form, made by this test-only encryptor.
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

namespace marlox::test {

struct ExportSalts {
    QByteArray encryption; // 8 bytes
    QByteArray authentication; // 8 bytes
    QByteArray iv; // 16 bytes
};

// Fresh random salts and initialisation vector.
ExportSalts randomSalts();

// The protected form of `plain` under `password`.
QByteArray encryptExport(QByteArrayView plain, const QString &password, const ExportSalts &salts);
QByteArray encryptExport(QByteArrayView plain, const QString &password);

// `body` (header and ciphertext) with the tag appended that `password` makes valid,
// whatever the ciphertext holds.
QByteArray sealExport(QByteArrayView body, const QString &password);

enum class PlistFormat { xml, binary };

// The entries as a property list: objects become dictionaries (keys in the JSON
// object's order), whole numbers integers, other numbers reals.
QByteArray plistExport(const QJsonValue &root, PlistFormat format);

} // namespace marlox::test
