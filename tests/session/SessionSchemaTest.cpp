/*
 * Checks how a session loads its schema tree, caches lookups per table, chooses a default or
 * selected database, and reacts when a load meets a lost connection. The SQLite tests hold catalog
 * reads at a gate, which lets them overlap loads and lookups in a fixed order and then look at
 * flags, signals and caches. The PostgreSQL and MariaDB tests need a configured server; where they
 * need objects of their own, a separate engine creates them before the session connects and drops
 * them afterwards. Signal spies are attached after the set-up, so they count only what the step
 * under test emits.
 */
#include "session/SessionTestSupport.h"
#include "session/TestConnection.h"
#include "support/EventWait.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"
#include "model/UuidText.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace marlox;
using namespace marlox::test;

namespace {

// The lookups below rely on this shape: orders has three columns and a text key but is still an
// ordinary rowid table, and big is a view, whose rows cannot be addressed.
const QString kShop = QStringLiteral("CREATE TABLE orders(id TEXT PRIMARY KEY, item TEXT, qty INTEGER);"
                                     "CREATE TABLE notes(body TEXT);"
                                     "CREATE VIEW big AS SELECT * FROM orders WHERE qty > 10;"
                                     "CREATE TRIGGER stamp AFTER INSERT ON notes BEGIN SELECT 1; END;");

// A reference without a schema is not equal to one that names "main", even when both mean the same
// table, so pass the form that the cache or list under test uses as its key.
TableRef tableRef(std::optional<QString> schema, QString name, bool isView = false)
{
    return TableRef{std::move(schema), std::move(name), isView};
}

// Keeps the order of allTables() and drops the schema, so a table name present in two schemas
// would appear twice.
QStringList tableNames(const Session &session)
{
    QStringList names;
    for (const TableInfo &table : session.allTables())
        names.append(table.ref.name);
    return names;
}

// A session on a fresh SQLite file, connected through a test connection.
struct SqliteSession {
    explicit SqliteSession(const QString &setup = kShop)
    {
        session = harness.add(sqliteConfig(makeSqliteFile(harness.folder, setup)));
        // Has to precede connecting, because connection() takes the last entry of the list this
        // opener fills.
        session->setOpener(testOpener({}, opened));
        connectOrFail(session);
    }
    TestConnection &connection() const { return *opened->last(); }

    AppHarness harness;
    OpenedTestConnections opened = std::make_shared<QList<std::shared_ptr<TestConnection>>>();
    Session *session = nullptr;
};

// Opens through the session's own opening with the given password, bypassing the keyring.
ConnectionOpener serverOpener(QString password, TestConnectionOptions options, OpenedTestConnections opened)
{
    // The unnamed second parameter is the password the session passes, and it is ignored in favour
    // of the captured one. The lambda keeps its own copies of the opener and the password, so it
    // can be called again for a reconnect.
    return [inner = testOpener(std::move(options), opened), password](ConnectionConfig config, std::optional<QString>,
                                                                       std::optional<QString> ssh) {
        return inner(std::move(config), password, std::move(ssh));
    };
}

} // namespace

TEST(SessionSchema, LoadWithoutConnectionDoesNothing)
{
    AppHarness harness;
    Session *session = harness.add(sqliteConfig(makeSqliteFile(harness.folder, kShop)));
    QSignalSpy loading(session, &Session::schemaLoadingChanged);

    // Returns quietly without a connection, unlike a column lookup, which throws "Not connected"
    // in that state.
    runTask(session->refreshSchema());

    EXPECT_EQ(loading.count(), 0);
    EXPECT_TRUE(session->schemas().isEmpty());
    EXPECT_TRUE(session->messages().isEmpty());
}

TEST(SessionSchema, ConnectLoadsTreeThenObjectsAndSizes)
{
    SqliteSession fixture;
    Session *session = fixture.session;

    ASSERT_EQ(session->schemas().size(), 1);
    EXPECT_EQ(session->schemas().first().name, QStringLiteral("main"));
    // The order matters here: the two tables by name, then the view, although "big" would sort
    // first.
    EXPECT_EQ(tableNames(*session), (QStringList{QStringLiteral("notes"), QStringLiteral("orders"), QStringLiteral("big")}));
    EXPECT_FALSE(session->schemaLoading());
    EXPECT_EQ(session->defaultSchema(), QStringLiteral("main"));
    EXPECT_EQ(session->browsedSchemas(), session->schemas());

    // Sizes come from the detached task after the tree.
    ASSERT_TRUE(waitUntil([&] { return !session->tableSizes().isEmpty(); }));
    // The key carries no schema, although the tree lists the table under "main".
    EXPECT_TRUE(session->tableSizes().contains(tableRef(std::nullopt, QStringLiteral("orders"))));
}

TEST(SessionSchema, OfTwoOverlappingLoadsOnlyTheLaterLands)
{
    SqliteSession fixture;
    Session *session = fixture.session;
    Gate held;
    // Set before the load starts, so that the load stops at the gate; everything up to held.open()
    // happens while it is pending.
    fixture.connection().catalogGate = &held;
    Started<void> first(session->refreshSchema()); // reads the catalog without the new table
    // Lets later catalog reads through. The first load stays held, since it has already gone to
    // its gate.
    fixture.connection().catalogGate = nullptr;

    // Run without a tab and without recording, just to change the catalog between the two loads.
    // Only the second load can see the new table.
    runTask(session->run(QStringLiteral("CREATE TABLE later(x)"), std::nullopt, nullptr, false));
    runTask(session->refreshSchema());
    EXPECT_TRUE(session->schemaLoading() == false) << "the later load owns the flag and has finished";
    EXPECT_TRUE(tableNames(*session).contains(QStringLiteral("later")));

    // Attached after the second load has landed, so any signal counted from here on would come
    // from the held one.
    QSignalSpy loading(session, &Session::schemaLoadingChanged);
    QSignalSpy schemas(session, &Session::schemasChanged);
    held.open();
    ASSERT_TRUE(waitUntil([&] { return first.done(); }));
    EXPECT_EQ(schemas.count(), 0) << "the earlier tree is dropped";
    EXPECT_EQ(loading.count(), 0) << "a superseded load never touches the flag";
    // Had the first load landed, its older tree would have removed this table from the list again.
    EXPECT_TRUE(tableNames(*session).contains(QStringLiteral("later")));
}

TEST(SessionSchema, LoadingFlagStaysWithTheNewerRequestWhileTheOlderOneIsHeld)
{
    SqliteSession fixture;
    Session *session = fixture.session;
    // Each load gets its own gate, so the older can finish while the newer is still waiting.
    Gate olderGate;
    Gate newerGate;
    fixture.connection().catalogGate = &olderGate;
    Started<void> older(session->refreshSchema());
    fixture.connection().catalogGate = &newerGate;
    Started<void> newer(session->refreshSchema());

    olderGate.open();
    ASSERT_TRUE(waitUntil([&] { return older.done(); }));
    // The older load has ended, but the flag belongs to the newer request. Clearing it here would
    // report the schema as ready while a load is still pending.
    EXPECT_TRUE(session->schemaLoading());
    newerGate.open();
    ASSERT_TRUE(waitUntil([&] { return newer.done(); }));
    EXPECT_FALSE(session->schemaLoading());
}

TEST(SessionSchema, LookupsAreCachedPerWholeReference)
{
    SqliteSession fixture;
    Session *session = fixture.session;
    const TableRef bare = tableRef(std::nullopt, QStringLiteral("orders"));
    const TableRef qualified = tableRef(QStringLiteral("main"), QStringLiteral("orders"));

    const QList<ColumnInfo> columns = runTask(session->columns(bare));
    ASSERT_EQ(columns.size(), 3);
    runTask(session->columns(qualified));
    EXPECT_EQ(session->columnsCache().size(), 2) << "a reference with and one without schema are two entries";

    // A cached answer comes back without asking the driver: a held catalog does not stop it.
    Gate closed;
    // This gate is never opened, so a lookup that went to the driver would not come back.
    fixture.connection().catalogGate = &closed;
    Started<QList<ColumnInfo>> cached(session->columns(bare));
    // Checked without running the event loop: a cached answer is ready as soon as the call
    // returns.
    ASSERT_TRUE(cached.done());
    EXPECT_EQ(cached.result(), columns);
    // The lookups below are not cached yet and would wait forever at the closed gate.
    fixture.connection().catalogGate = nullptr;

    // The text primary key is not used: a SQLite table like this one is addressed by its rowid.
    EXPECT_EQ(runTask(session->rowIdentifier(bare)), RowIdentifier::sqliteRowid());
    EXPECT_EQ(runTask(session->rowIdentifier(tableRef(std::nullopt, QStringLiteral("big"), true))),
              RowIdentifier::unaddressable());
    EXPECT_TRUE(runTask(session->foreignKeys(bare)).isEmpty());
    // An entry's presence, not its content, marks a lookup as done. Otherwise a table without
    // foreign keys would be asked about each time.
    EXPECT_TRUE(session->fkCache().contains(bare)) << "an empty list is a valid entry";

    // Removes the entries of this exact reference from all three caches. The entry for main.orders
    // names the same table but stays.
    session->forgetTable(bare);
    EXPECT_FALSE(session->columnsCache().contains(bare));
    EXPECT_FALSE(session->identifierCache().contains(bare));
    EXPECT_FALSE(session->fkCache().contains(bare));
    EXPECT_TRUE(session->columnsCache().contains(qualified));

    runTask(session->refreshSchema());
    EXPECT_TRUE(session->columnsCache().isEmpty()) << "a load empties the caches";
}

TEST(SessionSchema, LookupFailuresAndLateAnswers)
{
    SqliteSession fixture;
    Session *session = fixture.session;
    const TableRef orders = tableRef(std::nullopt, QStringLiteral("orders"));

    Gate held;
    fixture.connection().catalogGate = &held;
    Started<QList<ColumnInfo>> late(session->columns(orders));
    // The lookup is still at the gate when the connection goes away, so its answer arrives for a
    // session that no longer wants it.
    session->disconnect();
    held.open();
    ASSERT_TRUE(waitUntil([&] { return late.done(); }));
    EXPECT_THROW(late.result(), TaskCancelled);
    // The late answer is thrown away, not stored, so a later connection cannot be served columns
    // read through the old one.
    EXPECT_TRUE(session->columnsCache().isEmpty());

    try {
        // With the cache empty and no connection there is nothing to answer from, so the call
        // throws instead of returning an empty list.
        runTask(session->columns(orders));
        FAIL() << "a lookup without a connection must fail";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error, DatabaseError(QStringLiteral("Not connected")));
    }
}

TEST(SessionSchema, TabsForgetTheirStructureOnEveryLoad)
{
    SqliteSession fixture;
    Session *session = fixture.session;
    TabModel *tab = session->openTable(tableRef(std::nullopt, QStringLiteral("orders")));
    TabModel *query = session->newQueryTab();
    // Marks both tabs as if their structure had been read on the current connection, so the load
    // has something to reset.
    tab->setStructureGeneration(session->connectionGeneration());
    query->setStructureGeneration(session->connectionGeneration());

    runTask(session->refreshSchema());

    // Empty again although the connection is the same: a reload alone makes a tab's structure
    // stale, for query tabs as well as table tabs.
    EXPECT_FALSE(tab->structureGeneration());
    EXPECT_FALSE(query->structureGeneration());
    EXPECT_EQ(tab->state().title, QStringLiteral("orders")) << "only MySQL retitles table tabs";
}

TEST(SessionSchema, PostgresTwoSchemasKeysAndIdentifiers)
{
    const auto server = postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    auto engine = openPostgresEngine();
    ASSERT_TRUE(engine);
    const QString first = uniqueName(QStringLiteral("marlox_s1"));
    const QString second = uniqueName(QStringLiteral("marlox_s2"));
    const QString shared = uniqueName(QStringLiteral("orders"));
    const QString unique = uniqueName(QStringLiteral("items"));
    // One table name exists in both schemas and the other in only one, which separates qualified
    // from unqualified lookup below. Total is unquoted, so PostgreSQL folds it to "total", the
    // spelling expected later.
    ASSERT_EQ(engine
                  ->run(QStringLiteral("CREATE SCHEMA %1; CREATE SCHEMA %2;"
                                       "CREATE TABLE %1.%3(id int PRIMARY KEY, Total int);"
                                       "CREATE TABLE %2.%3(id int PRIMARY KEY, note text);"
                                       "CREATE TABLE %1.%4(label text);")
                            .arg(first, second, shared, unique))
                  .error,
              QString());

    {
        // The inner scope ends the session and its harness before the schemas are dropped, so the
        // session no longer uses them by then.
        AppHarness harness;
        Session *session = harness.add(postgresConfig(*server));
        OpenedTestConnections opened = std::make_shared<QList<std::shared_ptr<TestConnection>>>();
        session->setOpener(serverOpener(server->password, {}, opened));
        connectOrFail(session);

        const bool hasPublic = std::any_of(session->schemas().cbegin(), session->schemas().cend(),
                                           [](const SchemaInfo &s) { return s.name == QStringLiteral("public"); });
        // "public" wins when the server has it; otherwise the first schema of the tree is the
        // default.
        EXPECT_EQ(session->defaultSchema(), hasPublic ? QStringLiteral("public") : session->schemas().first().name);
        const TableRef s1Orders = tableRef(first, shared);
        const TableRef s2Orders = tableRef(second, shared);
        const TableRef s1Items = tableRef(first, unique);
        const QList<TableInfo> tables = session->allTables();
        ASSERT_TRUE(std::any_of(tables.cbegin(), tables.cend(), [&](const TableInfo &t) { return t.ref == s1Orders; }));

        // Reads the columns of these three tables first, because the key and word checks below
        // look for their columns.
        runTask(session->columns(s1Orders));
        runTask(session->columns(s2Orders));
        runTask(session->columns(s1Items));
        const QHash<QString, QStringList> keys = session->tableColumns();
        EXPECT_EQ(keys.value(first + u'.' + shared), (QStringList{QStringLiteral("id"), QStringLiteral("total")}));
        EXPECT_EQ(keys.value(second + u'.' + shared), (QStringList{QStringLiteral("id"), QStringLiteral("note")}));
        EXPECT_FALSE(keys.contains(shared)) << "a shared name is reachable only qualified";
        // The name occurs in one schema only, so it can be looked up without a qualifier.
        EXPECT_EQ(keys.value(unique), QStringList{QStringLiteral("label")});

        const QStringList words = session->completionWords();
        EXPECT_TRUE(std::is_sorted(words.cbegin(), words.cend()));
        // Both orders tables have an id column, yet the word is offered once.
        EXPECT_EQ(words.count(QStringLiteral("id")), 1);
        for (const QString &word : {first, second, QStringLiteral("label"), QStringLiteral("note")})
            EXPECT_TRUE(words.contains(word)) << word.toStdString();
        EXPECT_FALSE(words.contains(shared)) << "table names are not completion words";

        EXPECT_EQ(runTask(session->rowIdentifier(s1Items)), RowIdentifier::physicalAddress())
            << "a table without primary key is addressed by its row address";
        EXPECT_EQ(runTask(session->rowIdentifier(s1Orders)), RowIdentifier::primaryKeyColumns({QStringLiteral("id")}));
        // Two lookups were made, so there are two entries; reading the columns of the third table
        // adds no identifier.
        EXPECT_EQ(session->identifierCache().size(), 2);
        session->disconnect();
    }
    engine->run(QStringLiteral("DROP SCHEMA %1 CASCADE; DROP SCHEMA %2 CASCADE;").arg(first, second));
}

namespace {

// MariaDB databases made for one test, dropped at the end.
struct MariaDBDatabases {
    // Leaves the engine null and the names empty if no engine can be opened, so callers must check
    // the engine before using the names.
    explicit MariaDBDatabases(int count)
    {
        engine = openMariaDBEngine();
        if (!engine)
            return;
        for (int i = 0; i < count; ++i) {
            // Listed before it is created, so that the destructor also covers a database whose
            // set-up stopped halfway.
            names.append(uniqueName(QStringLiteral("marlox_db")));
            engine->run(QStringLiteral("CREATE DATABASE `%1`").arg(names.last()));
            engine->run(QStringLiteral("CREATE TABLE `%1`.t(id int PRIMARY KEY)").arg(names.last()));
        }
    }
    // Does nothing when the engine is null, because the list is then empty too. IF EXISTS matters:
    // one test drops a database itself before this runs.
    ~MariaDBDatabases()
    {
        for (const QString &name : std::as_const(names))
            engine->run(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
    }
    std::unique_ptr<SqlEngine> engine;
    QStringList names;
};

// One starting situation and its outcome. An empty expectedSelected means that no database may be
// selected after connecting.
struct MariaDBCase {
    int databases;
    bool configureFirst;                      // the saved connection names the first database
    std::optional<int> expectedSelected;      // index into the databases
    bool expectedPicker;
};

class SessionMySQLChoice : public ::testing::TestWithParam<MariaDBCase> {};

} // namespace

TEST_P(SessionMySQLChoice, PicksTheDatabaseOrOffersTheChoice)
{
    const auto server = mysqlServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_MYSQL");
    const MariaDBCase wanted = GetParam();
    MariaDBDatabases databases(wanted.databases);
    ASSERT_TRUE(databases.engine);

    AppHarness harness;
    // The first name is read only when it is wanted, since the case with no databases has an empty
    // list.
    ConnectionConfig config =
        mariaDBConfig(*server, wanted.configureFirst ? databases.names.first() : QString());
    Session *session = harness.add(config);
    OpenedTestConnections opened = std::make_shared<QList<std::shared_ptr<TestConnection>>>();
    TestConnectionOptions options;
    // Limits the choice to the databases of this test; others on a shared server would change the
    // count that decides between selecting and asking.
    options.visibleSchemas = databases.names;
    session->setOpener(serverOpener(server->password, options, opened));
    TabModel *tab = nullptr;
    // Opened before connecting, so the load that comes with the connection has a table tab to
    // retitle.
    if (wanted.databases > 0)
        tab = session->openTable(tableRef(databases.names.first(), QStringLiteral("t")));
    if (tab) {
        TabState renamed = tab->state();
        // A title the session would not choose itself. It shows that the load really sets the
        // title, for example from "renamed" to the database name followed by ".t".
        renamed.title = QStringLiteral("renamed");
        tab->setState(renamed);
    }
    connectOrFail(session);

    const std::optional<QString> selected =
        wanted.expectedSelected ? std::optional(databases.names.at(*wanted.expectedSelected)) : std::nullopt;
    EXPECT_EQ(session->selectedDatabase(), selected);
    EXPECT_EQ(session->showDatabasePicker(), wanted.expectedPicker);
    EXPECT_EQ(session->defaultSchema(), selected);
    // Only the selected database is browsed. Without a selection nothing is, even if there are
    // databases to pick from.
    EXPECT_EQ(session->browsedSchemas().size(), selected ? 1 : 0);
    if (selected) {
        // The selection is also stored under a key made from the connection's id, so each saved
        // connection has its own.
        EXPECT_EQ(harness.store->setting(QStringLiteral("database.") + uuidText(session->id())), selected);
        EXPECT_TRUE(opened->last()->scripts.contains(QStringLiteral("USE `%1`").arg(*selected)));
    }
    if (tab) {
        EXPECT_EQ(tab->state().title, databases.names.first() + QStringLiteral(".t")) << "table tabs are retitled";
    }
    EXPECT_FALSE(std::any_of(session->messages().cbegin(), session->messages().cend(),
                             [](const SessionMessage &m) { return m.isError; }));

    // A selected database still in the tree stays without another USE.
    if (selected) {
        // Any further script, such as a second USE, would raise this number during the refresh.
        const qsizetype sent = opened->last()->scripts.size();
        runTask(session->refreshSchema());
        EXPECT_EQ(opened->last()->scripts.size(), sent);
        EXPECT_EQ(session->selectedDatabase(), selected);
    }
    session->disconnect();
}

// No database gives neither a selection nor a picker. A single one is selected by itself, two
// bring up the picker, and with two the one named in the saved connection is selected without
// asking.
INSTANTIATE_TEST_SUITE_P(Databases, SessionMySQLChoice,
                         ::testing::Values(MariaDBCase{0, false, std::nullopt, false},
                                           MariaDBCase{1, false, 0, false},
                                           MariaDBCase{2, false, std::nullopt, true},
                                           MariaDBCase{2, true, 0, false}));

// Starts with two databases and the first selected, then drops that one. The next load only clears
// the selection and shows the picker, although a single database is left; the load after it
// selects the survivor.
TEST(SessionMySQLChoice, ASelectedDatabaseThatVanishedIsDroppedAndOnlyTheNextLoadPicksTheLastOne)
{
    const auto server = mysqlServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_MYSQL");
    MariaDBDatabases databases(2);
    ASSERT_TRUE(databases.engine);

    AppHarness harness;
    Session *session = harness.add(mariaDBConfig(*server, databases.names.at(0)));
    OpenedTestConnections opened = std::make_shared<QList<std::shared_ptr<TestConnection>>>();
    TestConnectionOptions options;
    options.visibleSchemas = databases.names;
    session->setOpener(serverOpener(server->password, options, opened));
    connectOrFail(session);
    ASSERT_EQ(session->selectedDatabase(), databases.names.at(0));

    // Goes through the session's own connection, and the refresh is requested explicitly on the
    // next line, so the two loads can be told apart.
    runTask(session->run(QStringLiteral("DROP DATABASE `%1`").arg(databases.names.at(0)), std::nullopt, nullptr, false));
    runTask(session->refreshSchema());
    EXPECT_EQ(session->selectedDatabase(), std::nullopt);
    EXPECT_TRUE(session->showDatabasePicker());

    runTask(session->refreshSchema());
    EXPECT_EQ(session->selectedDatabase(), databases.names.at(1)) << "the one-database rule applies once none is selected";
    session->disconnect();
}

TEST(SessionSchema, ALoadOnALostConnectionIsLoggedAndFailsTheSession)
{
    const auto server = postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    auto engine = openPostgresEngine();
    ASSERT_TRUE(engine);
    AppHarness harness;
    Session *session = harness.add(postgresConfig(*server));
    OpenedTestConnections opened = std::make_shared<QList<std::shared_ptr<TestConnection>>>();
    session->setOpener(serverOpener(server->password, {}, opened));
    connectOrFail(session);
    // A system table, so the test needs no objects of its own.
    const TableRef someTable = tableRef(QStringLiteral("pg_catalog"), QStringLiteral("pg_class"));
    // Fills the cache, so that finding it empty after the failure means something.
    runTask(session->columns(someTable));
    // A copy taken while the connection was alive, to compare with the tree after the failure.
    const QList<SchemaInfo> loaded = session->schemas();

    // Asked through the session, so the number names the session's own server process, which the
    // separate engine then ends.
    const QList<QueryResult> pid = runTask(session->run(QStringLiteral("SELECT pg_backend_pid()"), std::nullopt, nullptr, false));
    ASSERT_EQ(pid.size(), 1);
    const QString backend = pid.first().rows.value(0, 0).value_or(QString());
    ASSERT_EQ(engine->run(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend)).error, QString());

    // The load is the first to use the dead connection. It finishes without throwing; the failure
    // shows in the state and the log.
    runTask(session->refreshSchema());

    EXPECT_TRUE(session->state().is(SessionState::failed)) << session->state().message().toStdString();
    EXPECT_FALSE(session->schemaLoading());
    EXPECT_EQ(session->schemas(), loaded) << "a lost connection keeps the tree";
    EXPECT_TRUE(session->columnsCache().isEmpty());
    ASSERT_FALSE(session->messages().isEmpty());
    EXPECT_TRUE(session->messages().last().text.startsWith(QStringLiteral("Schema load failed: ")));
    EXPECT_TRUE(session->messages().last().isError);
}

// Two saved connections to one database: a table made through one shows in the other's
// list without a manual refresh; a connection to another database does not reload.
TEST(SessionSchema, ATableMadeThroughOneConnectionShowsInAnotherOfTheSameDatabase)
{
    AppHarness harness;
    const QString file = makeSqliteFile(harness.folder, QStringLiteral("CREATE TABLE first(a);"));
    Session *maker = harness.add(sqliteConfig(file));
    Session *beside = harness.add(sqliteConfig(file));
    // A separate folder gives the third session its own file. Its content is the same, so only the
    // file tells the databases apart.
    QTemporaryDir elsewhere;
    Session *other = harness.add(sqliteConfig(makeSqliteFile(elsewhere, QStringLiteral("CREATE TABLE first(a);"))));
    for (Session *session : {maker, beside, other})
        connectOrFail(session);
    // Attached after all three have connected, so their first loads are not counted.
    QSignalSpy otherLoads(other, &Session::schemasChanged);

    std::unique_ptr<TabModel> tab = queryTab(maker);
    runTask(maker->run(QStringLiteral("CREATE TABLE made_here(b)"), std::nullopt, tab.get(), true));
    // Checked without waiting: the session that made the table has reloaded by the time its run
    // returns. The one beside it reloads on its own, hence the wait below.
    EXPECT_TRUE(tableNames(*maker).contains(QStringLiteral("made_here")));
    EXPECT_TRUE(waitUntil([&] { return tableNames(*beside).contains(QStringLiteral("made_here")); }))
        << tableNames(*beside).join(u',').toStdString();
    // Gives a mistaken reload time to show up before the count is read; checking at once could
    // pass too early.
    pumpEvents(50);
    EXPECT_EQ(otherLoads.count(), 0) << "another database's list is left alone";
}
