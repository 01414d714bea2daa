// What the driver reads from a server's own descriptions, checked on texts recorded from
// MySQL and MariaDB servers (MySQL's server is not among the test services): the version
// text, the plan statement per server, the column type table and the schema tree built
// from catalog rows.
#include "drivers/mysql/MySQLCatalog.h"
#include "drivers/mysql/MySQLClient.h"
#include "drivers/mysql/MySQLExplain.h"

#include <gtest/gtest.h>

#include <mysql.h>

using namespace marlox;

// The server kind is read from the version text alone, so recorded texts are enough and no server
// is needed.
TEST(MySQLServerText, TheVersionTextTellsMariaDBFromMySQL)
{
    struct Case {
        const char *version;
        bool mariaDB;
        const char *info;
    };
    // The numbers cannot decide it, as the last text starts like an old 5.5 release. The name
    // inside the text does, in either letter case, and the info keeps the text unshortened.
    for (const Case &c : {Case{"8.0.36", false, "MySQL 8.0.36"},
                          Case{"8.4.0-commercial", false, "MySQL 8.4.0-commercial"},
                          Case{"10.11.19-MariaDB-0+deb12u1", true, "MariaDB 10.11.19-MariaDB-0+deb12u1"},
                          Case{"5.5.5-10.6.16-mariadb-log", true, "MariaDB 5.5.5-10.6.16-mariadb-log"}}) {
        SCOPED_TRACE(c.version);
        const auto identity = MySQLServerIdentity::fromVersion(QString::fromLatin1(c.version));
        EXPECT_EQ(identity.isMariaDB, c.mariaDB);
        EXPECT_EQ(identity.serverInfo, QString::fromLatin1(c.info));
    }
}

TEST(MySQLServerText, OnlyMariaDBIsAskedToAnalyse)
{
    // The two flags say whether the server is MariaDB and whether an analysis is wanted. ANALYZE
    // runs the statement, and it is used only when both are true.
    EXPECT_EQ(mysqlPlanStatement(QStringLiteral("SELECT 1"), true, false), QStringLiteral("EXPLAIN FORMAT=JSON SELECT 1"));
    EXPECT_EQ(mysqlPlanStatement(QStringLiteral("SELECT 1"), true, true), QStringLiteral("ANALYZE FORMAT=JSON SELECT 1"));
    EXPECT_EQ(mysqlPlanStatement(QStringLiteral("SELECT 1"), false, true), QStringLiteral("EXPLAIN FORMAT=JSON SELECT 1"));
    // Blanks and closing semicolons are stripped, so that nothing but the statement itself follows
    // the EXPLAIN.
    EXPECT_EQ(mysqlPlanStatement(QStringLiteral("\n  SELECT 1 ;;  \n"), false, false),
              QStringLiteral("EXPLAIN FORMAT=JSON SELECT 1"));
    // A second statement would run for real behind the plan statement.
    EXPECT_THROW(mysqlPlanStatement(QStringLiteral("SELECT ';' FROM t; DELETE FROM t;"), true, true), DatabaseError);
    // A separator and a comment hold no statement, so there is nothing to plan, and an exception
    // is raised instead of a bare EXPLAIN being sent.
    EXPECT_THROW(mysqlPlanStatement(QStringLiteral(" ; -- nothing"), false, true), DatabaseError);
    // Under NO_BACKSLASH_ESCAPES the backslash does not hide the quote that ends the
    // string, so the server would see a DELETE after it.
    const QString hidden = QStringLiteral("SELECT 'a\\'; DELETE FROM t; -- '");
    // With backslash escapes the quote after the backslash belongs to the string, so both
    // semicolons lie inside it and the text is a single SELECT.
    EXPECT_EQ(mysqlPlanStatement(hidden, false, true), QStringLiteral("EXPLAIN FORMAT=JSON ") + hidden);
    // The same text with the other flavour: the string ends right after the backslash, the DELETE
    // becomes a second statement, and the call is refused.
    EXPECT_THROW(mysqlPlanStatement(hidden, false, true, SQLText::Flavour::mySQLNoBackslashEscapes), DatabaseError);
}

TEST(MySQLServerText, ColumnTypeNamesFollowTheTypeCodeTable)
{
    struct Case {
        unsigned type;
        unsigned charset;
        const char *name;
        bool binary;
    };
    constexpr unsigned utf8mb4 = 45, binary = 63;
    // For string and blob codes the character set picks the name: 15 is varbinary with the binary
    // set and varchar with utf8mb4. For others it changes nothing: decimal, date and bit carry the
    // binary set too, yet do not count as binary. Codes without a name are shown by number, as in
    // type17.
    for (const Case &c : {Case{0, binary, "decimal", false},       Case{246, binary, "decimal", false},
                          Case{245, utf8mb4, "json", false},       Case{247, utf8mb4, "enum", false},
                          Case{248, utf8mb4, "set", false},        Case{14, binary, "date", false},
                          Case{15, binary, "varbinary", true},     Case{15, utf8mb4, "varchar", false},
                          Case{253, binary, "varbinary", true},    Case{254, binary, "binary", true},
                          Case{254, utf8mb4, "char", false},       Case{249, binary, "blob", true},
                          Case{251, utf8mb4, "text", false},       Case{255, binary, "geometry", true},
                          Case{16, binary, "bit", false},          Case{17, binary, "type17", false},
                          Case{19, binary, "type19", false}}) {
        SCOPED_TRACE(c.name);
        // Everything but the type and the character set stays zero, so the names can depend on
        // nothing else, such as the column's flags or length.
        MYSQL_FIELD field{};
        // The cast allows codes to be tried that the header may have no name for.
        field.type = enum_field_types(c.type);
        field.charsetnr = c.charset;
        EXPECT_EQ(mysqlTypeName(field), QString::fromLatin1(c.name));
        EXPECT_EQ(mysqlIsBinary(field), c.binary);
    }
}

TEST(MySQLServerText, TablesOfSchemasTheListLacksGetEntriesAtTheEnd)
{
    using Row = MySQLSession::Row;
    // Cells are optional texts, as in rows read from a server, so a NULL can be given as
    // std::nullopt.
    const auto text = [](const char *value) { return std::optional<QString>(QString::fromUtf8(value)); };
    const QList<Row> schemas{{text("app")}, {text("empty")}};
    // Each row holds schema, table, kind and estimated row count. The schema "hidden" is missing
    // from the list above, one row has no schema at all, and the second table of "app" comes after
    // them.
    const QList<Row> tables{
        {text("app"), text("orders"), text("BASE TABLE"), text("12")},
        {text("hidden"), text("t1"), text("BASE TABLE"), std::nullopt},
        {text("hidden"), text("t2"), text("VIEW"), std::nullopt},
        {std::nullopt, text("orphan"), text("BASE TABLE"), text("1")},
        {text("app"), text("v"), text("VIEW"), std::nullopt},
    };
    const QList<SchemaInfo> tree = MySQLCatalog::schemaTree(schemas, tables);

    // The tree is flattened to one text per schema, so a single comparison checks the order of the
    // schemas and of the tables within them.
    QStringList listed;
    for (const SchemaInfo &schema : tree) {
        QStringList names;
        for (const TableInfo &table : schema.tables)
            names.append(table.ref.name);
        listed.append(schema.name + QLatin1Char(':') + names.join(QLatin1Char(',')));
    }
    // Listed schemas keep their order, even without tables, and "v" still joins "app" although its
    // row comes last. "hidden" gets one entry for both its tables, and the table without a schema
    // goes under an empty name.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("app:orders,v"), QStringLiteral("empty:"),
                                   QStringLiteral("hidden:t1,t2"), QStringLiteral(":orphan")}));
    EXPECT_EQ(tree[0].tables[0].estimatedRows, 12);
    EXPECT_TRUE(tree[0].tables[1].ref.isView);
    // The entry's name is empty, but the table's own reference keeps the schema absent and does
    // not turn it into an empty text.
    EXPECT_EQ(tree[3].tables[0].ref.schema, std::nullopt);
}
