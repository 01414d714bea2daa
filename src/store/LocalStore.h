#pragma once

#include "drivers/sqlite/SQLiteDB.h"
#include "concurrency/SerialQueue.h"
#include "model/ConnectionConfig.h"
#include "store/HistoryEntry.h"
#include "store/SavedQuery.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace marlox {

// The program's own memory in one SQLite file: saved connections, query history, saved
// queries, each connection's open tabs (its workspace) and a key-value settings table.
//
// Every operation runs on the store's serial queue "marlox.store", so bodies never
// overlap and the handle is only used on that thread. Writes return at once: the GUI
// thread never waits for them. A write that finds the file locked by another program is
// parked and tried again behind whatever is asked meanwhile, in order, until it lands;
// until then, settings and workspaces read back give the values written. Reads wait for
// the queue, which a locked file never holds for long (the file is in WAL mode, where
// reading needs no lock). Apart from opening, nothing fails: reads that fail give empty
// results. The store gives no meaning to the JSON texts and setting values it keeps. No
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

    // Stores the entry under a new id (the entry's own id is ignored); history() gives it.
    void addHistory(const HistoryEntry &entry);
    // Newest first. The search text is a LIKE pattern ("%" and "_" stay wildcards),
    // trimmed of blanks; blank or absent means no text filter.
    QList<HistoryEntry> history(const std::optional<QString> &search, const std::optional<QUuid> &connectionID,
                                int limit);
    // The same read, awaited instead of waited for: the queue may first be writing the
    // entry of a statement of megabytes, and the caller's thread goes on meanwhile.
    QCoro::Task<QList<HistoryEntry>> loadHistory(std::optional<QString> search, std::optional<QUuid> connectionID,
                                                 int limit);
    void deleteHistory(qint64 id);
    void clearHistory();

    // Every saved query of every connection, by lower-cased name.
    QList<SavedQuery> savedQueries();
    // The same read, awaited instead of waited for (as loadHistory()).
    QCoro::Task<QList<SavedQuery>> loadSavedQueries();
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

    // Waits until every write made so far has been tried once (a write that found the
    // file locked is still parked afterwards). For tests and shutdown.
    void flush();

    // Bookkeeping of the queue, named here for the store's own helpers.
    struct QueuedWrite;
    struct Parked;
    struct Unwritten;

private:
    // Runs `body` on the queue and waits for it.
    template <typename Body>
    auto read(Body body);
    void write(QueuedWrite write);
    // On the queue: false when the file stayed locked.
    bool attempt(const QueuedWrite &write);
    void queueRetry();
    void retryParked();

    const std::unique_ptr<Parked> m_parked;
    const std::unique_ptr<Unwritten> m_unwritten;
    std::unique_ptr<SQLiteDB> m_db;
    // Declared after what its jobs use, so that it ends first.
    SerialQueue m_queue;
    QString m_path;
};

} // namespace marlox
