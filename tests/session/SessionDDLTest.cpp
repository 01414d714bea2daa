/*
 * Runs DDL through a session and exports a schema as a script, on SQLite, PostgreSQL and MariaDB.
 * The runDDL tests check which tabs, cached columns and schema lists change after a script
 * succeeds or fails. The export tests take the text of schemaDDL, check its header, sections and
 * order, and mostly prove it by running it again through `replay` where the objects do not exist
 * yet. On the servers a separate engine connection prepares and drops uniquely named schemas or
 * databases, while the session logs in through an opener that supplies the password.
 */
#include "session/SessionTestSupport.h"
#include "session/TestConnection.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"

#include "drivers/sqlite/SQLiteConnection.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// The objects depend on each other: `notes` references `orders`, the index and the trigger need
// `notes`, and the view needs `orders`. An export in the wrong order therefore shows. The trigger
// body has a semicolon of its own, so the script cannot be split at every semicolon.
const QString kShop = QStringLiteral("CREATE TABLE orders(id INTEGER PRIMARY KEY, item TEXT NOT NULL, qty INTEGER DEFAULT 1);"
                                     "CREATE TABLE notes(body TEXT, order_id INTEGER REFERENCES orders(id));"
                                     "CREATE INDEX notes_order ON notes(order_id);"
                                     "CREATE VIEW big AS SELECT * FROM orders WHERE qty > 10;"
                                     "CREATE TRIGGER stamp AFTER INSERT ON notes BEGIN SELECT 1; END;");

// A table and a view of the same name give different references, as `isView` is part of the value.
TableRef tableRef(std::optional<QString> schema, QString name, bool isView = false)
{
    return TableRef{std::move(schema), std::move(name), isView};
}

// Looks in the schema the session has loaded, not in the database, so tests that change tables
// with a plain run call refreshSchema first.
bool listsTable(const Session &session, const QString &name)
{
    const QList<TableInfo> tables = session.allTables();
    return std::any_of(tables.cbegin(), tables.cend(), [&](const TableInfo &t) { return t.ref.name == name; });
}

// Wraps the test opener and puts the captured password in place of the one the session hands over,
// because these tests add their connections without a password. The config and the SSH secret pass
// through unchanged, and the opened connections are recorded in the shared list.
ConnectionOpener serverOpener(QString password, OpenedTestConnections opened, TestConnectionOptions options = {})
{
    return [inner = testOpener(std::move(options), opened), password](ConnectionConfig config, std::optional<QString>,
                                                                       std::optional<QString> ssh) {
        return inner(std::move(config), password, std::move(ssh));
    };
}

// Runs a whole script and answers the first statement error, or nothing.
std::optional<QString> replay(Session *session, const QString &script)
{
    // A failing statement comes back as a result that carries the error, not as an exception, so
    // all the results have to be looked through.
    const QList<QueryResult> results = runTask(session->run(script, std::nullopt, nullptr, false));
    for (const QueryResult &result : results) {
        if (result.error)
            return result.error->message + QStringLiteral(" in: ") + result.statement;
    }
    return std::nullopt;
}

// The lines of one schema's section of a script, without its section line.
QString section(const QString &script, const QString &schema)
{
    // The newline is part of the marker, so the body starts on the line below it. A schema without
    // a section gives an empty string.
    const QString marker = QStringLiteral("-- ===== ") + schema + QStringLiteral(" =====\n");
    const qsizetype start = script.indexOf(marker);
    if (start < 0)
        return QString();
    const qsizetype body = start + marker.size();
    // The search includes the newline before the next marker, which cuts that newline off too.
    // With section a holding the line X and section b holding Y, the body of a is X alone. The
    // last section has no next marker, and the length -1 makes `mid` run to the end.
    const qsizetype next = script.indexOf(QStringLiteral("\n-- ===== "), body);
    return script.mid(body, next < 0 ? -1 : next - body);
}

// A connected session on its own SQLite file, filled with kShop unless the test gives another
// setup. The opener is replaced before connecting, so the connection is a test connection recorded
// in `opened`. The session belongs to the harness and must not be deleted here.
struct SqliteSession {
    explicit SqliteSession(const QString &setup = kShop)
    {
        session = harness.add(sqliteConfig(makeSqliteFile(harness.folder, setup)));
        session->setOpener(testOpener({}, opened));
        connectOrFail(session);
    }
    AppHarness harness;
    OpenedTestConnections opened = std::make_shared<QList<std::shared_ptr<TestConnection>>>();
    Session *session = nullptr;
};

} // namespace

// Opens five tabs, drops two tables while naming only `orders` as the dropped one, and checks that
// just the two tabs of that table are gone.
TEST(SessionDDL, ADropClosesThatTablesTabsPinnedOnesTooAndKeepsTheOthers)
{
    SqliteSession f;
    Session *session = f.session;
    const TableRef orders = tableRef(std::nullopt, QStringLiteral("orders"));
    TabModel *pinned = session->openTable(orders);
    session->togglePin(pinned->id());
    // Passing true gives `orders` a second tab beside the pinned one, so the drop has both kinds
    // to close.
    session->openTable(orders, std::nullopt, true);
    // Has the name of the dropped table but is a view reference. It must survive, which shows that
    // tabs are matched by the whole reference and not by name.
    TabModel *view = session->openTable(tableRef(std::nullopt, QStringLiteral("orders"), true));
    TabModel *other = session->openTable(tableRef(std::nullopt, QStringLiteral("notes")));
    TabModel *query = session->newQueryTab();
    // Fills the column cache for both tables, so that the check after the drop would find stale
    // columns if they were kept.
    runTask(session->columns(orders));
    runTask(session->columns(tableRef(std::nullopt, QStringLiteral("notes"))));

    // `notes` goes first because it references `orders`. Only the reference given as second
    // argument closes tabs, so the tab on `notes` stays open although its table is gone too.
    const std::optional<DatabaseError> error =
        runTask(session->runDDL(QStringLiteral("DROP TABLE notes; DROP TABLE orders"), orders));

    EXPECT_EQ(error, std::nullopt);
    // The list is compared in order: the tabs left keep their places relative to each other.
    EXPECT_EQ(session->tabs(), (QList<TabModel *>{view, other, query}));
    EXPECT_FALSE(listsTable(*session, QStringLiteral("orders"))) << "the schema was reloaded";
    // The refreshed table tabs read their metadata again: nothing of the dropped tables.
    for (const QList<ColumnInfo> &columns : session->columnsCache())
        EXPECT_TRUE(columns.isEmpty());
    const QList<HistoryEntry> history = f.harness.history(*session);
    EXPECT_FALSE(history.isEmpty()) << "a DDL run is recorded";
}

TEST(SessionDDL, AFailedScriptChangesNothing)
{
    SqliteSession f;
    Session *session = f.session;
    const TableRef orders = tableRef(std::nullopt, QStringLiteral("orders"));
    TabModel *tab = session->openTable(orders);
    runTask(session->columns(orders));
    // Created after the connect and the column load, so the count below covers only reloads caused
    // by runDDL.
    QSignalSpy loads(session, &Session::schemaLoadingChanged);

    const std::optional<DatabaseError> missing =
        runTask(session->runDDL(QStringLiteral("DROP TABLE no_such_table"), orders));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->message.contains(QStringLiteral("no_such_table")));

    // The first statement is valid and the second fails. An error anywhere in the script must keep
    // the session from treating it as applied.
    const std::optional<DatabaseError> second =
        runTask(session->runDDL(QStringLiteral("CREATE TABLE fresh(a); DROP TABLE nope"), orders));
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->message.contains(QStringLiteral("nope")));

    EXPECT_EQ(session->tabs(), QList<TabModel *>{tab});
    // The cached columns stay as well, since after a failure there is no reason to read them
    // again.
    EXPECT_TRUE(session->columnsCache().contains(orders));
    EXPECT_EQ(loads.count(), 0) << "the schema is not reloaded";
    EXPECT_FALSE(listsTable(*session, QStringLiteral("fresh")));

    session->disconnect();
    // Without a connection the error is returned as a value, as for a failed statement, and the
    // tab of the table stays open.
    EXPECT_EQ(runTask(session->runDDL(QStringLiteral("DROP TABLE orders"), orders)),
              DatabaseError(QStringLiteral("Not connected")));
    EXPECT_EQ(session->tabs().size(), 1);
}

// No table is passed to runDDL, so there is nothing whose tabs should close. SQLite has no
// TRUNCATE statement, hence the DELETE.
TEST(SessionDDL, ATruncateClosesNoTab)
{
    SqliteSession f;
    Session *session = f.session;
    TabModel *tab = session->openTable(tableRef(std::nullopt, QStringLiteral("orders")));
    EXPECT_EQ(runTask(session->runDDL(QStringLiteral("DELETE FROM orders"))), std::nullopt);
    EXPECT_EQ(session->tabs(), QList<TabModel *>{tab});
}

TEST(SessionDDL, SqliteScriptReplaysIntoAnEmptyDatabase)
{
    SqliteSession f;
    QString progressed;
    // The callback collects the names reported during the export. The exact text expected below
    // shows that tables are reported once each and that the view, index and trigger are not.
    const QString script = runTask(f.session->schemaDDL([&](const QString &name) { progressed += name + u' '; })).text;

    EXPECT_TRUE(script.startsWith(QStringLiteral("-- ") + f.session->config().displayName() + QStringLiteral(" · exported ")));
    EXPECT_TRUE(script.contains(QStringLiteral("\n\n-- ===== main =====\n")));
    EXPECT_LT(script.indexOf(QStringLiteral("orders")), script.indexOf(QStringLiteral("VIEW")));
    EXPECT_FALSE(script.contains(u'\r'));
    EXPECT_EQ(progressed, QStringLiteral("orders notes ")) << "a referenced table is created first";

    // A second harness with an empty file, so each CREATE of the script has to succeed by itself
    // and cannot lean on objects of the source.
    AppHarness target;
    Session *empty = target.add(sqliteConfig(makeSqliteFile(target.folder)));
    connectOrFail(empty);
    EXPECT_EQ(replay(empty, script), std::nullopt) << script.toStdString();
    runTask(empty->refreshSchema());
    EXPECT_TRUE(listsTable(*empty, QStringLiteral("orders")));
    EXPECT_TRUE(listsTable(*empty, QStringLiteral("big")));

    f.session->disconnect();
    EXPECT_EQ(runTask(f.session->schemaDDL()).text, QString()) << "no connection, no script";
}

// The connection name goes into the script's header comment. A line break left in it would end the
// comment and turn the rest of the name into a statement that drops `keep`.
TEST(SessionDDL, NamesInCommentLinesCannotBreakOutOfTheComment)
{
    AppHarness harness;
    ConnectionConfig config = sqliteConfig(makeSqliteFile(harness.folder, QStringLiteral("CREATE TABLE keep(a)")));
    config.name = QStringLiteral("evil\nDROP TABLE keep;\r\u2028--");
    Session *session = harness.add(config);
    connectOrFail(session);

    const QString script = runTask(session->schemaDDL()).text;
    // Takes the text up to the first newline. Had the name kept its own newline, this would stop
    // after the word evil and the check for the DROP text would fail.
    const QString header = script.section(u'\n', 0, 0);
    EXPECT_TRUE(header.contains(QStringLiteral("DROP TABLE keep;"))) << "the whole name stays in the header line";
    EXPECT_FALSE(header.contains(u'\r'));
    EXPECT_FALSE(header.contains(QChar(0x2028)));

    // Runs the header line against the very database that holds `keep`, so an escaped DROP would
    // really remove it.
    EXPECT_EQ(replay(session, script.section(u'\n', 0, 0)), std::nullopt);
    runTask(session->refreshSchema());
    EXPECT_TRUE(listsTable(*session, QStringLiteral("keep")));
}

TEST(SessionDDL, PostgresScriptOrdersItemsAndReplays)
{
    const auto server = postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    auto engine = openPostgresEngine();
    ASSERT_TRUE(engine);
    const QString schema = uniqueName(QStringLiteral("marlox_ddl"));
    // The default of `items` needs the sequence and the view needs `items`, which fixes their
    // order in the export. `loose` depends on nothing.
    const QString fixture = QStringLiteral(
        "CREATE SCHEMA %1;"
        "CREATE SEQUENCE %1.counter;"
        "CREATE TABLE %1.items(id int PRIMARY KEY DEFAULT nextval('%1.counter'), label text NOT NULL);"
        "CREATE TABLE %1.loose(note text);"
        "CREATE VIEW %1.labels AS SELECT label FROM %1.items;"
        "CREATE FUNCTION %1.twice(x int) RETURNS int LANGUAGE sql AS 'SELECT x * 2';").arg(schema);
    ASSERT_EQ(engine->run(fixture).error, QString());

    {
        // The block ends the session and its harness before the last statement drops the schema.
        AppHarness harness;
        Session *session = harness.add(postgresConfig(*server));
        OpenedTestConnections opened = std::make_shared<QList<std::shared_ptr<TestConnection>>>();
        session->setOpener(serverOpener(server->password, opened));
        connectOrFail(session);
        // The schema's objects may still be loading when the connect is done, and the section
        // looked for below needs them.
        ASSERT_TRUE(waitUntil([&] {
            return std::any_of(session->objects().cbegin(), session->objects().cend(),
                               [&](const DBObject &o) { return o.schema == schema; });
        }));

        // The server may hold other schemas; only this test's own section is checked and replayed.
        const QString mine = section(runTask(session->schemaDDL()).text, schema);
        const qsizetype sequence = mine.indexOf(QStringLiteral("SEQUENCE"));
        const qsizetype table = mine.indexOf(QStringLiteral("TABLE"));
        const qsizetype view = mine.indexOf(QStringLiteral("VIEW"));
        const qsizetype function = mine.indexOf(QStringLiteral("FUNCTION"));
        // This check carries the others: from a position of at least 0, each comparison below
        // demands a larger one, so a missing kind, found at -1, fails there.
        ASSERT_GE(sequence, 0) << mine.toStdString();
        EXPECT_LT(sequence, table);
        EXPECT_LT(table, view);
        EXPECT_LT(view, function);
        EXPECT_TRUE(mine.startsWith(u'\n')) << "each item follows an empty line";

        // Replay into the emptied schema.
        EXPECT_EQ(engine->run(QStringLiteral("DROP SCHEMA %1 CASCADE; CREATE SCHEMA %1;").arg(schema)).error, QString());
        EXPECT_EQ(replay(session, mine), std::nullopt) << mine.toStdString();
        // Leaves out the id, so the insert works only if the replayed default still draws from the
        // replayed sequence.
        EXPECT_EQ(engine->run(QStringLiteral("INSERT INTO %1.items(label) VALUES ('a')").arg(schema)).error, QString());
        // Calls the replayed function, 21 * 2 = 42, and counts through the replayed view, which
        // must show the one row just inserted.
        const SqlOutcome twice = engine->run(QStringLiteral("SELECT %1.twice(21), (SELECT count(*) FROM %1.labels)").arg(schema));
        ASSERT_EQ(twice.error, QString());
        EXPECT_EQ(twice.rows.value(0), (TextRow{QStringLiteral("42"), QStringLiteral("1")}));
        session->disconnect();
    }
    engine->run(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
}

TEST(SessionDDL, MariaDBScriptOfTheSelectedDatabaseReplaysIntoAnEmptyOne)
{
    const auto server = mysqlServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_MYSQL");
    auto engine = openMariaDBEngine();
    ASSERT_TRUE(engine);
    const QString source = uniqueName(QStringLiteral("marlox_src"));
    const QString target = uniqueName(QStringLiteral("marlox_dst"));
    // The statements run one at a time and in order of dependence: both databases, the parent
    // table, the child that references it, then the view.
    for (const QString &statement :
         {QStringLiteral("CREATE DATABASE `%1`").arg(source), QStringLiteral("CREATE DATABASE `%1`").arg(target),
          QStringLiteral("CREATE TABLE `%1`.parent(id int PRIMARY KEY, name varchar(20) NOT NULL)").arg(source),
          QStringLiteral("CREATE TABLE `%1`.child(id int PRIMARY KEY, parent_id int, "
                         "FOREIGN KEY (parent_id) REFERENCES parent(id))").arg(source),
          QStringLiteral("CREATE VIEW `%1`.names AS SELECT name FROM `%1`.parent").arg(source)})
        ASSERT_EQ(engine->run(statement).error, QString()) << statement.toStdString();

    {
        AppHarness harness;
        Session *session = harness.add(mariaDBConfig(*server, source));
        OpenedTestConnections opened = std::make_shared<QList<std::shared_ptr<TestConnection>>>();
        TestConnectionOptions options;
        options.visibleSchemas = QStringList{source, target};
        session->setOpener(serverOpener(server->password, opened, options));
        connectOrFail(session);
        ASSERT_EQ(session->selectedDatabase(), source);

        const QString script = runTask(session->schemaDDL()).text;
        EXPECT_TRUE(script.contains(QStringLiteral("-- ===== ") + source + QStringLiteral(" =====")));
        // Both databases are visible to the session, but an export on MariaDB covers the selected
        // one alone.
        EXPECT_FALSE(script.contains(QStringLiteral("-- ===== ") + target)) << "only the selected database";

        // The source still holds its tables, so the replay passes only if the script creates its
        // objects in whichever database is selected and does not name the source.
        runTask(session->selectDatabase(target));
        EXPECT_EQ(replay(session, script), std::nullopt) << script.toStdString();
        runTask(session->refreshSchema());
        const QList<SchemaInfo> browsed = session->browsedSchemas();
        ASSERT_EQ(browsed.size(), 1);
        // Two tables and the view: views are listed among the tables of a schema.
        EXPECT_EQ(browsed.first().tables.size(), 3);
        session->disconnect();
    }
    engine->run(QStringLiteral("DROP DATABASE `%1`").arg(target));
    engine->run(QStringLiteral("DROP DATABASE `%1`").arg(source));
}

// Two candidate databases and none chosen leave the session without a selection, and the export
// then has no schema to write.
TEST(SessionDDL, MariaDBWithoutASelectedDatabaseGivesTheHeaderAlone)
{
    const auto server = mysqlServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_MYSQL");
    AppHarness harness;
    Session *session = harness.add(mariaDBConfig(*server, QString()));
    OpenedTestConnections opened = std::make_shared<QList<std::shared_ptr<TestConnection>>>();
    TestConnectionOptions options;
    options.visibleSchemas = QStringList{uniqueName(QStringLiteral("marlox_a")), uniqueName(QStringLiteral("marlox_b"))};
    session->setOpener(serverOpener(server->password, opened, options));
    connectOrFail(session);
    ASSERT_EQ(session->selectedDatabase(), std::nullopt);

    const QString script = runTask(session->schemaDDL()).text;
    // Exactly one newline, and at the end: the script is the header line and nothing more.
    EXPECT_EQ(script.count(u'\n'), 1);
    EXPECT_TRUE(script.endsWith(u'\n'));
    session->disconnect();
}
