// Importing connections read from another client's export.
#include "app/AppModel.h"

#include "concurrency/OnQueue.h"
#include "model/SecretRedaction.h"
#include "platform/Keychain.h"
#include "platform/KeychainChanges.h"

#include <QPointer>

namespace marlox {

namespace {

// The keyring changes one candidate brings, in order: its database password, its SSH
// password (only for password authentication), and, when the key file changes, the
// removal of a passphrase that belonged to another key.
QList<KeychainChange> keychainChanges(const TablePlusImport::Candidate &candidate, const ConnectionConfig &config,
                                      const ConnectionConfig *match)
{
    QList<KeychainChange> changes;
    if (candidate.databasePassword)
        changes.append({keychainAccount(config.id, ConnectionSecret::dbPassword), candidate.databasePassword});
    if (candidate.serverPassword && config.ssh && config.ssh->auth == SSHAuth::password)
        changes.append({keychainAccount(config.id, ConnectionSecret::sshPassword), candidate.serverPassword});
    if (config.ssh && config.ssh->auth == SSHAuth::keyFile && (!match || !match->ssh || match->ssh->keyPath != config.ssh->keyPath))
        changes.append({keychainAccount(config.id, ConnectionSecret::sshPassphrase), std::nullopt});
    return changes;
}

} // namespace

QCoro::Task<ConnectionImportCount> AppModel::importConnections(QList<TablePlusImport::Candidate> candidates)
{
    const QPointer<AppModel> self(this);
    ConnectionImportCount count;
    for (TablePlusImport::Candidate &candidate : candidates) {
        if (!candidate.include || !self)
            continue;
        // Read afresh each time, so that a connection imported just before counts.
        const auto found = std::find_if(m_configs.cbegin(), m_configs.cend(),
                                        [&](const ConnectionConfig &saved) { return candidate.matches(saved); });
        const std::optional<ConnectionConfig> match =
            found != m_configs.cend() ? std::optional<ConnectionConfig>(*found) : std::nullopt;
        ConnectionConfig config = candidate.config;
        if (match) {
            config.id = match->id;
            // An export never turns off a protection the user set here.
            config.readOnly = config.readOnly || match->readOnly;
        }

        QList<KeychainChange> changes = keychainChanges(candidate, config, match ? &*match : nullptr);
        if (candidate.databasePassword)
            wipe(*candidate.databasePassword);
        if (candidate.serverPassword)
            wipe(*candidate.serverPassword);
        if (!changes.isEmpty()) {
            auto writeAll = [changes = std::move(changes)]() mutable {
                std::optional<DatabaseError> refusal;
                try {
                    applyKeychainChanges(changes);
                } catch (const DatabaseError &error) {
                    refusal = error;
                }
                for (KeychainChange &change : changes) {
                    if (change.secret)
                        wipe(*change.secret);
                }
                return refusal;
            };
            auto writing = onQueue(Keychain::queue(), {}, {}, std::move(writeAll));
            const std::optional<DatabaseError> refusal = co_await std::move(writing);
            if (!self)
                co_return count;
            if (refusal) {
                ++count.failed;
                continue;
            }
        }
        auto saving = save(config, std::nullopt, std::nullopt);
        co_await std::move(saving);
        ++count.imported;
    }
    co_return count;
}

} // namespace marlox
