// The designer's DDL on the real engines: each case is made through the sheet's fields,
// applied, and read back through the session in the engine's own spelling.
#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "views/ViewTestSupport.h"
#include "views/schema/DesignerDriver.h"

#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace marlox;
using namespace marlox::test;

namespace {

// One engine to run the designer against. Filling the table only stores `open`; a connection is
// made when a test calls it, so a test that needs one engine does not connect to the others.
struct EngineCase {
    const char *name;
    DatabaseKind kind;
    // Gives null when the engine is not configured, which open() below turns into an empty
    // optional.
    std::function<std::unique_ptr<ConnectedTabs>()> open;
};

// The order matters: the single-engine tests take PostgreSQL as kEngines[1] and MariaDB as
// kEngines[2], so a new engine belongs at the end. MariaDB runs under DatabaseKind::mysql, and a
// test for that kind means MariaDB here.
const EngineCase kEngines[] = {
    {"sqlite", DatabaseKind::sqlite, [] { return ConnectedTabs::sqlite(QString()); }},
    {"postgres", DatabaseKind::postgres, [] { return ConnectedTabs::postgres(QString()); }},
    {"mariadb", DatabaseKind::mysql, [] { return ConnectedTabs::mariadbOwnDatabase(QString()); }},
};

// One engine's fixture with the helpers the cases need.
struct On {
    // Refers to an element of kEngines, which lives as long as the program, so an On can be moved
    // out of open() without the reference going stale.
    const EngineCase &engine;
    std::unique_ptr<ConnectedTabs> tabs;

    bool is(DatabaseKind kind) const { return engine.kind == kind; }
    // Carries the fixture's schema, or none where the fixture has none. The rename case compares
    // such a ref with the session's own, schema included.
    TableRef ref(const QString &name) const { return TableRef{tabs->schema, name, false}; }
    // "@." in `sql` becomes the fixture's schema qualifier.
    void setup(const QString &sql) const
    {
        // With a schema s, "CREATE TABLE @.t" becomes "CREATE TABLE `s`.t" on MariaDB and "CREATE
        // TABLE "s".t" on PostgreSQL. Without a schema the prefix stays empty and the statement
        // reads "CREATE TABLE t".
        QString prefix;
        if (tabs->schema)
            prefix = (is(DatabaseKind::mysql) ? u'`' + *tabs->schema + u'`' : u'"' + *tabs->schema + u'"') + u'.';
        // The split is at every semicolon, quoted or not, so setup SQL must hold none inside a
        // string or a comment. Empty parts are skipped, so a trailing semicolon adds no statement.
        for (const QString &statement : QString(sql).replace(QStringLiteral("@."), prefix).split(u';', Qt::SkipEmptyParts))
            tabs->exec(statement);
        // The DDL above changed the tables, so the session's schema is read again before a sheet
        // is opened on it.
        runTask(tabs->session->refreshSchema());
    }
    // The table as the session reads it afresh: "name type[ NOT NULL][ DEFAULT d][ PK]".
    QStringList columns(const QString &table) const
    {
        // Without this the session could answer from what it kept before the apply, and the check
        // would compare old columns.
        tabs->session->forgetTable(ref(table));
        QStringList lines;
        // A MariaDB key column comes out as "id int(11) NOT NULL DEFAULT auto_increment PK", a
        // plain PostgreSQL one as "a integer". The three endings keep this order, so expected
        // strings must too.
        for (const ColumnInfo &c : runTask(tabs->session->columns(ref(table))))
            lines.append(c.name + u' ' + c.type + (c.nullable ? QString() : QStringLiteral(" NOT NULL"))
                         + (c.defaultValue ? QStringLiteral(" DEFAULT ") + *c.defaultValue : QString())
                         + (c.pkPosition ? QStringLiteral(" PK") : QString()));
        return lines;
    }
    QStringList indexNames(const QString &table) const
    {
        QStringList names;
        // Asks the connection and not the session. The primary key's own index is left out because
        // each engine names it its own way, which would make one expected list impossible.
        for (const IndexInfo &index : runTask(tabs->session->connection()->indexes(ref(table))))
            if (!index.primary)
                names.append(index.name);
        return names;
    }
    QStringList keys(const QString &table) const
    {
        QStringList lines;
        // One line reads like "child_parent_id_fkey:parent_id->parent.id". The target's schema is
        // left out, so the same text holds whatever the fixture's schema is called.
        for (const ForeignKeyInfo &key : runTask(tabs->session->connection()->foreignKeys(ref(table))))
            lines.append(key.name + u':' + key.column + QStringLiteral("->") + key.refTable.name + u'.' + key.refColumn);
        return lines;
    }
    // The engine's spelling of a type.
    QString type(const QString &sqlite, const QString &postgres, const QString &mariadb) const
    {
        return is(DatabaseKind::sqlite) ? sqlite : is(DatabaseKind::postgres) ? postgres : mariadb;
    }
    // A design loaded afresh and not edited must need no ALTER statement. This catches a type,
    // default or clause that the designer reads in one spelling and would write in another: a
    // sheet opened on such a table would show changes nobody made.
    void expectUnchangedOnReload(const QString &table) const
    {
        tabs->session->forgetTable(ref(table));
        const TableDesign reloaded = runTask(tabs->session->loadTableDesign(ref(table)));
        EXPECT_EQ(reloaded.alterSQL(SQLDialect::forKind(engine.kind)), QStringList());
    }
};

// Connects to one engine; empty when it is not configured. The reference is kept in the result, so
// `engine` must outlive it, as the elements of kEngines do.
std::optional<On> open(const EngineCase &engine)
{
    std::unique_ptr<ConnectedTabs> tabs = engine.open();
    if (!tabs)
        return std::nullopt;
    return On{engine, std::move(tabs)};
}

// Runs the statement that follows once per configured engine, with a fresh fixture as `on`. An
// engine that does not open is passed over, or counted as a failure when services are required.
// The last `if` holds the trace as its init-statement, which keeps the engine's name in failure
// messages until the body ends. An ASSERT in the body returns from the whole test, so the engines
// after it do not run.
#define FOR_EACH_ENGINE(on)                                                                                            \
    for (const EngineCase &engine : kEngines)                                                                              \
        if (std::optional<On> on = open(engine); !on) {                                                                \
            if (servicesRequired())                                                                                    \
                ADD_FAILURE() << engine.name << " is not configured but MARLOX_REQUIRE_SERVICES=1";                   \
        } else if (SCOPED_TRACE(engine.name); true)

// One edit made through the sheet: `setup` runs as SQL, `edit` works the fields, the test applies,
// and `check` reads the result from the engine.
struct DesignCase {
    const char *what;
    QString setup;
    std::optional<QString> table; // the table altered; none creates one
    std::function<void(const On &, DesignerDriver &)> edit;
    // What the engine holds afterwards; nothing when SQLite has only notes to show.
    std::function<void(const On &)> check;
    // When set, the SQLite run stops at the preview and never calls `check`. That is why such
    // cases can pass an empty SQLite type to On::type.
    bool sqliteOnlyNotes = false;
};

// The cases of one engine share a fixture and run in this order. They may only create child, t,
// t_renamed and parent, the tables the test drops before each case; another name has to be added
// to that list.
const DesignCase kCases[] = {
    {"new table with key, foreign key and index", QStringLiteral("CREATE TABLE @.parent (id integer PRIMARY KEY)"),
     std::nullopt,
     [](const On &on, DesignerDriver &d) {
         // Where the sheet has a schema picker, the fixture's schema is chosen, so that the new
         // table lands where the checks and the drops look for it. Finding a picker implies that
         // the fixture has a schema, as it is dereferenced here.
         if (QComboBox *schema = d.sheet().findChild<QComboBox *>(QStringLiteral("designSchema")))
             DesignerDriver::choose(schema, *on.tabs->schema);
         d.setTableName(QStringLiteral("child"));
         // A new design already holds the key column id in row 0, which the check expects although
         // nothing here adds it. The added column is therefore row 1.
         d.add(QStringLiteral("Column"));
         DesignerDriver::retype(d.nameField(1), QStringLiteral("parent_id"));
         DesignerDriver::retype(d.typeField(1), QStringLiteral("integer"));
         d.add(QStringLiteral("Foreign key"));
         // The target picker lists tables with their schema where there is one: "s.parent" for a
         // schema s, plain "parent" on SQLite.
         const QString target = on.tabs->schema ? *on.tabs->schema + QStringLiteral(".parent") : QStringLiteral("parent");
         // Only the target table, the row's second picker, is chosen. The check still expects
         // parent_id->parent.id, so the sheet has to come to both column names itself.
         DesignerDriver::choose(d.keyRows().first()->findChildren<QComboBox *>().at(1), target);
         d.add(QStringLiteral("Index"));
         // The second field takes the indexed columns. The first is left alone, and the check
         // expects the name child_parent_id_idx, made from table and column.
         DesignerDriver::retype(d.indexRows().first()->findChildren<QLineEdit *>().at(1), QStringLiteral("parent_id"));
     },
     [](const On &on) {
         const QStringList columns = on.columns(QStringLiteral("child"));
         // An ASSERT inside a lambda returns from the lambda only. It guards the two element reads
         // below, but the test goes on to its reload check.
         ASSERT_EQ(columns.size(), 2);
         // Only the start and the end are compared, because what stands between them, such as NOT
         // NULL or a default, differs by engine.
         EXPECT_TRUE(columns[0].startsWith(QStringLiteral("id ") + on.type("INTEGER", "bigint", "bigint(20)")));
         EXPECT_TRUE(columns[0].endsWith(QStringLiteral(" PK")));
         // MariaDB reads a nullable column without a default back as having the default NULL, so
         // its line gets that ending here and in the cases below.
         EXPECT_EQ(columns[1], QStringLiteral("parent_id ") + on.type("INTEGER", "integer", "int(11)")
                                   + (on.is(DatabaseKind::mysql) ? QStringLiteral(" DEFAULT NULL") : QString()));
         EXPECT_EQ(on.indexNames(QStringLiteral("child")), QStringList{QStringLiteral("child_parent_id_idx")});
         // SQLite keeps no constraint names: the driver numbers its keys.
         const QString key = on.is(DatabaseKind::sqlite) ? QStringLiteral("fk_0") : QStringLiteral("child_parent_id_fkey");
         EXPECT_EQ(on.keys(QStringLiteral("child")), QStringList{key + QStringLiteral(":parent_id->parent.id")});
     }},
    {"column rename with type change", QStringLiteral("CREATE TABLE @.t (a integer, b varchar(20))"), QStringLiteral("t"),
     [](const On &, DesignerDriver &d) {
         // The row is kept in a variable because after the first retype no name field reads "a"
         // and a second lookup would give -1.
         const int a = d.row(QStringLiteral("a"));
         DesignerDriver::retype(d.nameField(a), QStringLiteral("a2"));
         DesignerDriver::retype(d.typeField(a), QStringLiteral("bigint"));
     },
     [](const On &on) {
         // SQLite's ALTER TABLE can rename a column but not change its type, so there the rename
         // is applied alone and the type stays INTEGER. The others must show both changes.
         EXPECT_EQ(on.columns(QStringLiteral("t")).first(),
                   QStringLiteral("a2 ") + on.type("INTEGER", "bigint", "bigint(20) DEFAULT NULL"));
     }},
    {"nullability", QStringLiteral("CREATE TABLE @.t (a integer, b varchar(20))"), QStringLiteral("t"),
     [](const On &, DesignerDriver &d) { DesignerDriver::click(d.nullBox(d.row(QStringLiteral("b")))); },
     [](const On &on) {
         // The column b was nullable, so one click on its box makes it NOT NULL; its type must
         // come through unchanged.
         EXPECT_EQ(on.columns(QStringLiteral("t")).last(),
                   QStringLiteral("b ") + on.type("", "character varying(20)", "varchar(20)") + QStringLiteral(" NOT NULL"));
     },
     true},
    {"default set and dropped", QStringLiteral("CREATE TABLE @.t (a integer DEFAULT 5, b integer)"), QStringLiteral("t"),
     [](const On &, DesignerDriver &d) {
         // An emptied field stands for no default: a loses its 5, while b gains a 7.
         DesignerDriver::retype(d.defaultField(d.row(QStringLiteral("a"))), QString());
         DesignerDriver::retype(d.defaultField(d.row(QStringLiteral("b"))), QStringLiteral("7"));
     },
     [](const On &on) {
         const QString type = on.type("", "integer", "int(11)");
         const QString none = on.is(DatabaseKind::mysql) ? QStringLiteral(" DEFAULT NULL") : QString();
         // On PostgreSQL this is "a integer" and "b integer DEFAULT 7"; on MariaDB "a int(11)
         // DEFAULT NULL" and "b int(11) DEFAULT 7".
         EXPECT_EQ(on.columns(QStringLiteral("t")),
                   (QStringList{QStringLiteral("a ") + type + none, QStringLiteral("b ") + type + QStringLiteral(" DEFAULT 7")}));
     },
     true},
    {"column, index and foreign key added and dropped",
     QStringLiteral("CREATE TABLE @.parent (id integer PRIMARY KEY);"
                    "CREATE TABLE @.t (a integer, b integer);"
                    "CREATE INDEX t_b_idx ON @.t (b)"),
     QStringLiteral("t"),
     [](const On &on, DesignerDriver &d) {
         DesignerDriver::click(d.indexRows().first()->findChild<QToolButton *>());
         // The test adds the key t_b_fkey to the server engines only. On SQLite there is no key
         // row, and first() must not be called on an empty list.
         if (!on.is(DatabaseKind::sqlite))
             DesignerDriver::click(d.keyRows().first()->findChild<QToolButton *>());
         DesignerDriver::click(d.deleteButton(d.row(QStringLiteral("b"))));
         d.add(QStringLiteral("Column"));
         // With b deleted only a is left, in row 0, so the new column takes row 1.
         DesignerDriver::retype(d.nameField(1), QStringLiteral("b")); // the dropped column's name again
         DesignerDriver::retype(d.typeField(1), QStringLiteral("integer"));
         d.add(QStringLiteral("Index"));
         DesignerDriver::retype(d.indexRows().first()->findChildren<QLineEdit *>().at(1), QStringLiteral("b"));
     },
     [](const On &on) {
         EXPECT_EQ(on.columns(QStringLiteral("t")).size(), 2);
         // The new index gets the very name of the dropped one, so the old index has to be gone
         // before the new one is created.
         EXPECT_EQ(on.indexNames(QStringLiteral("t")), QStringList{QStringLiteral("t_b_idx")}) << "re-created";
         EXPECT_EQ(on.keys(QStringLiteral("t")), QStringList()) << "dropped with its column";
     }},
    {"table rename", QStringLiteral("CREATE TABLE @.t (a integer)"), QStringLiteral("t"),
     [](const On &, DesignerDriver &d) { d.setTableName(QStringLiteral("t_renamed")); },
     [](const On &on) {
         // No refresh is asked for here: the apply itself must have brought the session's list of
         // tables up to date.
         const QList<TableInfo> tables = on.tabs->session->allTables();
         const auto has = [&](const QString &name) {
             return std::any_of(tables.cbegin(), tables.cend(), [&](const TableInfo &t) { return t.ref == on.ref(name); });
         };
         EXPECT_TRUE(has(QStringLiteral("t_renamed")));
         EXPECT_FALSE(has(QStringLiteral("t")));
     }},
};

} // namespace

// Each case goes through the same steps: drop the leftovers, set up, edit, apply, check, and
// reload to see that no change is left over. One fixture serves all cases of an engine, while each
// case gets its own sheet.
TEST(DesignerOnEngines, EachCaseReadsBackInTheEnginesSpelling)
{
    FOR_EACH_ENGINE(on)
    {
        for (const DesignCase &c : kCases) {
            SCOPED_TRACE(c.what);
            // Tables holding foreign keys go before parent, because PostgreSQL and MariaDB refuse
            // to drop a table that is still referenced. IF EXISTS covers whatever the previous
            // case did not create.
            on->setup(QStringLiteral("DROP TABLE IF EXISTS @.child;DROP TABLE IF EXISTS @.t;"
                                     "DROP TABLE IF EXISTS @.t_renamed;DROP TABLE IF EXISTS @.parent;")
                      + c.setup);
            // SQLite cannot add a constraint to an existing table, so this key stays out of the
            // case's own setup. The case is found by the start of its title: a new title must
            // change here too, or its edit finds no key row.
            if (!on->is(DatabaseKind::sqlite) && QString(c.what).startsWith(QLatin1String("column, index")))
                on->setup(QStringLiteral("ALTER TABLE @.t ADD CONSTRAINT t_b_fkey FOREIGN KEY (b) REFERENCES @.parent (id)"));
            const std::optional<TableRef> existing =
                c.table ? std::optional(on->ref(*c.table)) : std::nullopt;
            DesignerDriver d(*on->tabs->session, existing);
            c.edit(*on, d);
            // The preview then holds only an explanation and nothing can be applied, so the main
            // button must be disabled.
            if (on->is(DatabaseKind::sqlite) && c.sqliteOnlyNotes) {
                EXPECT_TRUE(d.preview().startsWith(QStringLiteral("-- SQLite cannot"))) << d.preview().toStdString();
                EXPECT_FALSE(d.sheet().mainButton()->isEnabled());
                continue;
            }
            d.apply();
            // A sheet that closed itself is the sign of success. One that stays open prints its
            // error and the DDL it tried.
            ASSERT_FALSE(d.isOpen()) << (d.sheet().error() ? d.sheet().error()->message.toStdString() : "")
                                     << "\n" << d.preview().toStdString();
            c.check(*on);
            // After a rename the table has to be reloaded under its new name, t_renamed, which the
            // closed sheet's design still holds.
            const QString table = !c.table ? QStringLiteral("child")
                                  : d.sheet().design().name;
            on->expectUnchangedOnReload(table);
        }
    }
}

// A failing second statement of three: PostgreSQL and SQLite undo the first; MariaDB
// commits each DDL statement, so the sheet says what ran and shows the table as it is.
TEST(DesignerOnEngines, FailingSecondOfThreeStatements)
{
    FOR_EACH_ENGINE(on)
    {
        on->setup(QStringLiteral("CREATE TABLE @.t (a integer, b integer)"));
        DesignerDriver d(*on->tabs->session, on->ref(QStringLiteral("t")));
        // The names c, a and e become one ADD COLUMN each. The table already has an a, so the
        // second fails after the first succeeded. Each new column is reached as the last row,
        // since looking up "a" could find the old one.
        for (const QString &name : {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("e")}) {
            d.add(QStringLiteral("Column"));
            DesignerDriver::retype(d.nameField(d.sheet().columnsTable()->rowCount() - 1), name);
        }
        d.apply();
        ASSERT_TRUE(d.isOpen());
        ASSERT_TRUE(d.sheet().error().has_value());
        // A failed apply must not leave its transaction open, or later statements of the session
        // would run inside it.
        EXPECT_FALSE(on->tabs->session->inTransaction());
        const QStringList columns = on->columns(QStringLiteral("t"));
        auto *applied = d.sheet().findChild<QLabel *>(QStringLiteral("appliedNote"));
        if (on->is(DatabaseKind::mysql)) {
            // These are a, b and c: c was committed before the failure, and e was not reached.
            EXPECT_EQ(columns.size(), 3);
            ASSERT_TRUE(applied->isVisible());
            EXPECT_TRUE(applied->text().contains(QStringLiteral("ADD COLUMN `c`"))) << applied->text().toStdString();
            EXPECT_NE(d.row(QStringLiteral("c")), -1);
            EXPECT_EQ(d.sheet().design().columns.at(d.row(QStringLiteral("c"))).originalName, QStringLiteral("c"))
                << "the reloaded design knows c exists: a second apply will not add it again";
        } else {
            EXPECT_EQ(columns.size(), 2) << "rolled back";
            EXPECT_FALSE(applied->isVisible());
            // Two loaded columns plus the three added ones, so the user can correct the name and
            // apply again.
            EXPECT_EQ(d.sheet().columnsTable()->rowCount(), 5) << "the design stays as edited";
        }
    }
}

// Changes one property of each column and expects the others to survive, since MariaDB's MODIFY
// COLUMN drops whatever it does not restate.
TEST(DesignerOnEngines, MariaDBKeepsAutoIncrementOnUpdateCommentAndCollation)
{
    const EngineCase &mariadb = kEngines[2];
    std::optional<On> on = open(mariadb);
    // `on` is empty when no server is configured, so this has to stand before the first use of it.
    MARLOX_REQUIRE_SERVICE(on, "MARLOX_TEST_MYSQL");
    on->setup(QStringLiteral(
        "CREATE TABLE @.t (id bigint AUTO_INCREMENT PRIMARY KEY,"
        " at timestamp NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp() COMMENT 'stamp',"
        " note varchar(20) COLLATE utf8mb4_bin NOT NULL)"));
    DesignerDriver d(*on->tabs->session, on->ref(QStringLiteral("t")));
    // AUTO_INCREMENT is shown as the text of the default field, and is read back below as a
    // default as well.
    EXPECT_EQ(d.defaultField(d.row(QStringLiteral("id")))->text(), QStringLiteral("auto_increment"));
    DesignerDriver::retype(d.typeField(d.row(QStringLiteral("id"))), QStringLiteral("int"));
    DesignerDriver::click(d.nullBox(d.row(QStringLiteral("at"))));
    DesignerDriver::click(d.nullBox(d.row(QStringLiteral("note"))));
    d.apply();
    ASSERT_FALSE(d.isOpen()) << (d.sheet().error() ? d.sheet().error()->message.toStdString() : "");

    // Read from the catalog directly, because the lines of On::columns hold neither the comment
    // nor the collation.
    const QList<QueryResult> read = on->tabs->exec(
        QStringLiteral("SELECT column_name, is_nullable, extra, column_comment, collation_name FROM "
                       "information_schema.columns WHERE table_schema = '%1' AND table_name = 't' ORDER BY ordinal_position")
            .arg(*on->tabs->schema));
    QStringList lines;
    for (const ResultRow &row : read.first().rows) {
        QStringList cells;
        // SQL NULL becomes the word NULL, which keeps it apart from an empty string: id has an
        // empty comment but no collation at all.
        for (const auto &value : row.values)
            cells.append(value.value_or(QStringLiteral("NULL")));
        lines.append(cells.join(u'|'));
    }
    // at and note turned from NO to YES and kept the rest. The change of id from bigint to int
    // shows only in the next check.
    EXPECT_EQ(lines, (QStringList{"id|NO|auto_increment||NULL", "at|YES|on update current_timestamp()|stamp|NULL",
                                  "note|YES|||utf8mb4_bin"}));
    EXPECT_EQ(on->columns(QStringLiteral("t")).first(), QStringLiteral("id int(11) NOT NULL DEFAULT auto_increment PK"));
    on->expectUnchangedOnReload(QStringLiteral("t"));
}

// MODIFY COLUMN restates the whole column: what the user did not change (a column CHECK,
// INVISIBLE) is written again, under the column's new name when it was renamed, and a
// check that names a column renamed earlier in the same apply names it anew.
TEST(DesignerOnEngines, MariaDBKeepsColumnChecksAndInvisibleThroughModify)
{
    const EngineCase &mariadb = kEngines[2];
    std::optional<On> on = open(mariadb);
    MARLOX_REQUIRE_SERVICE(on, "MARLOX_TEST_MYSQL");
    // The comment on c contains the words CHECK (c), and its real check contains a quoted
    // parenthesis. Code that looks for the clause without minding quotes would cut it in the wrong
    // place. The check on d names another column, a.
    on->setup(QStringLiteral(
        "CREATE TABLE @.t (id int PRIMARY KEY, a int DEFAULT NULL CHECK (a > 0), b int INVISIBLE,"
        " c int COMMENT 'say CHECK (c)' CHECK (c < 5 OR c = ')'), d int CHECK (d > a))"));
    DesignerDriver d(*on->tabs->session, on->ref(QStringLiteral("t")));
    DesignerDriver::retype(d.typeField(d.row(QStringLiteral("a"))), QStringLiteral("bigint"));
    DesignerDriver::retype(d.typeField(d.row(QStringLiteral("b"))), QStringLiteral("bigint"));
    DesignerDriver::retype(d.nameField(d.row(QStringLiteral("c"))), QStringLiteral("cc"));
    // The field now reads "cc", so the row has to be looked up by the new name.
    DesignerDriver::retype(d.typeField(d.row(QStringLiteral("cc"))), QStringLiteral("bigint"));
    DesignerDriver::retype(d.nameField(d.row(QStringLiteral("a"))), QStringLiteral("aa"));
    DesignerDriver::retype(d.typeField(d.row(QStringLiteral("d"))), QStringLiteral("bigint"));
    d.apply();
    ASSERT_FALSE(d.isOpen()) << (d.sheet().error() ? d.sheet().error()->message.toStdString() : "");

    const QList<QueryResult> shown = on->tabs->exec(QStringLiteral("SHOW CREATE TABLE `%1`.t").arg(*on->tabs->schema));
    ASSERT_EQ(shown.size(), 1);
    const QString create = shown.first().rows.value(0, 1).value_or(QString());
    // In each line only the type and the renamed columns differ from the setup. MariaDB itself
    // writes the comparison of an integer with ')' as one with 0.
    for (const char *line : {"`aa` bigint(20) DEFAULT NULL CHECK (`aa` > 0)", "`b` bigint(20) INVISIBLE DEFAULT NULL",
                             "`cc` bigint(20) DEFAULT NULL COMMENT 'say CHECK (c)' CHECK (`cc` < 5 or `cc` = 0)",
                             "`d` bigint(20) DEFAULT NULL CHECK (`d` > `aa`)"})
        EXPECT_TRUE(create.contains(QLatin1String(line))) << line << " is not in:\n" << create.toStdString();
    // Columns left out are NULL, and a CHECK that comes to NULL passes, so the refusal can only
    // come from aa > 0. The result carries the refusal as its error.
    const QList<QueryResult> refused = runTask(on->tabs->session->run(
        QStringLiteral("INSERT INTO `%1`.t (id, aa) VALUES (1, -1)").arg(*on->tabs->schema), std::nullopt, nullptr, false));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.first().error) << "the check on aa no longer holds";
    on->expectUnchangedOnReload(QStringLiteral("t"));
}

// Applying a design closes the table's tabs: one holding staged edits asks first, and
// Cancel keeps the tab, its edits and the table as they were.
TEST(DesignerOnEngines, ApplyingAsksBeforeItDiscardsATabsStagedEdits)
{
    const EngineCase &postgres = kEngines[1];
    std::optional<On> on = open(postgres);
    MARLOX_REQUIRE_SERVICE(on, "MARLOX_TEST_PG");
    on->setup(QStringLiteral("CREATE TABLE @.people (id int PRIMARY KEY, name text); INSERT INTO @.people VALUES (1, 'ann')"));
    Session &session = *on->tabs->session;
    TabModel *tab = session.openTable(on->ref(QStringLiteral("people")));
    // The tab is gone once the apply closes it: only its id is asked about then.
    const auto tabId = tab->id();
    // The edit below needs a row and a column of a loaded page. It is only staged, so the table
    // keeps 'ann'.
    runTask(tab->loadPage(true));
    ASSERT_TRUE(tab->result());
    tab->edit(tab->result()->rows.at(0), tab->result()->columns.at(1), QStringLiteral("annX"));
    ASSERT_EQ(tab->pending().count(), 1);

    DesignerDriver d(session, on->ref(QStringLiteral("people")));
    d.add(QStringLiteral("Column"));
    DesignerDriver::retype(d.nameField(2), QStringLiteral("age"));
    DesignerDriver::retype(d.typeField(2), QStringLiteral("integer"));
    // Waits for a visible confirmation box and gives null when none turns up. Hidden ones are
    // ignored, since the box answered in the first round may still be a child of the sheet in the
    // second.
    const auto question = [&] {
        QMessageBox *found = nullptr;
        viewtest::settle([&] {
            for (QMessageBox *box : d.sheet().findChildren<QMessageBox *>(QStringLiteral("lossConfirmation")))
                if (box->isVisible())
                    found = box;
            return found != nullptr;
        });
        return found;
    };

    d.apply();
    QMessageBox *box = question();
    ASSERT_TRUE(box) << "the apply closed the tab and dropped its edit without asking";
    EXPECT_EQ(box->informativeText(), QStringLiteral("Unapplied edits in “people” will be discarded."));
    QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.isOpen());
    EXPECT_TRUE(session.tab(tabId)) << "Cancel keeps the tab";
    EXPECT_EQ(tab->pending().count(), 1);
    EXPECT_EQ(on->columns(QStringLiteral("people")).size(), 2) << "Cancel runs nothing";

    // The staged edit survived the Cancel, so the same question has to come again.
    d.apply();
    box = question();
    ASSERT_TRUE(box);
    QTest::mouseClick(viewtest::buttonLabelled(box, QStringLiteral("Apply Changes")), Qt::LeftButton);
    // The apply goes on after the click, so the sheet's closing is waited for, up to 30 seconds.
    // From here `tab` must not be used.
    viewtest::settle([&] { return !d.isOpen(); }, 30000);
    EXPECT_FALSE(session.tab(tabId));
    EXPECT_EQ(on->columns(QStringLiteral("people")).size(), 3);
}
