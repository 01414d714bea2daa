#pragma once

#include "concurrency/SerialQueue.h"
#include "model/DatabaseError.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace marlox {

// The secrets of one saved connection, in the order they are removed.
enum class ConnectionSecret { dbPassword, sshPassword, sshPassphrase };

// What reading one secret found: the secret, nothing stored, or why the keyring could
// not say ("Keychain error …").
struct KeychainRead {
    std::optional<QString> secret;
    std::optional<QString> failure;
};

// A refusal of the keyring: "Keychain error <code>: <message>", and whether no Secret
// Service answered at all (no session bus, or none that runs a keyring), the one cause
// the user mends by starting a keyring rather than by unlocking or allowing it.
class KeychainError : public DatabaseError {
public:
    KeychainError(QString message, bool serviceMissing) : DatabaseError(std::move(message)), serviceMissing(serviceMissing) {}
    bool serviceMissing;
};

// The keyring account of a secret: the connection id's text, "/" and "db-password",
// "ssh-password" or "ssh-passphrase".
QString keychainAccount(const QUuid &connectionID, ConnectionSecret secret);

// Passwords of saved connections in the system keyring (the freedesktop Secret
// Service), as items of the schema "com.marlox" with the attributes "service"
// ("com.marlox") and "account", labelled "Marlox". Secrets never go anywhere else: with
// no Secret Service running, writing and reading fail.
//
// Every call is synchronous and talks to the keyring over D-Bus, which may wait for an
// unlock prompt: the program makes them only on queue(), never on the GUI thread.
class Keychain {
public:
    // The one long-lived queue ("marlox.keychain") for every keyring call of the program.
    // Calls keep their order there, so a read queued after a write finds what it wrote.
    static SerialQueue &queue();

    // Creates the item or replaces its value (an existing item keeps its label).
    // Throws KeychainError "Keychain error <code>: <message>" when the keyring refuses.
    static void set(const QString &secret, const QString &account);
    // The secret, or nothing when none is stored. Throws DatabaseError "Keychain error …"
    // when the keyring could not say: no Secret Service, an unlock prompt dismissed, a
    // failed lookup, stored bytes that are not UTF-8 text.
    static std::optional<QString> get(const QString &account);
    // get() with its failure kept as a value, for callers that go on without the
    // secret either way and tell the user why.
    static KeychainRead read(const QString &account);
    // Removes the account's item if there is one; reports nothing.
    static void remove(const QString &account);
    // Removes the connection's three items; missing ones are no error.
    static void deleteAll(const QUuid &connectionID);

    Keychain() = delete;
};

} // namespace marlox
