#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace marlox {

// One change of a keyring item: store the secret, or remove the item when there is none.
struct KeychainChange {
    QString account;
    std::optional<QString> secret;
};

// Makes the changes in order, all or none: when the keyring refuses one, every item
// touched so far gets back the value it had before (or is removed again if it had
// none), and the refusal is thrown as the keyring's DatabaseError. Blocking: run it on
// Keychain::queue().
void applyKeychainChanges(const QList<KeychainChange> &changes);

} // namespace marlox
