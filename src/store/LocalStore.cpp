/*
 * Keeps connections, query history, saved queries, workspaces and settings in one SQLite file,
 * whose connection is used on a single queue. The public methods hand a closure to write(), which
 * returns at once, or to read(), which blocks until the answer is there; the coroutines are
 * awaited instead. A write that meets another process's lock is parked and retried later, and the
 * writes after it line up behind it while reads go on. Settings and workspaces still waiting are
 * answered from memory through Unwritten; the other reads show what the file holds. Once the store
 * is open, database errors turn into empty answers or dropped writes.
 */
#include "store/LocalStore.h"

#include "concurrency/OnQueue.h"
#include "platform/AppPaths.h"
#include "store/StoreEncoding.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

#include <sqlite3.h>

#include <QHash>

#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>

namespace marlox {

using namespace store;

namespace {

// Runs at every open and only creates what is missing.
const QString kSchemaScript = QStringLiteral(
    "PRAGMA journal_mode = WAL;\n"
    "CREATE TABLE IF NOT EXISTS connections (id TEXT PRIMARY KEY, json TEXT NOT NULL, sort INTEGER NOT NULL DEFAULT 0);\n"
    "CREATE TABLE IF NOT EXISTS query_history (id INTEGER PRIMARY KEY AUTOINCREMENT, connection_id TEXT, sql TEXT NOT NULL, started_at REAL NOT NULL,\n"
    "    duration_ms INTEGER NOT NULL, ok INTEGER NOT NULL, error TEXT, row_count INTEGER);\n"
    "CREATE INDEX IF NOT EXISTS query_history_started_idx ON query_history(started_at DESC);\n"
    "CREATE TABLE IF NOT EXISTS saved_queries (id TEXT PRIMARY KEY, connection_id TEXT, name TEXT NOT NULL, sql TEXT NOT NULL, updated_at REAL NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS workspace (connection_id TEXT NOT NULL, position INTEGER NOT NULL, json TEXT NOT NULL, PRIMARY KEY (connection_id, position));\n"
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT);");

constexpr auto kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;

// The file holds hosts, user names and the whole SQL history. SQLite gives its -wal and
// -shm files the mode of the database file, so a database file that is owner-only
// before the library opens it keeps all three private; older, looser files are
// tightened.
void makeOwnerOnly(const QString &path)
{
    QFile file(path);
    // NewOnly makes the open fail if the file has appeared since the check, so a database just
    // made by another process is not truncated. The mode is given at creation, which leaves no
    // moment with looser rights; SQLite takes the empty file for a new database.
    if (!file.exists())
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile);
    for (const QString &companion : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        if (QFile::exists(companion))
            QFile::setPermissions(companion, kOwnerOnlyFile);
    }
}

// The store's failures never reach its callers: these report success as a flag, or an
// empty answer.
bool execQuietly(SQLiteDB &db, const QString &sql)
{
    try {
        db.exec(sql);
        return true;
    } catch (const DatabaseError &) {
        return false;
    }
}

bool runQuietly(SQLiteDB &db, const QString &sql, const QList<Cell> &parameters = {})
{
    try {
        db.run(sql, parameters);
        return true;
    } catch (const DatabaseError &) {
        return false;
    }
}

// A failed query and one without rows look the same to the caller.
QList<CellRow> rowsOrNone(SQLiteDB &db, const QString &sql, const QList<Cell> &parameters = {})
{
    try {
        return db.run(sql, parameters);
    } catch (const DatabaseError &) {
        return {};
    }
}

Cell scalarOrNone(SQLiteDB &db, const QString &sql, const QList<Cell> &parameters = {})
{
    try {
        return db.scalar(sql, parameters);
    } catch (const DatabaseError &) {
        return std::nullopt;
    }
}

Cell flagCell(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Blanks as a search box trims them: tabs and space separators, not line breaks.
QString trimBlanks(const QString &text)
{
    // Line breaks are control characters and no blanks here, so they also stop the trimming: "  a
    // b \n" becomes "a b \n". Text of blanks alone gives an empty string.
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Reads the cells by position, so the order must match the SELECT in historyQuery(). A cell that
// is missing or unreadable falls back to a default instead of dropping the entry.
HistoryEntry historyEntryFromRow(const CellRow &row)
{
    HistoryEntry entry;
    entry.id = integerFromCell(row.value(0)).value_or(0);
    entry.connectionID = uuidFromCell(row.value(1));
    entry.sql = row.value(2).value_or(QString());
    entry.startedAt = momentFromCell(row.value(3)).value_or(momentFromEpochSeconds(0));
    // The reverse of addHistory(), which stores -1 for an unknown duration: "-1" leaves durationMs
    // empty, while "0" is a real measurement and is kept.
    if (const std::optional<qint64> ms = integerFromCell(row.value(4)); ms && *ms >= 0)
        entry.durationMs = ms;
    entry.ok = row.value(5) == QStringLiteral("1");
    entry.error = row.value(6);
    entry.rowCount = integerFromCell(row.value(7));
    return entry;
}

SavedQuery savedQueryFromRow(const CellRow &row)
{
    SavedQuery query;
    // A row whose id cannot be read is still listed, under a random id that differs from one read
    // to the next.
    query.id = uuidFromCell(row.value(0)).value_or(QUuid::createUuid());
    query.connectionID = uuidFromCell(row.value(1));
    query.name = row.value(2).value_or(QString());
    query.sql = row.value(3).value_or(QString());
    query.updatedAt = momentFromCell(row.value(4)).value_or(momentFromEpochSeconds(0));
    return query;
}

QString openSharedFile()
{
    // A folder that cannot be made shows up as the file failing to open.
    AppPaths::ensureDataFolder();
    return AppPaths::storeFile();
}

// How long one attempt of a write waits for another process's lock before the write is
// parked, so that reads queued behind it are not held up.
constexpr int kWriteAttemptMs = 100;
// How long the writes still parked when the store closes may take.
constexpr auto kClosingWait = std::chrono::seconds(10);

} // namespace

struct LocalStore::QueuedWrite {
    // Runs once per attempt and starts over from its first statement each time, so repeating it
    // after an attempt that met a lock must do no harm. It runs after the method that queued it
    // has returned and must therefore own copies of its values.
    std::function<void(SQLiteDB &)> body;
    // Around the time the write is on its way: hold() when it is first tried, release()
    // once it has reached the file or failed for good.
    std::function<void()> hold;
    std::function<void()> release;
};

// The queue's own bookkeeping of writes that found the file locked. Only touched on the
// queue, apart from `closing`.
struct LocalStore::Parked {
    // Oldest write at the front; retries take from there and new writes join at the back.
    std::deque<QueuedWrite> writes;
    // Keeps it to one retry waiting on the queue, however many writes are parked.
    bool retryQueued = false;
    bool hitBusy = false; // set by the busy handler when an attempt gave up
    // Atomic because the destructor sets it from its own thread while a retry may be running on
    // the queue.
    std::atomic<bool> closing = false;
};

// The values of writes that have not reached the file yet, for the reads that must see
// them: a setting read back, a workspace restored. Only touched on the queue; writes land
// in order, so a key's newest value stays until its last write has landed.
struct LocalStore::Unwritten {
    // Maps a key to the number of its writes under way and the newest value among them. If a
    // setting is written as "a" and then "b" while the file is locked, the count is 2 and the
    // value "b"; when "a" lands the count drops to 1 and readers still get "b"; when "b" lands the
    // key goes and the file answers again.
    template <typename Key, typename Value>
    class Pending {
    public:
        void hold(const Key &key, Value value)
        {
            auto &[writes, newest] = m_values[key];
            ++writes;
            newest = std::move(value);
        }
        void release(const Key &key)
        {
            const auto found = m_values.find(key);
            if (found != m_values.end() && --found->second.first == 0)
                m_values.erase(found);
        }
        std::optional<Value> find(const Key &key) const
        {
            const auto found = m_values.find(key);
            if (found == m_values.end())
            return std::nullopt;
        // The outer optional says whether a write is pending, the inner value what it will store.
        // For a setting that value may itself be empty, meaning a deletion is pending, which must
        // not be mistaken for "nothing pending".
        return std::optional<Value>(std::in_place, found->second.second);
        }

    private:
        std::map<Key, std::pair<int, Value>> m_values;
    };

    Pending<QString, std::optional<QString>> settings;
    Pending<QUuid, QStringList> workspaces;
};

namespace {

// SQLite's busy handler: a nonzero answer makes it try the lock again, 0 makes the statement fail
// as busy. With 100 ms allowed, tries 0 to 19 each sleep 5 ms; at try 20, 20 * 5 is no longer
// below 100, so the flag is set and the statement gives up. The flag is what tells attempt() a
// lock from other errors.
int giveUpAfterOneAttempt(void *parked, int tries)
{
    // SQLite calls back before each further wait; about 5 ms a try.
    if (tries * 5 < kWriteAttemptMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 1;
    }
    static_cast<LocalStore::Parked *>(parked)->hitBusy = true;
    return 0;
}

} // namespace

// Runs the body on the queue and blocks the caller until it is done, which is why bodies may
// capture the caller's locals by reference. The optional carries the result across, so the result
// type needs no default constructor.
template <typename Body>
auto LocalStore::read(Body body)
{
    using Result = std::invoke_result_t<Body &, SQLiteDB &>;
    std::optional<Result> result;
    m_queue.runAndWait([&] { result.emplace(body(*m_db)); });
    return std::move(*result);
}

void LocalStore::write(QueuedWrite write)
{
    m_queue.submit([this, write = std::move(write)]() mutable {
        // The value is held before the first attempt, even when the write goes straight to the
        // parked ones. A read queued after this write therefore finds it in m_unwritten or, once
        // it has landed, in the file.
        if (write.hold)
            write.hold();
        // Behind a parked write, a later one waits its turn: writes land in order.
        if (m_parked->writes.empty() && attempt(write))
            return;
        m_parked->writes.push_back(std::move(write));
        queueRetry();
    });
}

// Returns false when the write met a lock and must be tried again. Any other failure counts as
// finished, since repeating it would hold up the writes behind it; its held value is then released
// and readers see what the file has.
bool LocalStore::attempt(const QueuedWrite &write)
{
    // Reads share the connection and its busy handler, so a read that gave up may have left the
    // flag set.
    m_parked->hitBusy = false;
    write.body(*m_db);
    if (m_parked->hitBusy)
        return false;
    if (write.release)
        write.release();
    return true;
}

void LocalStore::queueRetry()
{
    if (m_parked->retryQueued)
        return;
    m_parked->retryQueued = true;
    m_queue.submit([this] {
        // Cleared before the retry runs, because retryParked() may need to queue the next one.
        m_parked->retryQueued = false;
        retryParked();
    });
}

// Lands parked writes from the oldest on. In normal running the first one still locked ends the
// round after about 100 ms, so reads get their turn in between. Once the store is closing, the
// loop keeps trying the same write until the deadline, which is checked after a failed attempt and
// so can be overrun by that attempt.
void LocalStore::retryParked()
{
    const auto closingDeadline = std::chrono::steady_clock::now() + kClosingWait;
    while (!m_parked->writes.empty()) {
        if (attempt(m_parked->writes.front())) {
            m_parked->writes.pop_front();
            continue;
        }
        if (!m_parked->closing) {
            // Back at the end of the queue: whatever was asked meanwhile goes first.
            queueRetry();
            return;
        }
        if (std::chrono::steady_clock::now() >= closingDeadline) {
            qWarning("The local store was still locked by another program at exit: %d changes were not saved.",
                     int(m_parked->writes.size()));
            // Dropped writes must give back their held values too, or the counts in m_unwritten
            // would never reach zero.
            for (const QueuedWrite &write : m_parked->writes) {
                if (write.release)
                    write.release();
            }
            m_parked->writes.clear();
            return;
        }
    }
}

// Opened on first use. When opening throws, the static stays uninitialized and the next call tries
// again.
LocalStore &LocalStore::shared()
{
    static LocalStore store(openSharedFile());
    return store;
}

LocalStore::LocalStore(const QString &path)
    : m_parked(std::make_unique<Parked>()),
      m_unwritten(std::make_unique<Unwritten>()),
      m_queue(QStringLiteral("marlox.store")),
      m_path(path)
{
    makeOwnerOnly(path);
    // An exception must not leave the closure on the queue's thread, so it is carried over and
    // thrown again in the constructor's caller.
    std::exception_ptr failure;
    m_queue.runAndWait([&] {
        try {
            auto db = std::make_unique<SQLiteDB>(path, false, true);
            db->exec(kSchemaScript);
            // Installed after the schema script, so the short wait for locks does not govern that
            // script. SQLite keeps the bare pointer to the Parked object, which has to live as
            // long as the connection can still run statements.
            sqlite3_busy_handler(db->handle(), giveUpAfterOneAttempt, m_parked.get());
            m_db = std::move(db);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
}

LocalStore::~LocalStore()
{
    // Writes still parked get one last stretch of tries; the queue then ends.
    m_parked->closing = true;
    // The flag is set first so that a retry already queued or running also stays with its writes
    // until the deadline. If that one empties the list, this one finds nothing to do.
    m_queue.submit([this] { retryParked(); });
}

// Rows without JSON, with text that is no JSON object, or which fromJson() refuses are skipped, so
// one bad row does not hide the others. Equal sort values are ordered by rowid.
QList<ConnectionConfig> LocalStore::loadConnections()
{
    return read([](SQLiteDB &db) {
        QList<ConnectionConfig> configs;
        for (const CellRow &row : rowsOrNone(db, QStringLiteral("SELECT json FROM connections ORDER BY sort, rowid"))) {
            if (!row.value(0))
                continue;
            const QJsonDocument document = QJsonDocument::fromJson(row.value(0)->toUtf8());
            if (!document.isObject())
                continue;
            if (auto config = ConnectionConfig::fromJson(document.object()))
                configs.append(std::move(*config));
        }
        return configs;
    });
}

// A known connection keeps its place in the list and a new one goes to the end: with sort values
// 1, 2 and 5 it gets 6, in an empty table 0 + 1 = 1. The place is looked up inside the body, so a
// retried write computes it from the table as it is then.
void LocalStore::save(const ConnectionConfig &config)
{
    const QString json = QString::fromUtf8(QJsonDocument(config.toJson()).toJson(QJsonDocument::Compact));
    const Cell id = uuidCell(config.id);
    write({[=](SQLiteDB &db) {
        Cell sort = scalarOrNone(db, QStringLiteral("SELECT sort FROM connections WHERE id = ?"), {id});
        if (!sort)
            sort = scalarOrNone(db, QStringLiteral("SELECT coalesce(max(sort), 0) + 1 FROM connections"));
        runQuietly(db,
                   QStringLiteral("INSERT INTO connections (id, json, sort) VALUES (?, ?, ?) "
                                  "ON CONFLICT(id) DO UPDATE SET json = excluded.json"),
                   {id, json, sort.value_or(QStringLiteral("1"))});
    }});
}

void LocalStore::deleteConnection(const QUuid &connectionID)
{
    const Cell id = uuidCell(connectionID);
    // The closures refer to the object behind m_unwritten, not to this local name, so they stay
    // valid after the method returns.
    Unwritten &unwritten = *m_unwritten;
    write({[=](SQLiteDB &db) {
               // The two deletes are separate transactions. If the second meets a lock, the whole
               // body runs again and the first simply finds nothing left to delete. Until then the
               // held empty list makes the workspace read as gone.
               runQuietly(db, QStringLiteral("DELETE FROM connections WHERE id = ?"), {id});
               runQuietly(db, QStringLiteral("DELETE FROM workspace WHERE connection_id = ?"), {id});
           },
           [&unwritten, connectionID] { unwritten.workspaces.hold(connectionID, {}); },
           [&unwritten, connectionID] { unwritten.workspaces.release(connectionID); }});
}

void LocalStore::addHistory(const HistoryEntry &entry)
{
    // The cells follow the column order of the INSERT. The entry's own id is left out, as the
    // table numbers its rows itself.
    const QList<Cell> parameters = {
        optionalUuidCell(entry.connectionID),
        entry.sql,
        momentCell(entry.startedAt),
        // The column takes no NULL in files made so far; -1 stands for "not timed apart".
        integerCell(entry.durationMs.value_or(-1)),
        flagCell(entry.ok),
        entry.error,
        entry.rowCount ? integerCell(*entry.rowCount) : Cell(),
    };
    write({[=](SQLiteDB &db) {
        runQuietly(db,
                   QStringLiteral("INSERT INTO query_history (connection_id, sql, started_at, duration_ms, ok, error, "
                                  "row_count) VALUES (?,?,?,?,?,?,?)"),
                   parameters);
    }});
}

namespace {

struct HistoryQuery {
    QString sql;
    QList<Cell> parameters;
};

// Each condition adds its placeholder and its parameter together, which keeps the two in the same
// order; "WHERE 1=1" lets any of them start with AND. The search "  orders " becomes the pattern
// "%orders%", and a blank search adds no condition.
HistoryQuery historyQuery(const std::optional<QString> &search, const std::optional<QUuid> &connectionID, int limit)
{
    HistoryQuery query{QStringLiteral("SELECT id, connection_id, sql, started_at, duration_ms, ok, error, row_count "
                                      "FROM query_history WHERE 1=1"),
                       {}};
    const QString pattern = search ? trimBlanks(*search) : QString();
    if (!pattern.isEmpty()) {
        query.sql += QStringLiteral(" AND sql LIKE ?");
        query.parameters.append(QLatin1Char('%') + pattern + QLatin1Char('%'));
    }
    if (connectionID) {
        query.sql += QStringLiteral(" AND connection_id = ?");
        query.parameters.append(uuidCell(*connectionID));
    }
    // Newest first by row id, the order of insertion, and not by start time. SQLite takes a
    // negative limit as no limit.
    query.sql += QStringLiteral(" ORDER BY id DESC LIMIT ") + QString::number(limit);
    return query;
}

QList<HistoryEntry> readHistory(SQLiteDB &db, const HistoryQuery &query)
{
    QList<HistoryEntry> entries;
    for (const CellRow &row : rowsOrNone(db, query.sql, query.parameters))
        entries.append(historyEntryFromRow(row));
    return entries;
}

} // namespace

QList<HistoryEntry> LocalStore::history(const std::optional<QString> &search,
                                        const std::optional<QUuid> &connectionID, int limit)
{
    const HistoryQuery query = historyQuery(search, connectionID, limit);
    return read([&](SQLiteDB &db) { return readHistory(db, query); });
}

// Gives the same answer as history() without blocking the caller. The closure works on this
// store's connection, so the store must outlive the reading.
QCoro::Task<QList<HistoryEntry>> LocalStore::loadHistory(std::optional<QString> search,
                                                         std::optional<QUuid> connectionID, int limit)
{
    const HistoryQuery query = historyQuery(search, connectionID, limit);
    auto reading = onQueue(m_queue, {}, {}, [this, query] { return readHistory(*m_db, query); });
    co_return co_await std::move(reading);
}

void LocalStore::deleteHistory(qint64 id)
{
    write({[=](SQLiteDB &db) { runQuietly(db, QStringLiteral("DELETE FROM query_history WHERE id = ?"), {integerCell(id)}); }});
}

void LocalStore::clearHistory()
{
    // Emptying the table leaves the AUTOINCREMENT counter as it is, so later entries get ids above
    // the deleted ones and the order by id holds.
    write({[](SQLiteDB &db) { runQuietly(db, QStringLiteral("DELETE FROM query_history")); }});
}

namespace {

QList<SavedQuery> readSavedQueries(SQLiteDB &db)
{
    QList<SavedQuery> queries;
    // lower() makes the order ignore case, for ASCII letters with SQLite's built-in function: "b",
    // "A", "C" come back as "A", "b", "C".
    for (const CellRow &row : rowsOrNone(
             db, QStringLiteral("SELECT id, connection_id, name, sql, updated_at FROM saved_queries ORDER BY lower(name)")))
        queries.append(savedQueryFromRow(row));
    return queries;
}

} // namespace

QList<SavedQuery> LocalStore::savedQueries()
{
    return read([](SQLiteDB &db) { return readSavedQueries(db); });
}

QCoro::Task<QList<SavedQuery>> LocalStore::loadSavedQueries()
{
    auto reading = onQueue(m_queue, {}, {}, [this] { return readSavedQueries(*m_db); });
    co_return co_await std::move(reading);
}

void LocalStore::save(const SavedQuery &query)
{
    // Stamps the time of this call and ignores the query's own updatedAt. As it is taken before
    // queueing, a write that has to wait for a lock keeps the time the user saved.
    const QList<Cell> parameters = {
        uuidCell(query.id), optionalUuidCell(query.connectionID), query.name, query.sql,
        momentCell(QDateTime::currentDateTimeUtc()),
    };
    write({[=](SQLiteDB &db) {
        runQuietly(db,
                   QStringLiteral("INSERT INTO saved_queries (id, connection_id, name, sql, updated_at) VALUES (?,?,?,?,?) "
                                  "ON CONFLICT(id) DO UPDATE SET connection_id = excluded.connection_id, "
                                  "name = excluded.name, sql = excluded.sql, updated_at = excluded.updated_at"),
                   parameters);
    }});
}

void LocalStore::deleteSavedQuery(const QUuid &id)
{
    write({[=](SQLiteDB &db) { runQuietly(db, QStringLiteral("DELETE FROM saved_queries WHERE id = ?"), {uuidCell(id)}); }});
}

QStringList LocalStore::workspaceJSON(const QUuid &connectionID)
{
    return read([&](SQLiteDB &db) {
        // A pending list wins over the file even when it is empty, since that stands for a
        // workspace cleared or deleted but not yet written.
        if (std::optional<QStringList> pending = m_unwritten->workspaces.find(connectionID))
            return *pending;
        QStringList tabs;
        for (const CellRow &row : rowsOrNone(db, QStringLiteral("SELECT json FROM workspace WHERE connection_id = ? ORDER BY position"),
                                             {uuidCell(connectionID)})) {
            if (row.value(0))
                tabs.append(*row.value(0));
        }
        return tabs;
    });
}

void LocalStore::saveWorkspaceJSON(const QStringList &tabs, const QUuid &connectionID)
{
    const Cell id = uuidCell(connectionID);
    Unwritten &unwritten = *m_unwritten;
    write({[=](SQLiteDB &db) {
        // BEGIN takes no write lock yet; the DELETE is the first to ask for it. If that meets a
        // lock, the inserts are skipped, ROLLBACK ends the transaction and attempt() has the whole
        // body run again later.
        if (!execQuietly(db, QStringLiteral("BEGIN")))
            return;
        // The old rows go first: going from three tabs to two would otherwise leave the one at
        // position 2 behind, and the new positions would collide with the old ones on the primary
        // key.
        bool ok = runQuietly(db, QStringLiteral("DELETE FROM workspace WHERE connection_id = ?"), {id});
        for (qsizetype position = 0; ok && position < tabs.size(); ++position) {
            ok = runQuietly(db, QStringLiteral("INSERT INTO workspace (connection_id, position, json) VALUES (?,?,?)"),
                            {id, integerCell(position), tabs[position]});
        }
        // A failed COMMIT keeps the transaction open, and every later write of the
        // process would then vanish at exit: whatever failed, end it with ROLLBACK.
        if (!ok || !execQuietly(db, QStringLiteral("COMMIT")))
            execQuietly(db, QStringLiteral("ROLLBACK"));
    },
           [&unwritten, connectionID, tabs] { unwritten.workspaces.hold(connectionID, tabs); },
           [&unwritten, connectionID] { unwritten.workspaces.release(connectionID); }});
}

// Nothing is answered for a key that is absent, stored as NULL, about to be deleted or unreadable.
std::optional<QString> LocalStore::setting(const QString &key)
{
    return read([&](SQLiteDB &db) {
        if (std::optional<std::optional<QString>> pending = m_unwritten->settings.find(key))
            return *pending;
        return scalarOrNone(db, QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
    });
}

// An empty value deletes the row. Held meanwhile as an empty inner value, it makes setting()
// answer nothing at once, although the file may still have the old text.
void LocalStore::setSetting(const QString &key, const std::optional<QString> &value)
{
    Unwritten &unwritten = *m_unwritten;
    write({[=](SQLiteDB &db) {
        if (value) {
            runQuietly(db,
                       QStringLiteral("INSERT INTO settings (key, value) VALUES (?,?) "
                                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                       {key, value});
        } else {
            runQuietly(db, QStringLiteral("DELETE FROM settings WHERE key = ?"), {key});
        }
    },
           [&unwritten, key, value] { unwritten.settings.hold(key, value); },
           [&unwritten, key] { unwritten.settings.release(key); }});
}

// Returns once the work queued before it has run. A write that met a lock has then had its attempt
// but may still be parked, with its retry queued behind this call.
void LocalStore::flush()
{
    m_queue.runAndWait([] {});
}

} // namespace marlox
