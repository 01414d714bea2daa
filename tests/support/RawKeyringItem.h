#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace marlox::test {

// Keyring items as another client of the Secret Service can leave them: any bytes at all
// under the program's own attributes ("service" "com.marlox" and the account), written
// and read past the program's Keychain.

void storeRawSecret(const QString &account, const QByteArray &bytes);
// The item's bytes, or nothing when the account has no item.
std::optional<QByteArray> rawSecret(const QString &account);

} // namespace marlox::test
