#pragma once

#include "drivers/SQLiteDB.h"
#include "drivers/SerialQueue.h"
#include "model/ConnectionConfig.h"
#include "store/HistoryEntry.h"
#include "store/SavedQuery.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace marlox {

// The program's own memory in one SQLite file: saved connections, query history, saved
// queries, each connection's open tabs (its workspace) and a key-value settings table.
//
// Every operation runs on the store's serial queue "marlox.store" while the caller
// waits, so bodies never overlap and the handle is only used on that thread. Apart from
// opening, nothing fails: reads that fail give empty results and writes are best effort.
// The store gives no meaning to the JSON texts and setting values it keeps. No
// operation may be called from inside another.
class LocalStore {
public:
    // The process-wide store in the data folder, opened on first use. Throws
    // DatabaseError when the file cannot be opened; the next call tries again.
    static LocalStore &shared();

    // Opens or creates the file, owner-only (0600), in WAL mode, and creates the tables
    // that are missing. Throws DatabaseError.
    explicit LocalStore(const QString &path);
    ~LocalStore();
    LocalStore(const LocalStore &) = delete;
    LocalStore &operator=(const LocalStore &) = delete;

    const QString &path() const { return m_path; }

    // Saved connections in list order; rows that are not readable records are left out.
    QList<ConnectionConfig> loadConnections();
    // A new record goes to the end of the list; an existing one keeps its place.
    void save(const ConnectionConfig &config);
    // Removes the record and its workspace; its history, saved queries and settings stay.
    void deleteConnection(const QUuid &connectionID);

    // Stores the entry under a new id (the entry's own id is ignored) and answers it.
    qint64 addHistory(const HistoryEntry &entry);
    // Newest first. The search text is a LIKE pattern ("%" and "_" stay wildcards),
    // trimmed of blanks; blank or absent means no text filter.
    QList<HistoryEntry> history(const std::optional<QString> &search, const std::optional<QUuid> &connectionID,
                                int limit);
    void deleteHistory(qint64 id);
    void clearHistory();

    // Every saved query of every connection, by lower-cased name.
    QList<SavedQuery> savedQueries();
    // Inserts or updates by id; the stored time is the moment of saving.
    void save(const SavedQuery &query);
    void deleteSavedQuery(const QUuid &id);

    // The connection's tab states in position order.
    QStringList workspaceJSON(const QUuid &connectionID);
    // Replaces the connection's rows with one per text, positions 0, 1, 2, … All or
    // nothing: any failure leaves the earlier rows as they were.
    void saveWorkspaceJSON(const QStringList &tabs, const QUuid &connectionID);

    std::optional<QString> setting(const QString &key);
    // No value removes the key.
    void setSetting(const QString &key, const std::optional<QString> &value);

private:
    // Runs `body` on the queue and waits for it.
    template <typename Body>
    auto sync(Body body);

    std::unique_ptr<SQLiteDB> m_db;
    SerialQueue m_queue;
    QString m_path;
};

} // namespace marlox
