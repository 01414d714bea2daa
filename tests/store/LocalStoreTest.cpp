/*
 * Checks a SQLite-backed store for connections, query history, saved queries, workspaces and
 * settings, both through its own calls and through the rows it leaves in the file. The base
 * fixture opens a store in a fresh temporary folder; tests write through it and read back either
 * through the store or through otherConnection(), which flushes queued writes before it opens the
 * file. Rows that the store would not write itself are planted through that second connection. The
 * workspace fixture adds seeded rows for two connections, so that a save which fails or meets a
 * locked file can be compared with what was there before.
 */
#include "drivers/sqlite/SQLiteDB.h"
#include "model/UuidText.h"
#include "platform/AppPaths.h"
#include "store/LocalStore.h"
#include "support/DecimalCommaLocale.h"
#include "support/EventLoopWatchdog.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// Qt also reports the current user's rights under separate ReadUser and WriteUser flags, so
// permissions are masked with these two sets before they are compared.
constexpr auto kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr auto kGroupAndOthers =
    QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

QDateTime at(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

class LocalStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // store that was never created.
        ASSERT_TRUE(folder.isValid());
        store = std::make_unique<LocalStore>(path());
    }

    QString path() const { return folder.filePath(QStringLiteral("marlox.sqlite")); }

    // A second, independent connection to the same file, as another process would have,
    // opened once the writes queued so far have been tried.
    std::unique_ptr<SQLiteDB> otherConnection() const
    {
        store->flush();
        return std::make_unique<SQLiteDB>(path(), false, false);
    }

    // The start time carries 123 ms, so a store that kept whole seconds only would fail the
    // equality checks. The id stays at its default because the database assigns it.
    HistoryEntry entry(const QString &sql, std::optional<QUuid> connection = std::nullopt) const
    {
        HistoryEntry e;
        e.connectionID = connection;
        e.sql = sql;
        e.startedAt = at(1'700'000'000'123);
        e.durationMs = 42;
        e.ok = true;
        e.rowCount = 3;
        return e;
    }

    // Declared before the store on purpose: members are destroyed in reverse order, so the store
    // closes its file before the folder is deleted.
    QTemporaryDir folder;
    std::unique_ptr<LocalStore> store;
};

// --- opening ---------------------------------------------------------------------------

TEST_F(LocalStoreTest, OpensInWalModeWithAllTablesAndRestoresADroppedTableOnReopen)
{
    auto other = otherConnection();
    EXPECT_EQ(other->scalar(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    // The name filter leaves out SQLite's internal tables, such as sqlite_sequence, which are not
    // part of the schema under test.
    const auto tables = other->run(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                  "AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    QStringList names;
    for (const auto &row : tables)
        names.append(*row.value(0));
    EXPECT_EQ(names, (QStringList{"connections", "query_history", "saved_queries", "settings", "workspace"}));

    // No flush follows, so the last check of this test also relies on the write having landed by
    // the time the store is destroyed.
    store->setSetting(QStringLiteral("kept"), QStringLiteral("yes"));
    // The table goes away behind the store's back. Both handles are then closed, so the reopened
    // store has to recreate it from what the file holds, without touching the other tables.
    other->exec(QStringLiteral("DROP TABLE saved_queries"));
    other.reset();
    store.reset();

    store = std::make_unique<LocalStore>(path());
    EXPECT_TRUE(store->savedQueries().isEmpty());
    SavedQuery query{QUuid::createUuid(), std::nullopt, QStringLiteral("q"), QStringLiteral("SELECT 1"), {}};
    store->save(query);
    EXPECT_EQ(store->savedQueries().size(), 1);
    EXPECT_EQ(store->setting(QStringLiteral("kept")), QStringLiteral("yes"));
}

TEST(SharedLocalStore, OpensThePrivateFileInTheDataFolder)
{
    // The test program points XDG_DATA_HOME at a fresh temporary folder.
    LocalStore &shared = LocalStore::shared();
    EXPECT_EQ(&shared, &LocalStore::shared());
    EXPECT_EQ(shared.path(), AppPaths::storeFile());
    EXPECT_TRUE(QFile::exists(AppPaths::storeFile()));
    // An empty Permissions value means no bit is left after masking, so a single right for the
    // group or for others fails the check.
    EXPECT_EQ(QFile::permissions(AppPaths::dataFolder()) & kGroupAndOthers, QFile::Permissions());
    EXPECT_EQ(QFile::permissions(AppPaths::storeFile()) & kGroupAndOthers, QFile::Permissions());
}

TEST_F(LocalStoreTest, OpeningFailsForAMissingFolderOrAFileThatIsNoDatabase)
{
    // SQLite creates a missing file but not a missing folder, so this open cannot succeed.
    EXPECT_THROW(LocalStore(folder.filePath(QStringLiteral("missing/marlox.sqlite"))), DatabaseError);

    const QString junk = folder.filePath(QStringLiteral("junk.sqlite"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The content must not be empty, because SQLite takes a file of zero bytes for a new database.
    // It also notices a wrong header only on the first read, so the constructor has to touch the
    // file to throw here.
    file.write(QByteArray(4096, 'x'));
    file.close();
    EXPECT_THROW(LocalStore{junk}, DatabaseError);
}

TEST_F(LocalStoreTest, FileAndItsWalCompanionsAreOwnerOnly)
{
    store->setSetting(QStringLiteral("k"), QStringLiteral("v")); // makes sure -wal and -shm exist
    // The two companions exist only while the database is open in WAL mode; SQLite normally
    // removes them when the last connection closes, so the store must stay open during this loop.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        ASSERT_TRUE(QFile::exists(path() + suffix)) << suffix.toStdString();
        EXPECT_EQ(QFile::permissions(path() + suffix) & (kOwnerOnly | kGroupAndOthers), kOwnerOnly)
            << suffix.toStdString();
    }
}

TEST_F(LocalStoreTest, AnOlderReadableFileIsTightenedWhenOpened)
{
    store.reset();
    const QString older = folder.filePath(QStringLiteral("older.sqlite"));
    // The temporary connection closes at the end of this statement, so the permissions are
    // loosened on a file that nobody has open.
    SQLiteDB(older, false, true).exec(QStringLiteral("CREATE TABLE t (x)"));
    QFile::setPermissions(older, kOwnerOnly | QFile::ReadGroup | QFile::ReadOther);

    // Nothing is written after this, so opening alone has to tighten the permissions.
    LocalStore reopened(older);
    EXPECT_EQ(QFile::permissions(older) & kGroupAndOthers, QFile::Permissions());
}

// --- connections -------------------------------------------------------------------------

TEST_F(LocalStoreTest, ConnectionsKeepTheirPlaceAndNewOnesGoLast)
{
    ConnectionConfig first(QStringLiteral("first"), DatabaseKind::postgres);
    ConnectionConfig second(QStringLiteral("second"), DatabaseKind::sqlite);
    second.filePath = QStringLiteral("/tmp/x.db");

    // The first save gives this row place 1. Saving it again under the same id updates the name
    // and host but leaves the place at 1, so the second connection gets 2.
    store->save(first);
    first.name = QStringLiteral("first, renamed");
    first.host = QStringLiteral("db.example.com");
    store->save(first);
    store->save(second);

    auto other = otherConnection();
    EXPECT_EQ(other->scalar(QStringLiteral("SELECT sort FROM connections WHERE id = ?"), {uuidText(first.id)}),
              QStringLiteral("1"));
    EXPECT_EQ(other->scalar(QStringLiteral("SELECT sort FROM connections WHERE id = ?"), {uuidText(second.id)}),
              QStringLiteral("2"));

    // Saving the first again after the second must not move it behind.
    store->save(first);
    EXPECT_EQ(store->loadConnections(), (QList<ConnectionConfig>{first, second}));
}

TEST_F(LocalStoreTest, UnreadableConnectionRowsAreLeftOutAndTheRestLoad)
{
    const ConnectionConfig good(QStringLiteral("good"), DatabaseKind::mysql);
    store->save(good);
    auto other = otherConnection();
    // The three planted rows fail in different ways: text that is no JSON, an object with an
    // unknown kind, and JSON that is no object. They sort at 0, ahead of the good row at 1, so a
    // reader that gave up at the first bad row would return nothing.
    other->run(QStringLiteral("INSERT INTO connections (id, json, sort) VALUES ('a', 'not json', 0)"));
    other->run(QStringLiteral("INSERT INTO connections (id, json, sort) VALUES ('b', '{\"kind\": \"oracle\"}', 0)"));
    other->run(QStringLiteral("INSERT INTO connections (id, json, sort) VALUES ('c', '[1, 2]', 0)"));

    EXPECT_EQ(store->loadConnections(), QList<ConnectionConfig>{good});
}

TEST_F(LocalStoreTest, DeletingAConnectionRemovesItsWorkspaceButKeepsHistorySavedQueriesAndSettings)
{
    const ConnectionConfig gone(QStringLiteral("gone"), DatabaseKind::postgres);
    const ConnectionConfig kept(QStringLiteral("kept"), DatabaseKind::postgres);
    store->save(gone);
    store->save(kept);
    store->saveWorkspaceJSON({QStringLiteral("{}")}, gone.id);
    store->saveWorkspaceJSON({QStringLiteral("{\"k\":1}")}, kept.id);
    store->addHistory(entry(QStringLiteral("SELECT 1"), gone.id));
    store->save(SavedQuery{QUuid::createUuid(), gone.id, QStringLiteral("mine"), QStringLiteral("SELECT 2"), {}});
    // The key contains the connection's id, yet deleting the connection must not clear settings by
    // such a match.
    const QString tabKey = QStringLiteral("selectedTab.") + uuidText(gone.id);
    store->setSetting(tabKey, QStringLiteral("x"));

    store->deleteConnection(gone.id);

    EXPECT_EQ(store->loadConnections(), QList<ConnectionConfig>{kept});
    EXPECT_TRUE(store->workspaceJSON(gone.id).isEmpty());
    EXPECT_EQ(store->workspaceJSON(kept.id), QStringList{QStringLiteral("{\"k\":1}")});
    // The history row keeps the id of the deleted connection, so filtering by that id still finds
    // it.
    EXPECT_EQ(store->history(std::nullopt, gone.id, 10).size(), 1);
    EXPECT_EQ(store->savedQueries().size(), 1);
    EXPECT_EQ(store->setting(tabKey), QStringLiteral("x"));
}

// --- history -----------------------------------------------------------------------------

TEST_F(LocalStoreTest, HistoryRoundTripsEveryFieldAndStoresNumbersAsNumbers)
{
    const QUuid connection = QUuid::createUuid();
    HistoryEntry full = entry(QStringLiteral("SELECT 'ünïcødé' -- ✓"), connection);
    full.id = 999; // ignored
    full.ok = false;
    full.error = QStringLiteral("syntax error");
    HistoryEntry bare = entry(QStringLiteral("VACUUM"));
    bare.rowCount.reset();
    // This entry is added last but starts 1.5 seconds before 1970. It still comes back first,
    // which shows that "newest" goes by the assigned id and not by the start time.
    bare.startedAt = at(-1'500); // before 1970

    store->addHistory(full);
    store->addHistory(bare);
    const QList<HistoryEntry> stored = store->history(std::nullopt, std::nullopt, 10);
    ASSERT_EQ(stored.size(), 2);
    const qint64 firstID = stored[1].id;
    EXPECT_GT(stored[0].id, firstID);

    // The assigned ids are copied into the expected entries, so one comparison covers the
    // remaining fields of both.
    full.id = firstID;
    bare.id = stored[0].id;
    EXPECT_EQ(stored, (QList<HistoryEntry>{bare, full}));

    auto other = otherConnection();
    // Cells come back as text, so a stored number 0 and a stored text '0' would look alike. Asking
    // for typeof() tells the storage classes apart.
    const auto row = other->run(QStringLiteral("SELECT connection_id, typeof(started_at), typeof(duration_ms), ok, "
                                               "typeof(ok), error, row_count FROM query_history WHERE id = ?"),
                                {QString::number(firstID)})
                         .value(0);
    EXPECT_EQ(row, (CellRow{uuidText(connection), QStringLiteral("real"), QStringLiteral("integer"),
                            QStringLiteral("0"), QStringLiteral("integer"), QStringLiteral("syntax error"),
                            QStringLiteral("3")}));
}

TEST_F(LocalStoreTest, FractionalTimesAreWrittenInCSyntaxUnderADecimalCommaLocale)
{
    // The locale has to be in force while the entry is written and read. Counted in seconds, the
    // time below is 1700000000.25; printed with a comma it would no longer be a number to SQLite.
    test::DecimalCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no decimal-comma locale on this system";
    HistoryEntry e = entry(QStringLiteral("SELECT 1"));
    e.startedAt = at(1'700'000'000'250);
    store->addHistory(e);
    const QList<HistoryEntry> stored = store->history(std::nullopt, std::nullopt, 1);
    ASSERT_EQ(stored.size(), 1);
    e.id = stored[0].id;
    EXPECT_EQ(stored, QList<HistoryEntry>{e});
}

TEST_F(LocalStoreTest, HistorySearchIsATrimmedLikePatternCombinedWithTheConnectionFilter)
{
    const QUuid mine = QUuid::createUuid();
    const QUuid theirs = QUuid::createUuid();
    store->addHistory(entry(QStringLiteral("SELECT 50 AS a"), mine));
    store->addHistory(entry(QStringLiteral("select 150"), theirs));
    // The two digits are not adjacent, so "50" passes this text over, while "SELECT 5_" finds it
    // because the underscore accepts the blank.
    store->addHistory(entry(QStringLiteral("SELECT 5 0"), mine));
    store->addHistory(entry(QStringLiteral("UPDATE t SET x = 50"), mine));
    // Three texts of this connection contain 50. With a limit of 2 the oldest, "SELECT 50 AS a",
    // is the one cut off.
    store->addHistory(entry(QStringLiteral("SELECT 500"), mine));

    const auto sqlOf = [](const QList<HistoryEntry> &entries) {
        QStringList texts;
        for (const auto &e : entries)
            texts.append(e.sql);
        return texts;
    };

    // Blanks alone, including a no-break space, apply no filter.
    EXPECT_EQ(store->history(QStringLiteral(" \t\u00A0 "), std::nullopt, 100).size(), 5);
    // "%" is a wildcard: "50%" matches every text containing 50, in any letter case.
    EXPECT_EQ(sqlOf(store->history(QStringLiteral("  50%  "), std::nullopt, 100)),
              (QStringList{"SELECT 500", "UPDATE t SET x = 50", "select 150", "SELECT 50 AS a"}));
    // The underscore stands for exactly one character, so it matches the 0 of "500", the blank of
    // "5 0" and the 0 of "50 AS a".
    EXPECT_EQ(sqlOf(store->history(QStringLiteral("SELECT 5_"), std::nullopt, 100)),
              (QStringList{"SELECT 500", "SELECT 5 0", "SELECT 50 AS a"}));
    // Both filters, newest first, at most `limit`.
    EXPECT_EQ(sqlOf(store->history(QStringLiteral("50"), mine, 2)), (QStringList{"SELECT 500", "UPDATE t SET x = 50"}));
    // A line break is not trimmed, so it stays part of the pattern.
    EXPECT_TRUE(store->history(QStringLiteral("50\n"), std::nullopt, 100).isEmpty());
}

TEST_F(LocalStoreTest, HistoryRowsWithUnreadableCellsTakeDefaults)
{
    auto other = otherConnection();
    // SQLite keeps text that does not look like a number as it is, even in a numeric column, so a
    // row like this can exist. Reading it must neither fail nor drop the entry.
    other->run(QStringLiteral("INSERT INTO query_history (id, connection_id, sql, started_at, duration_ms, ok, error, "
                              "row_count) VALUES (7, 'not-a-uuid', 'x', 'soon', 'long', 'yes', NULL, 'many')"));
    const auto entries = store->history(std::nullopt, std::nullopt, 10);
    ASSERT_EQ(entries.size(), 1);
    // Apart from the id and the text, the result equals a default-constructed entry, with one
    // exception: an unreadable start time becomes the epoch instead of an invalid date.
    HistoryEntry expected;
    expected.id = 7;
    expected.sql = QStringLiteral("x");
    expected.startedAt = at(0);
    EXPECT_EQ(entries.first(), expected);
}

TEST_F(LocalStoreTest, HistoryEntriesCanBeDeletedOneByOneOrCleared)
{
    store->addHistory(entry(QStringLiteral("a")));
    store->addHistory(entry(QStringLiteral("b")));
    // Only the first entry contains an "a", so the search yields its assigned id. Using value(0)
    // gives a default entry instead of a crash if nothing is found.
    store->deleteHistory(store->history(QStringLiteral("a"), std::nullopt, 1).value(0).id);
    ASSERT_EQ(store->history(std::nullopt, std::nullopt, 10).size(), 1);
    EXPECT_EQ(store->history(std::nullopt, std::nullopt, 10).first().sql, QStringLiteral("b"));
    store->clearHistory();
    EXPECT_TRUE(store->history(std::nullopt, std::nullopt, 10).isEmpty());
}

// --- saved queries -----------------------------------------------------------------------

TEST_F(LocalStoreTest, SavedQueriesAreListedByNameAndStampedWithTheMomentOfSaving)
{
    const QUuid connection = QUuid::createUuid();
    // The epoch given here must not survive: save() puts its own time in place of the caller's.
    // Saving "beta" before "Alpha" also shows that the list is not in the order of insertion.
    SavedQuery beta{QUuid::createUuid(), connection, QStringLiteral("beta"), QStringLiteral("SELECT 2"), at(0)};
    SavedQuery alpha{QUuid::createUuid(), std::nullopt, QStringLiteral("Alpha"), QStringLiteral("SELECT 1"), at(0)};
    // One millisecond of slack on either side keeps rounding in the stored time from failing the
    // range check.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    store->save(beta);
    store->save(alpha);
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);

    const auto listed = store->savedQueries();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].name, QStringLiteral("Alpha"));
    EXPECT_EQ(listed[0].connectionID, std::nullopt);
    EXPECT_EQ(listed[1].id, beta.id);
    EXPECT_EQ(listed[1].connectionID, connection);
    for (const auto &query : listed) {
        EXPECT_GE(query.updatedAt, before);
        EXPECT_LE(query.updatedAt, after);
    }

    // Saving under the same id updates every column, including dropping the connection.
    beta.connectionID.reset();
    beta.sql = QStringLiteral("SELECT 22");
    store->save(beta);
    const auto updated = store->savedQueries();
    ASSERT_EQ(updated.size(), 2);
    EXPECT_EQ(updated[1].sql, QStringLiteral("SELECT 22"));
    EXPECT_EQ(updated[1].connectionID, std::nullopt);

    store->deleteSavedQuery(alpha.id);
    EXPECT_EQ(store->savedQueries().size(), 1);
}

TEST_F(LocalStoreTest, ASavedQueryWhoseIdIsNoUuidGetsAFreshIdOnEveryRead)
{
    // The id, the connection and the time are all unreadable here. The connection is read as
    // absent and the time as the epoch, but a query needs some id, so one is made up on each read.
    // It matches nothing in the table, so it cannot be used to find the row again.
    otherConnection()->run(QStringLiteral(
        "INSERT INTO saved_queries (id, connection_id, name, sql, updated_at) VALUES ('odd', 'odd', 'n', 's', 'x')"));
    const auto first = store->savedQueries();
    const auto second = store->savedQueries();
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_FALSE(first[0].id.isNull());
    EXPECT_NE(first[0].id, second[0].id);
    EXPECT_EQ(first[0].connectionID, std::nullopt);
    EXPECT_EQ(first[0].updatedAt, at(0));
}

TEST(SavedQueryJson, RoundTripsAndWritesTheConnectionOnlyWhenPresent)
{
    const SavedQuery shared{QUuid::createUuid(), std::nullopt, QStringLiteral("all"), QStringLiteral("SELECT 1"),
                            at(1'700'000'000'500)};
    const QJsonObject json = shared.toJson();
    // QJsonObject returns its keys sorted, so the list is stable, and a "connectionID" written as
    // null would show up in it.
    EXPECT_EQ(json.keys(), (QStringList{"id", "name", "sql", "updatedAt"}));
    EXPECT_EQ(json.value(QStringLiteral("id")).toString(), uuidText(shared.id));
    // fromJson() returns an optional, so this comparison also fails if the record was rejected.
    EXPECT_EQ(SavedQuery::fromJson(json), shared);

    SavedQuery tied = shared;
    tied.connectionID = QUuid::createUuid();
    EXPECT_EQ(SavedQuery::fromJson(tied.toJson()), tied);
}

TEST(SavedQueryJson, AMissingOrMistypedRequiredKeyMakesTheRecordUnreadable)
{
    const QJsonObject json = SavedQuery{QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("n"),
                                        QStringLiteral("s"), at(0)}
                                 .toJson();
    // Each key is spoiled alone in a fresh copy of a readable record, so a rejection can only come
    // from that key. A boolean is the wrong type for the three texts and for the time alike.
    for (const QString key : {"id", "name", "sql", "updatedAt"}) {
        QJsonObject missing = json;
        missing.remove(key);
        EXPECT_EQ(SavedQuery::fromJson(missing), std::nullopt) << key.toStdString();
        QJsonObject mistyped = json;
        mistyped.insert(key, QJsonValue(true));
        EXPECT_EQ(SavedQuery::fromJson(mistyped), std::nullopt) << key.toStdString();
    }
    QJsonObject badConnection = json;
    // The connection may be absent or null, but a value that is present and unreadable rejects the
    // whole record instead of being dropped, unlike the same fault in a database row.
    badConnection.insert(QStringLiteral("connectionID"), QStringLiteral("nope"));
    EXPECT_EQ(SavedQuery::fromJson(badConnection), std::nullopt);
    QJsonObject nullConnection = json;
    nullConnection.insert(QStringLiteral("connectionID"), QJsonValue::Null);
    ASSERT_TRUE(SavedQuery::fromJson(nullConnection).has_value());
    EXPECT_EQ(SavedQuery::fromJson(nullConnection)->connectionID, std::nullopt);
}

// --- workspace ---------------------------------------------------------------------------

class WorkspaceTest : public LocalStoreTest {
protected:
    void SetUp() override
    {
        // Must come first, since it creates the store that the seeding below writes to.
        LocalStoreTest::SetUp();
        store->saveWorkspaceJSON({QStringLiteral("old0"), QStringLiteral("old1")}, mine);
        store->saveWorkspaceJSON({QStringLiteral("theirs")}, theirs);
    }

    // Proves the store's handle is not left inside a transaction: another connection
    // sees a later write at once.
    void expectLaterWritesAreVisibleElsewhere()
    {
        // If a failed save had left its transaction open, this write would become part of it and
        // stay invisible to other connections until a commit.
        store->setSetting(QStringLiteral("after"), QStringLiteral("written"));
        EXPECT_EQ(otherConnection()->scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'after'")),
                  QStringLiteral("written"));
    }

    const QUuid mine = QUuid::createUuid();
    const QUuid theirs = QUuid::createUuid();
    // Mirrors the rows seeded in SetUp() for the first connection; keep the two in step, since the
    // failure tests compare against this list.
    const QStringList old = {QStringLiteral("old0"), QStringLiteral("old1")};
};

TEST_F(WorkspaceTest, SavingReplacesOnlyThatConnectionsRowsInPositionOrder)
{
    store->saveWorkspaceJSON({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, mine);
    EXPECT_EQ(store->workspaceJSON(mine), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(store->workspaceJSON(theirs), QStringList{QStringLiteral("theirs")});
    // Positions restart at 0 on each save. Had the two seeded rows stayed, or had numbering gone
    // on after them, the result would not be 0, 1, 2.
    const auto positions = otherConnection()->run(
        QStringLiteral("SELECT position FROM workspace WHERE connection_id = ? ORDER BY position"), {uuidText(mine)});
    EXPECT_EQ(positions, (QList<CellRow>{{QStringLiteral("0")}, {QStringLiteral("1")}, {QStringLiteral("2")}}));

    // An empty list is a real save that deletes the rows, not a request to leave them alone.
    store->saveWorkspaceJSON({}, mine);
    EXPECT_TRUE(store->workspaceJSON(mine).isEmpty());
    EXPECT_EQ(store->workspaceJSON(theirs).size(), 1);
}

TEST_F(WorkspaceTest, AFailingInsertRollsTheWholeSaveBack)
{
    // RAISE(ABORT) undoes only the statement that failed and leaves the transaction open. By then
    // the old rows are gone and "new0" is in, so the store must roll back itself to restore old0
    // and old1. The failure also must not reach the caller as an exception.
    otherConnection()->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON workspace WHEN NEW.json = 'poison' "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    store->saveWorkspaceJSON({QStringLiteral("new0"), QStringLiteral("poison"), QStringLiteral("new2")}, mine);
    EXPECT_EQ(store->workspaceJSON(mine), old);
    expectLaterWritesAreVisibleElsewhere();
}

TEST_F(WorkspaceTest, AFailedCommitLeavesNoOpenTransaction)
{
    // A deferred foreign-key violation lets every statement pass and fails at COMMIT,
    // which leaves the transaction open unless it is rolled back.
    otherConnection()->exec(QStringLiteral(
        "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
        "CREATE TABLE child (parent_id INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"
        "CREATE TRIGGER orphan AFTER INSERT ON workspace WHEN NEW.json = 'poison' "
        "BEGIN INSERT INTO child VALUES (42); END"));
    // The trigger adds a child row pointing at parent 42, which does not exist. SQLite enforces
    // foreign keys only on connections that switch them on, so the expected failure depends on the
    // store's own connection doing so.
    store->saveWorkspaceJSON({QStringLiteral("poison")}, mine);
    EXPECT_EQ(store->workspaceJSON(mine), old);
    expectLaterWritesAreVisibleElsewhere();
}

// Another program (the sqlite3 shell) holds the file's write lock until told to let go.
class WriteLockHolder {
public:
    explicit WriteLockHolder(const QString &path)
    {
        m_shell.start(QStringLiteral("sqlite3"), {path});
        // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the
        // first write. The timeout lets it wait up to 5 seconds for a running write, and the word
        // is printed after BEGIN has returned.
        m_shell.write(".timeout 5000\nBEGIN IMMEDIATE;\n.print locked\n");
    }
    // Lets go of the lock even when a failed assertion ends the test early.
    ~WriteLockHolder() { release(); }

    // The word may arrive in pieces, so the output is collected before it is searched. The result
    // is false if the shell is missing, ends, or stays silent for 10 seconds.
    bool waitUntilHeld()
    {
        QByteArray said;
        while (!said.contains("locked") && m_shell.waitForReadyRead(10'000))
            said += m_shell.readAllStandardOutput();
        return said.contains("locked");
    }
    void release()
    {
        // Makes a second call harmless, as happens when a test releases the lock and the
        // destructor runs later.
        if (m_shell.state() == QProcess::NotRunning)
            return;
        m_shell.write("ROLLBACK;\n.quit\n");
        m_shell.closeWriteChannel();
        // Waiting for the shell to end means the lock is normally gone when this returns.
        m_shell.waitForFinished();
    }

private:
    QProcess m_shell;
};

TEST_F(WorkspaceTest, AFileLockedByAnotherProgramHoldsUpNoCallAndLosesNoWrite)
{
    WriteLockHolder holder(path());
    ASSERT_TRUE(holder.waitUntilHeld());

    // Started only after the lock is held, so the wait for the shell does not count as a stall.
    test::EventLoopWatchdog watchdog;
    store->saveWorkspaceJSON({QStringLiteral("new")}, mine);
    store->setSetting(QStringLiteral("typed"), QStringLiteral("kept"));
    store->addHistory(entry(QStringLiteral("SELECT 'typed'")));
    // The same key is written twice while the file is locked, so the queued writes must land in
    // order or the older value would win.
    store->setSetting(QStringLiteral("typed"), QStringLiteral("kept again"));
    // Reads go on, and give back what was written.
    EXPECT_EQ(store->workspaceJSON(mine), QStringList{QStringLiteral("new")});
    EXPECT_EQ(store->setting(QStringLiteral("typed")), QStringLiteral("kept again"));
    EXPECT_EQ(store->workspaceJSON(theirs), QStringList{QStringLiteral("theirs")});
    EXPECT_LT(watchdog.longestStallMs(), test::kMaxStallMs);

    holder.release();
    const auto landed = [&] {
        // Compares with exactly one row, so a blocked write that was retried and stored twice
        // would fail as well.
        return otherConnection()->scalar(QStringLiteral("SELECT count(*) FROM query_history")) == QStringLiteral("1");
    };
    QElapsedTimer waiting;
    waiting.start();
    // A write held back by the lock may land some time after the release, so the test polls for up
    // to 10 seconds instead of checking once.
    while (!landed() && waiting.elapsed() < 10'000)
        QThread::msleep(20);
    EXPECT_TRUE(landed());
    EXPECT_EQ(otherConnection()->scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'typed'")),
              QStringLiteral("kept again"));
    EXPECT_EQ(otherConnection()->scalar(QStringLiteral("SELECT json FROM workspace WHERE connection_id = ?"),
                                        {uuidText(mine)}),
              QStringLiteral("new"));
    expectLaterWritesAreVisibleElsewhere();
}

// --- settings ----------------------------------------------------------------------------

TEST_F(LocalStoreTest, SettingsAreSetReplacedAndRemoved)
{
    EXPECT_EQ(store->setting(QStringLiteral("settings")), std::nullopt);
    store->setSetting(QStringLiteral("queryPad"), QStringLiteral("SELECT 'ü'\n"));
    store->setSetting(QStringLiteral("queryPad"), QStringLiteral("SELECT 2"));
    // A null string is still a value: the setting exists and reads back as empty. Only
    // std::nullopt removes a setting.
    store->setSetting(QStringLiteral("empty"), QString());
    EXPECT_EQ(store->setting(QStringLiteral("queryPad")), QStringLiteral("SELECT 2"));
    EXPECT_EQ(store->setting(QStringLiteral("empty")), QString());
    store->setSetting(QStringLiteral("queryPad"), std::nullopt);
    EXPECT_EQ(store->setting(QStringLiteral("queryPad")), std::nullopt);
    // Confirms that removal deletes the row, rather than leaving one with a NULL value that would
    // also read as absent.
    EXPECT_EQ(otherConnection()->scalar(QStringLiteral("SELECT count(*) FROM settings WHERE key = 'queryPad'")),
              QStringLiteral("0"));
}

} // namespace
