#pragma once

// Whole files as bytes, for tests that check what the program wrote or hand it a file.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace marlox::test {

// The file's bytes, or "<missing>" when it cannot be read, so that a comparison names
// the missing file rather than passing on an empty expectation.
inline QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces the file's bytes; a file that cannot be written fails the test.
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return;
    }
    file.write(bytes);
}

} // namespace marlox::test
