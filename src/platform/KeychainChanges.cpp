#include "platform/KeychainChanges.h"

#include "model/DatabaseError.h"
#include "model/SecretRedaction.h"
#include "platform/Keychain.h"

namespace marlox {

namespace {

void restore(const QList<KeychainChange> &earlier)
{
    for (auto it = earlier.crbegin(); it != earlier.crend(); ++it) {
        try {
            if (it->secret)
                Keychain::set(*it->secret, it->account);
            else
                Keychain::remove(it->account);
        } catch (const DatabaseError &) {
            // Nothing better is left to try: the caller reports the first refusal.
        }
    }
}

} // namespace

void applyKeychainChanges(const QList<KeychainChange> &changes)
{
    QList<KeychainChange> earlier;
    const auto forget = [&earlier] {
        for (KeychainChange &change : earlier) {
            if (change.secret)
                wipe(*change.secret);
        }
    };
    for (const KeychainChange &change : changes) {
        try {
            // An earlier value that cannot be read could not be put back: the change is
            // refused before it is made.
            earlier.append({change.account, Keychain::get(change.account)});
            if (change.secret)
                Keychain::set(*change.secret, change.account);
            else
                Keychain::remove(change.account);
        } catch (const DatabaseError &) {
            restore(earlier);
            forget();
            throw;
        }
    }
    forget();
}

} // namespace marlox
