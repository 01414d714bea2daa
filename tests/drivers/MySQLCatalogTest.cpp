// The MySQL and MariaDB catalog against the real server: schema tree, columns, indexes,
// keys, DDL, stored objects, sizes and plans.
#include "MySQLTestSupport.h"

#include "drivers/mysql/MySQLCatalog.h"
#include "drivers/mysql/MySQLExplain.h"

using namespace marlox;
using namespace marlox::test;


// Creates tables, views and routines on a real server and compares what MySQLCatalog and
// mysqlPlanJSON report with exact expected records. Most tests take a session from connect, build
// their schema with exec and hand that session to a MySQLCatalog. The `admin` session creates and
// drops the additional databases used here. Expected records spell out names, order and type text,
// so a change to the catalog's sorting or formatting shows up in these tests. The drop statement
// test is pure text and needs no server.
TEST_F(MySQLServerTest, SchemaTreeListsTheDefaultDatabaseFirst)
{
    const QString empty = uniqueName("marlox_t");
    exec(*admin, QStringLiteral("CREATE DATABASE `%1`").arg(empty));
    auto session = connect();
    // Objects are created out of order on purpose: b_table before a_table, so the order checked
    // below cannot be the order of creation.
    exec(*session, QStringLiteral("CREATE TABLE b_table (a int); CREATE TABLE a_table (a int);"
                                  "INSERT INTO a_table VALUES (1), (2); CREATE VIEW a_view AS SELECT a FROM a_table"));
    const QList<SchemaInfo> tree = MySQLCatalog(*session).schemaTree();
    // Dropped before the first assertion, because a fatal one would return early and leave the
    // database on the server.
    exec(*admin, QStringLiteral("DROP DATABASE `%1`").arg(empty));

    ASSERT_FALSE(tree.isEmpty());
    EXPECT_EQ(tree.first().name, database);
    QStringList names;
    for (const TableInfo &table : tree.first().tables) {
        names << table.ref.name;
        EXPECT_EQ(table.ref.schema, database);
        EXPECT_EQ(table.ref.isView, table.ref.name == QLatin1String("a_view"));
        // A row estimate exists for base tables and is absent for views.
        EXPECT_EQ(table.estimatedRows.has_value(), !table.ref.isView);
    }
    // Base tables come first and views after them, each by name. By name alone, a_view would stand
    // ahead of b_table.
    EXPECT_EQ(names, QStringList({"a_table", "b_table", "a_view"}));

    QStringList schemas;
    for (const SchemaInfo &schema : tree)
        schemas << schema.name;
    EXPECT_TRUE(schemas.contains(empty)) << "a schema without tables is still listed";
    for (const char *hidden : {"information_schema", "performance_schema", "mysql", "sys"})
        EXPECT_FALSE(schemas.contains(QLatin1String(hidden)));
    // Other tests create and drop databases meanwhile; among this test's own the order
    // is by name.
    const QString later = uniqueName("marlox_z");
    exec(*admin, QStringLiteral("CREATE DATABASE `%1`; CREATE DATABASE `%2`").arg(empty, later));
    QStringList own;
    for (const SchemaInfo &schema : MySQLCatalog(*session).schemaTree()) {
        // Keeps only the two databases made here, so the comparison does not depend on what else
        // is on the server.
        if (schema.name == empty || schema.name == later)
            own << schema.name;
    }
    exec(*admin, QStringLiteral("DROP DATABASE `%1`; DROP DATABASE `%2`").arg(empty, later));
    EXPECT_EQ(own, (QStringList{empty, later}));
}

TEST_F(MySQLServerTest, ColumnsCarryTypesDefaultsAndKeyPositions)
{
    auto session = connect();
    exec(*session, QStringLiteral(
        "CREATE TABLE k (a int NOT NULL, b int NOT NULL, c varchar(10) DEFAULT 'x', PRIMARY KEY (b, a));"
        "CREATE TABLE auto_id (id int unsigned NOT NULL AUTO_INCREMENT PRIMARY KEY, note text)"));
    MySQLCatalog catalog(*session);
    // A TableRef without a schema means the session's current database; the lookup of auto_id
    // below names it explicitly.
    const QList<ColumnInfo> k = catalog.columns(TableRef{std::nullopt, QStringLiteral("k"), false});
    ASSERT_EQ(k.size(), 3);
    // The last two values are the key position and the ordinal. The key is (b, a), so a is second
    // in the key but first in the table, and b the reverse.
    EXPECT_EQ(k[0], (ColumnInfo{"a", "int(11)", false, std::nullopt, 2, 1}));
    EXPECT_EQ(k[1], (ColumnInfo{"b", "int(11)", false, std::nullopt, 1, 2}));
    // The default is kept as SQL text with its quotes, so the string 'x' cannot be mistaken for an
    // expression.
    EXPECT_EQ(k[2], (ColumnInfo{"c", "varchar(10)", true, QStringLiteral("'x'"), std::nullopt, 3}));

    const QList<ColumnInfo> autoId = catalog.columns(TableRef{database, QStringLiteral("auto_id"), false});
    ASSERT_EQ(autoId.size(), 2);
    // An auto-increment column has no default of its own, so the marker takes that place in the
    // record.
    EXPECT_EQ(autoId[0], (ColumnInfo{"id", "int(10) unsigned", false, QStringLiteral("auto_increment"), 1, 1}));
    // A nullable column without a declared default reports the text NULL, while the NOT NULL
    // columns above report no default at all.
    EXPECT_EQ(autoId[1].defaultValue, QStringLiteral("NULL"));

    // A missing table is not an error for this call, unlike tableDDL, which throws.
    EXPECT_TRUE(catalog.columns(TableRef{std::nullopt, QStringLiteral("missing"), false}).isEmpty());
}

TEST_F(MySQLServerTest, IndexesListThePrimaryFirstWithTheirDefinitions)
{
    auto session = connect();
    exec(*session, QStringLiteral(
        "CREATE TABLE ix (a int NOT NULL, b int NOT NULL, c int, note text, PRIMARY KEY (b, a),"
        " UNIQUE KEY u_bc (b, c), KEY i_c (c), FULLTEXT KEY ft (note))"));
    const QList<IndexInfo> indexes = MySQLCatalog(*session).indexes(TableRef{std::nullopt, QStringLiteral("ix"), false});
    ASSERT_EQ(indexes.size(), 4);
    // The two flags are unique and primary. Columns follow the key order (b, a), not the table
    // order.
    EXPECT_EQ(indexes[0], (IndexInfo{"PRIMARY", {"b", "a"}, true, true, "PRIMARY KEY (b, a)"}));
    // After the primary key the order is by name: ft, i_c, u_bc, the reverse of how they were
    // declared. The index method is part of the definition text, and a full-text index is not
    // unique.
    EXPECT_EQ(indexes[1], (IndexInfo{"ft", {"note"}, false, false, "INDEX ft (note) USING FULLTEXT"}));
    EXPECT_EQ(indexes[2], (IndexInfo{"i_c", {"c"}, false, false, "INDEX i_c (c) USING BTREE"}));
    EXPECT_EQ(indexes[3], (IndexInfo{"u_bc", {"b", "c"}, true, false, "UNIQUE INDEX u_bc (b, c) USING BTREE"}));
}

TEST_F(MySQLServerTest, RowIdentifiersPreferThePrimaryKeyThenANotNullUniqueIndex)
{
    auto session = connect();
    exec(*session, QStringLiteral(
        "CREATE TABLE composite (a int NOT NULL, b int NOT NULL, PRIMARY KEY (b, a));"
        "CREATE TABLE by_index (x int NULL, y int NOT NULL, z int NOT NULL, UNIQUE KEY a_nullable (x), UNIQUE KEY b_zy (z, y));"
        "CREATE TABLE only_nullable (x int NULL, UNIQUE KEY u (x));"
        "CREATE TABLE neither (x int NOT NULL, KEY plain (x))"));
    MySQLCatalog catalog(*session);
    // Pairs a table with the identifier that its keys should lead to.
    struct Case {
        const char *table;
        RowIdentifier expected;
    };
    for (const Case &c : {Case{"composite", RowIdentifier::primaryKeyColumns({"b", "a"})},
                          Case{"by_index", RowIdentifier::primaryKeyColumns({"z", "y"})},
                          Case{"only_nullable", RowIdentifier::unaddressable()},
                          Case{"neither", RowIdentifier::unaddressable()}}) {
        SCOPED_TRACE(c.table);
        const TableRef table{std::nullopt, QString::fromLatin1(c.table), false};
        // rowIdentifier is static and works on columns and indexes that were already read, so it
        // needs both lists for the same table.
        EXPECT_EQ(MySQLCatalog::rowIdentifier(catalog.columns(table), catalog.indexes(table)), c.expected);
    }
}

TEST_F(MySQLServerTest, ForeignKeysGiveOneRecordPerColumn)
{
    auto session = connect();
    exec(*session, QStringLiteral(
        "CREATE TABLE parent (p1 int NOT NULL, p2 int NOT NULL, PRIMARY KEY (p1, p2)) ENGINE=InnoDB;"
        "CREATE TABLE child (c1 int, c2 int, CONSTRAINT fk_parent FOREIGN KEY (c1, c2) REFERENCES parent (p1, p2)) ENGINE=InnoDB"));
    const auto keys = MySQLCatalog(*session).foreignKeys(TableRef{std::nullopt, QStringLiteral("child"), false});
    // The REFERENCES clause names no schema, yet the record carries the database, so the target
    // can be looked up as it stands.
    const TableRef parent{database, QStringLiteral("parent"), false};
    // Both records share the constraint name and pair the columns by position: c1 with p1, c2 with
    // p2.
    EXPECT_EQ(keys, (QList<ForeignKeyInfo>{{"fk_parent", "c1", parent, "p1"}, {"fk_parent", "c2", parent, "p2"}}));
}

TEST_F(MySQLServerTest, DDLComesFromShowCreate)
{
    auto session = connect();
    exec(*session, QStringLiteral("CREATE TABLE `we``ird` (a int); CREATE VIEW v AS SELECT a FROM `we``ird`"));
    MySQLCatalog catalog(*session);
    // A TableRef holds the raw name with one backtick; doubling it is the catalog's job when it
    // writes SQL.
    const QString table = catalog.tableDDL(TableRef{std::nullopt, QStringLiteral("we`ird"), false});
    EXPECT_TRUE(table.startsWith(QLatin1String("CREATE TABLE `we``ird` ("))) << table.toStdString();
    // SHOW CREATE returns its text without a terminator, so the semicolon comes from the catalog.
    EXPECT_TRUE(table.endsWith(QLatin1Char(';')));
    const QString view = catalog.tableDDL(TableRef{database, QStringLiteral("v"), true});
    // The lower-case select is the server's own rewriting of the view's query, not the text that
    // was sent.
    EXPECT_TRUE(view.contains(QLatin1String("VIEW `v` AS select"))) << view.toStdString();
    try {
        catalog.tableDDL(TableRef{std::nullopt, QStringLiteral("missing"), false});
        FAIL() << "SHOW CREATE of a missing table fails";
    } catch (const DatabaseError &error) {
        // 42S02 is the SQLSTATE for a table that does not exist, and it has to reach the caller
        // unchanged.
        EXPECT_EQ(error.sqlState, QStringLiteral("42S02"));
    }
}

TEST_F(MySQLServerTest, StoredObjectsAndTheirDefinitions)
{
    auto session = connect();
    exec(*session, QStringLiteral(
        "CREATE TABLE z_table (a int); CREATE TABLE a_table (a int);"
        "CREATE FUNCTION twice(x int) RETURNS int DETERMINISTIC RETURN x * 2;"
        "CREATE PROCEDURE noop() BEGIN END;"
        "CREATE TRIGGER a_trigger BEFORE INSERT ON z_table FOR EACH ROW SET NEW.a = NEW.a;"
        "CREATE TRIGGER z_trigger BEFORE INSERT ON a_table FOR EACH ROW SET NEW.a = NEW.a;"
        "CREATE EVENT tidy ON SCHEDULE EVERY 1 DAY DISABLE DO DELETE FROM a_table"));
    MySQLCatalog catalog(*session);
    QList<DBObject> ours;
    // The list covers other schemas as well, so only the objects of this test's database are kept.
    for (const DBObject &object : catalog.objects()) {
        if (object.schema == database)
            ours << object;
    }
    // Builds an expected record. The detail is the table for a trigger and the status for an
    // event, and stays empty for routines.
    const auto object = [&](ObjectKind kind, const char *name, const char *detail) {
        return DBObject{kind, database, QString::fromLatin1(name), QString::fromLatin1(detail), QString()};
    };
    // The procedure leads although the function was created first. z_trigger precedes a_trigger
    // because its table, a_table, sorts first.
    EXPECT_EQ(ours, (QList<DBObject>{object(ObjectKind::procedure, "noop", ""), object(ObjectKind::function, "twice", ""),
                                     object(ObjectKind::trigger, "z_trigger", "a_table"),
                                     object(ObjectKind::trigger, "a_trigger", "z_table"),
                                     object(ObjectKind::event, "tidy", "DISABLED")}));

    EXPECT_TRUE(catalog.objectDDL(ours[1]).contains(QLatin1String("FUNCTION `twice`(x int) RETURNS int")));
    // The trigger text keeps the unquoted names as they were typed, whereas the function and event
    // are matched with quoted names.
    EXPECT_TRUE(catalog.objectDDL(ours[2]).contains(QLatin1String("TRIGGER z_trigger BEFORE INSERT ON a_table")));
    const QString event = catalog.objectDDL(ours[4]);
    EXPECT_TRUE(event.contains(QLatin1String("EVENT `tidy`"))) << event.toStdString();
    EXPECT_TRUE(event.endsWith(QLatin1Char(';')));
    // A kind without a definition to fetch gives an empty string instead of an error.
    EXPECT_EQ(catalog.objectDDL(DBObject{ObjectKind::sequence, database, QStringLiteral("s"), {}, {}}), QString());
}

TEST(MySQLCatalogText, DropStatementsQuoteSchemaAndName)
{
    // The name contains a backtick, so each expected statement shows it doubled. The second
    // argument, app, is the schema to fall back on.
    const auto drop = [](ObjectKind kind, std::optional<QString> schema) {
        return MySQLCatalog::dropObjectSQL(DBObject{kind, std::move(schema), QStringLiteral("f`n"), {}, {}},
                                           QStringLiteral("app"));
    };
    EXPECT_EQ(drop(ObjectKind::function, QStringLiteral("s`1")), QStringLiteral("DROP FUNCTION `s``1`.`f``n`"));
    // The object has no schema here, so the fallback app is used; in the other cases its own
    // schema wins.
    EXPECT_EQ(drop(ObjectKind::procedure, std::nullopt), QStringLiteral("DROP PROCEDURE `app`.`f``n`"));
    EXPECT_EQ(drop(ObjectKind::trigger, QStringLiteral("s")), QStringLiteral("DROP TRIGGER `s`.`f``n`"));
    EXPECT_EQ(drop(ObjectKind::event, QStringLiteral("s")), QStringLiteral("DROP EVENT `s`.`f``n`"));
    // Sequences and types get no drop statement, so callers have to handle an empty answer.
    EXPECT_FALSE(drop(ObjectKind::sequence, QStringLiteral("s")));
    EXPECT_FALSE(drop(ObjectKind::type, QStringLiteral("s")));
}

TEST_F(MySQLServerTest, TableSizesCoverBaseTablesOnly)
{
    auto session = connect();
    exec(*session, QStringLiteral("CREATE TABLE sized (a int); CREATE VIEW sized_view AS SELECT a FROM sized"));
    const auto sizes = MySQLCatalog(*session).tableSizes();
    const TableRef table{database, QStringLiteral("sized"), false};
    ASSERT_TRUE(sizes.contains(table));
    // The table has no rows, so the size must include the space that the engine reserves for it.
    EXPECT_GT(sizes.value(table), 0);
    EXPECT_FALSE(sizes.contains(TableRef{database, QStringLiteral("sized_view"), false}));
    // The view is looked up with both values of the flag, so it is noticed even if it were listed
    // as a base table.
    EXPECT_FALSE(sizes.contains(TableRef{database, QStringLiteral("sized_view"), true}));
}

TEST_F(MySQLServerTest, CatalogFindsBackslashNamesInEitherBackslashMode)
{
    auto session = connect();
    // The C++ literal stands for one backslash, and inside backticks MySQL takes it literally, so
    // the table is named back\slash.
    exec(*session, QStringLiteral("CREATE TABLE `back\\slash` (`it's` int PRIMARY KEY)"));
    MySQLCatalog catalog(*session);
    const TableRef table{std::nullopt, QStringLiteral("back\\slash"), false};
    for (const char *mode : {"", ",NO_BACKSLASH_ESCAPES"}) {
        SCOPED_TRACE(mode);
        // The mode changes on a live session while the same catalog object is used again, so the
        // catalog must not hold on to the mode it met first.
        exec(*session, QStringLiteral("SET SESSION sql_mode = 'STRICT_TRANS_TABLES%1'").arg(QLatin1String(mode)));
        const auto columns = catalog.columns(table);
        ASSERT_EQ(columns.size(), 1);
        EXPECT_EQ(columns[0].name, QStringLiteral("it's"));
        EXPECT_EQ(columns[0].pkPosition, 1);
    }
}

TEST_F(MySQLServerTest, PlansAreJsonAndAnalyzeLeavesTheDataAlone)
{
    auto session = connect();
    // InnoDB is named explicitly because undoing the analyzed statements needs a transactional
    // engine.
    exec(*session, QStringLiteral("CREATE TABLE t (a int) ENGINE=InnoDB; INSERT INTO t VALUES (1), (2), (3)"));

    // Surrounding blanks and trailing semicolons are tolerated: they do not turn the text into a
    // script of several statements.
    const QString plain = mysqlPlanJSON(*session, QStringLiteral("  SELECT * FROM t WHERE a > 1;;  \n"), false);
    EXPECT_TRUE(plain.contains(QLatin1String("\"query_block\""))) << plain.toStdString();
    // r_total_time_ms holds measured time, so it appears only when the statement was really run.
    EXPECT_FALSE(plain.contains(QLatin1String("r_total_time_ms")));

    const QString analyzed = mysqlPlanJSON(*session, QStringLiteral("DELETE FROM t WHERE a > 1"), true);
    EXPECT_TRUE(analyzed.contains(QLatin1String("r_total_time_ms"))) << analyzed.toStdString();
    // Analyzing runs the DELETE, which would leave only the row with a = 1. A count of 3 shows
    // that it was rolled back, and the next check that no transaction stays open.
    EXPECT_EQ(scalar(*session, QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("3"));
    EXPECT_FALSE(session->inTransaction());

    // Inside the user's own transaction only the explained statement is undone.
    exec(*session, QStringLiteral("BEGIN; INSERT INTO t VALUES (4)"));
    mysqlPlanJSON(*session, QStringLiteral("UPDATE t SET a = a + 10"), true);
    EXPECT_TRUE(session->inTransaction());
    // A lasting update would give 11 to 14, and a full rollback would lose the 4. Seeing 1,2,3,4
    // rules out both.
    EXPECT_EQ(scalar(*session, QStringLiteral("SELECT group_concat(a ORDER BY a) FROM t")), QStringLiteral("1,2,3,4"));
    // Removes the 4 again, so the later checks can count on three rows.
    exec(*session, QStringLiteral("ROLLBACK"));

    // A script is refused whole; its second statement never runs.
    EXPECT_THROW(mysqlPlanJSON(*session, QStringLiteral("SELECT * FROM t; DELETE FROM t"), true), DatabaseError);
    EXPECT_EQ(scalar(*session, QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("3"));
    // So is one whose second statement only this SQL mode lets out of a string.
    exec(*session, QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"));
    // The SQL reads SELECT 'a\'; DELETE FROM t; -- '. Normally \' continues the string up to the
    // last quote, which makes one statement. In this mode the string ends after the backslash and
    // the DELETE stands on its own, so the splitter has to know the session's mode.
    EXPECT_THROW(mysqlPlanJSON(*session, QStringLiteral("SELECT 'a\\'; DELETE FROM t; -- '"), false), DatabaseError);
    EXPECT_EQ(scalar(*session, QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("3"));
    exec(*session, QStringLiteral("SET SESSION sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')"));

    try {
        mysqlPlanJSON(*session, QStringLiteral("SELECT * FROM missing"), true);
        FAIL() << "explaining a failing statement fails";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.sqlState, QStringLiteral("42S02"));
    }
    // A failure during analysis must also close the transaction that was opened for it, or the
    // user's next statements would run inside it.
    EXPECT_FALSE(session->inTransaction());
    try {
        mysqlPlanJSON(*session, QStringLiteral("SET @x = 1"), false);
        FAIL() << "a statement without a plan fails";
    } catch (const DatabaseError &error) {
        // SET has no plan to show. Only the presence of a message is checked, so its wording may
        // change.
        EXPECT_FALSE(error.message.isEmpty());
    }
}
