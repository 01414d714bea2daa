#include "model/TableDesign.h"

#include <gtest/gtest.h>

using namespace marlox;

namespace {

const SQLDialect pg(SQLDialect::postgres);
const SQLDialect my(SQLDialect::mysql);
const SQLDialect lite(SQLDialect::sqlite);

DesignColumn column(const QString &name, const QString &type, bool nullable = true, const QString &defaultValue = {})
{
    DesignColumn made;
    made.name = name;
    made.type = type;
    made.nullable = nullable;
    made.defaultValue = defaultValue;
    return made;
}

// The loaded design of public.orders (id, a, b), an index on b and a key a → users.id.
TableDesign loadedOrders()
{
    const QList<ColumnInfo> columns{
        {QStringLiteral("id"), QStringLiteral("integer"), false, std::nullopt, 1, 1},
        {QStringLiteral("a"), QStringLiteral("integer"), true, QStringLiteral("0"), std::nullopt, 2},
        {QStringLiteral("b"), QStringLiteral("text"), true, std::nullopt, std::nullopt, 3},
    };
    const QList<IndexInfo> indexes{
        {QStringLiteral("orders_pkey"), {QStringLiteral("id")}, true, true, QString()},
        {QStringLiteral("orders_b_idx"), {QStringLiteral("b")}, false, false, QString()},
    };
    const QList<ForeignKeyInfo> fks{{QStringLiteral("orders_a_fkey"), QStringLiteral("a"),
                                     TableRef{QStringLiteral("public"), QStringLiteral("users"), false},
                                     QStringLiteral("id")}};
    return TableDesign::from(TableRef{QStringLiteral("public"), QStringLiteral("orders"), false}, columns, indexes, fks);
}

DesignColumn &named(TableDesign &design, const QString &name)
{
    for (DesignColumn &c : design.columns) {
        if (c.name == name)
            return c;
    }
    throw std::logic_error("no such column");
}

} // namespace

TEST(TableDesign, LoadedDesignKeepsWhatTheCatalogSaid)
{
    const TableDesign design = loadedOrders();
    EXPECT_EQ(design.originalName, QStringLiteral("orders"));
    ASSERT_EQ(design.columns.size(), 3);
    EXPECT_TRUE(design.columns[0].primaryKey);
    EXPECT_EQ(design.columns[2].originalDefault, QString()) << "no default reads as the empty text";
    ASSERT_EQ(design.indexes.size(), 1) << "the primary-key index lives in the column flags";
    EXPECT_EQ(design.indexes[0].columns, QStringLiteral("b"));
    EXPECT_TRUE(design.indexes[0].existing);
    ASSERT_EQ(design.foreignKeys.size(), 1);
    EXPECT_EQ(design.foreignKeys[0].refSchema, QStringLiteral("public"));
    for (const SQLDialect dialect : {pg, my, lite})
        EXPECT_TRUE(design.alterSQL(dialect).isEmpty()) << dialect.rawValue().toStdString();
}

TEST(TableDesign, CreateTableWithKeyForeignKeyAndIndexes)
{
    TableDesign design;
    design.schema = QStringLiteral("app");
    design.name = QStringLiteral("orders");
    DesignColumn id = column(QStringLiteral("id"), QStringLiteral("bigserial"), false);
    id.primaryKey = true;
    design.columns = {id, column(QStringLiteral("user_id"), QString()), column(QString(), QStringLiteral("int"))};
    design.foreignKeys = {DesignFK{QUuid::createUuid(), QString(), QStringLiteral("user_id"), std::nullopt,
                                   QStringLiteral("users"), QStringLiteral("id"), false}};
    design.indexes = {DesignIndex{QUuid::createUuid(), QString(), QStringLiteral("user_id, id,, "), true, false},
                      DesignIndex{QUuid::createUuid(), QStringLiteral("none"), QStringLiteral(" , "), false, false}};
    EXPECT_EQ(design.createSQL(pg),
              (QStringList{QStringLiteral("CREATE TABLE \"app\".\"orders\" (\n"
                                          "    \"id\" bigserial NOT NULL,\n"
                                          "    \"user_id\" text,\n"
                                          "    PRIMARY KEY (\"id\"),\n"
                                          "    CONSTRAINT \"orders_user_id_fkey\" FOREIGN KEY (\"user_id\") "
                                          "REFERENCES \"app\".\"users\" (\"id\")\n)"),
                           QStringLiteral("CREATE UNIQUE INDEX \"orders_user_id_id_idx\" ON \"app\".\"orders\" "
                                          "(\"user_id\", \"id\")")}));

    TableDesign nameless;
    nameless.name = QStringLiteral("t");
    nameless.columns = {column(QString(), QStringLiteral("int"))};
    EXPECT_EQ(nameless.createSQL(lite), QStringList{QStringLiteral("CREATE TABLE \"t\" (\n    \n)")});
}

TEST(TableDesign, MySQLAutoIncrementIsAnAttributeNotADefault)
{
    DesignColumn id = column(QStringLiteral("id"), QStringLiteral("bigint"), false, QStringLiteral("auto_increment"));
    TableDesign design;
    EXPECT_EQ(design.columnDef(id, my), QStringLiteral("`id` bigint NOT NULL AUTO_INCREMENT"));
    EXPECT_EQ(design.columnDef(id, pg), QStringLiteral("\"id\" bigint NOT NULL DEFAULT auto_increment"))
        << "only MySQL's catalog speaks of it as a default";
}

TEST(TableDesign, MySQLModifyKeepsWhatTheDesignDoesNotEdit)
{
    const MySQLColumnExtras extras = MySQLColumnExtras::fromCatalog(
        QStringLiteral("on update current_timestamp()"), QStringLiteral("it's set"), QStringLiteral("utf8mb4_bin"),
        QString());
    EXPECT_EQ(extras.onUpdate, QStringLiteral("current_timestamp()"));
    EXPECT_EQ(MySQLColumnExtras::fromCatalog(QStringLiteral("DEFAULT_GENERATED on update CURRENT_TIMESTAMP"), {}, {}, {}).onUpdate,
              QStringLiteral("CURRENT_TIMESTAMP"));

    TableDesign design = TableDesign::from(
        TableRef{QStringLiteral("db"), QStringLiteral("t"), false},
        {{QStringLiteral("at"), QStringLiteral("timestamp"), false, QStringLiteral("current_timestamp()"), {}, 1},
         {QStringLiteral("note"), QStringLiteral("varchar(20)"), false, std::nullopt, {}, 2},
         {QStringLiteral("total"), QStringLiteral("int"), true, std::nullopt, {}, 3}},
        {}, {});
    design.columns[0].mysqlExtras = MySQLColumnExtras::fromCatalog(QStringLiteral("on update current_timestamp()"),
                                                                   {}, {}, {});
    design.columns[1].mysqlExtras = MySQLColumnExtras::fromCatalog({}, QStringLiteral("it's set"),
                                                                   QStringLiteral("utf8mb4_bin"), {});
    design.columns[2].mysqlExtras = MySQLColumnExtras::fromCatalog({}, {}, {}, QStringLiteral("`a` + 1"));
    for (DesignColumn &c : design.columns)
        c.nullable = !c.nullable;
    design.columns[1].type = QStringLiteral("int"); // a collation no longer applies
    EXPECT_EQ(design.alterSQL(my),
              (QStringList{QStringLiteral("ALTER TABLE `db`.`t` MODIFY COLUMN `at` timestamp DEFAULT "
                                          "current_timestamp() ON UPDATE current_timestamp()"),
                           QStringLiteral("ALTER TABLE `db`.`t` MODIFY COLUMN `note` int COMMENT 'it''s set'"),
                           QStringLiteral("-- MySQL: `total` is a generated column; change it in SQL instead")}));
    design.columns[1].type = QStringLiteral("varchar(30)");
    EXPECT_EQ(design.alterSQL(my).at(1),
              QStringLiteral("ALTER TABLE `db`.`t` MODIFY COLUMN `note` varchar(30) COLLATE utf8mb4_bin COMMENT 'it''s set'"));
}

// A column's CHECK is read from the table's own text, where it follows whatever quoted or
// parenthesised parts of the line look like one.
TEST(TableDesign, MySQLColumnChecksAreReadFromCreateTable)
{
    const QString create = QStringLiteral(
        "CREATE TABLE `t` (\n"
        "  `id` int(11) NOT NULL,\n"
        "  `a` int(11) DEFAULT NULL CHECK (`a` > 0),\n"
        "  `b``x` enum('CHECK (1)','y') DEFAULT NULL COMMENT 'a \\' CHECK (2)' CHECK (`b``x` <> ')' and (`id` > 1)),\n"
        "  `c` varchar(10) /*M!100301 COMPRESSED*/ DEFAULT NULL,\n"
        "  PRIMARY KEY (`id`),\n"
        "  CONSTRAINT `t_chk` CHECK (`a` < 100)\n"
        ") ENGINE=InnoDB");
    EXPECT_EQ(MySQLColumnExtras::checksFromCreateTable(create),
              (QHash<QString, QString>{{QStringLiteral("a"), QStringLiteral("`a` > 0")},
                                       {QStringLiteral("b`x"), QStringLiteral("`b``x` <> ')' and (`id` > 1)")}}));
    EXPECT_TRUE(MySQLColumnExtras::checksFromCreateTable(QString()).isEmpty());

    const MySQLColumnExtras flags = MySQLColumnExtras::fromCatalog(QStringLiteral("INVISIBLE"), {}, {}, {});
    EXPECT_TRUE(flags.invisible);
    EXPECT_FALSE(flags.withoutVersioning);
    EXPECT_TRUE(MySQLColumnExtras::fromCatalog(QStringLiteral("WITHOUT SYSTEM VERSIONING"), {}, {}, {}).withoutVersioning);
}

// MODIFY COLUMN restates a column's CHECK and INVISIBLE; a check names each column the
// way the server knows it when the statement runs, after the renames before it.
TEST(TableDesign, MySQLModifyKeepsChecksAndInvisibleUnderNewNames)
{
    TableDesign design = TableDesign::from(
        TableRef{QStringLiteral("db"), QStringLiteral("t"), false},
        {{QStringLiteral("a"), QStringLiteral("int"), true, QStringLiteral("NULL"), {}, 1},
         {QStringLiteral("b"), QStringLiteral("int"), true, QStringLiteral("NULL"), {}, 2},
         {QStringLiteral("c"), QStringLiteral("int"), true, QStringLiteral("NULL"), {}, 3}},
        {}, {});
    named(design, QStringLiteral("a")).mysqlExtras.check = QStringLiteral("`a` > 0 and `c` <> '`a`'");
    named(design, QStringLiteral("b")).mysqlExtras = MySQLColumnExtras::fromCatalog(QStringLiteral("INVISIBLE"), {}, {}, {});
    named(design, QStringLiteral("c")).mysqlExtras.check = QStringLiteral("`c` > `a`");
    named(design, QStringLiteral("a")).name = QStringLiteral("aa");
    named(design, QStringLiteral("aa")).type = QStringLiteral("bigint");
    named(design, QStringLiteral("b")).type = QStringLiteral("bigint");
    named(design, QStringLiteral("c")).name = QStringLiteral("c`2");
    named(design, QStringLiteral("c`2")).type = QStringLiteral("bigint");
    EXPECT_EQ(design.alterSQL(my),
              (QStringList{QStringLiteral("ALTER TABLE `db`.`t` RENAME COLUMN `a` TO `aa`"),
                           QStringLiteral("ALTER TABLE `db`.`t` MODIFY COLUMN `aa` bigint DEFAULT NULL CHECK (`aa` > 0 and `c` <> '`a`')"),
                           QStringLiteral("ALTER TABLE `db`.`t` MODIFY COLUMN `b` bigint INVISIBLE DEFAULT NULL"),
                           QStringLiteral("ALTER TABLE `db`.`t` RENAME COLUMN `c` TO `c``2`"),
                           QStringLiteral("ALTER TABLE `db`.`t` MODIFY COLUMN `c``2` bigint DEFAULT NULL CHECK (`c``2` > `aa`)")}));
    EXPECT_FALSE(design.alterSQL(pg).join(u' ').contains(QStringLiteral("CHECK"))) << "MySQL attributes only";
}

TEST(TableDesign, AlterRunsRemovalsThenChangesThenAdditionsThenTheRename)
{
    TableDesign design = loadedOrders();
    // Drop b with its index and reuse its name; rename a to total and retype it; add a
    // key; rename the table.
    design.removedColumns.append(QStringLiteral("b"));
    design.columns.removeAt(2);
    design.removedIndexes.append(design.indexes.takeFirst());
    design.removedFKs.append(design.foreignKeys.takeFirst());
    DesignColumn &a = named(design, QStringLiteral("a"));
    a.name = QStringLiteral("total");
    a.type = QStringLiteral("bigint");
    a.defaultValue.clear();
    a.nullable = false;
    design.columns.append(column(QStringLiteral("b"), QStringLiteral("varchar(10)")));
    design.indexes.append(DesignIndex{QUuid::createUuid(), QString(), QStringLiteral("b"), false, false});
    design.foreignKeys.append(DesignFK{QUuid::createUuid(), QString(), QStringLiteral("total"), std::nullopt,
                                       QStringLiteral("users"), QStringLiteral("id"), false});
    design.name = QStringLiteral("sales");

    const QString t = QStringLiteral("ALTER TABLE \"public\".\"orders\"");
    EXPECT_EQ(design.alterSQL(pg),
              (QStringList{t + " DROP CONSTRAINT \"orders_a_fkey\"", "DROP INDEX \"public\".\"orders_b_idx\"",
                           t + " DROP COLUMN \"b\"", t + " RENAME COLUMN \"a\" TO \"total\"",
                           t + " ALTER COLUMN \"total\" TYPE bigint", t + " ALTER COLUMN \"total\" SET NOT NULL",
                           t + " ALTER COLUMN \"total\" DROP DEFAULT", t + " ADD COLUMN \"b\" varchar(10)",
                           "CREATE INDEX \"sales_b_idx\" ON \"public\".\"orders\" (\"b\")",
                           t + " ADD CONSTRAINT \"sales_total_fkey\" FOREIGN KEY (\"total\") REFERENCES "
                               "\"public\".\"users\" (\"id\")",
                           t + " RENAME TO \"sales\""}));

    const QString mt = QStringLiteral("ALTER TABLE `public`.`orders`");
    EXPECT_EQ(design.alterSQL(my),
              (QStringList{mt + " DROP FOREIGN KEY `orders_a_fkey`", "DROP INDEX `orders_b_idx` ON `public`.`orders`",
                           mt + " DROP COLUMN `b`", mt + " RENAME COLUMN `a` TO `total`",
                           mt + " MODIFY COLUMN `total` bigint NOT NULL", mt + " ADD COLUMN `b` varchar(10)",
                           "CREATE INDEX `sales_b_idx` ON `public`.`orders` (`b`)",
                           mt + " ADD CONSTRAINT `sales_total_fkey` FOREIGN KEY (`total`) REFERENCES "
                                "`public`.`users` (`id`)",
                           "RENAME TABLE `public`.`orders` TO `sales`"}));

    design.schema.reset();
    const QStringList sqlite = design.alterSQL(lite);
    EXPECT_EQ(sqlite.first(), QStringLiteral("-- SQLite cannot drop foreign key orders_a_fkey; recreate the table instead"));
    EXPECT_TRUE(sqlite.contains(QStringLiteral(
        "-- SQLite cannot change type, nullability or default of \"total\"; recreate the table instead")));
    EXPECT_TRUE(sqlite.contains(QStringLiteral("ALTER TABLE \"orders\" RENAME COLUMN \"a\" TO \"total\"")));
    EXPECT_TRUE(sqlite.contains(QStringLiteral("-- SQLite cannot add foreign key on total; recreate the table instead")));
    EXPECT_EQ(sqlite.last(), QStringLiteral("ALTER TABLE \"orders\" RENAME TO \"sales\""));
}

TEST(TableDesign, PostgresDefaultAndNullabilityStatements)
{
    TableDesign design = loadedOrders();
    named(design, QStringLiteral("a")).defaultValue.clear();
    named(design, QStringLiteral("id")).nullable = true;
    named(design, QStringLiteral("b")).defaultValue = QStringLiteral("'x'");
    named(design, QStringLiteral("id")).primaryKey = false; // never a statement
    const QString t = QStringLiteral("ALTER TABLE \"public\".\"orders\" ALTER COLUMN ");
    EXPECT_EQ(design.alterSQL(pg), (QStringList{t + "\"id\" DROP NOT NULL", t + "\"a\" DROP DEFAULT",
                                                t + "\"b\" SET DEFAULT 'x'"}));
}

TEST(TableDesign, ColumnsAddedAndRemovedInTheDesignerOnly)
{
    TableDesign design = loadedOrders();
    design.columns.append(column(QString(), QStringLiteral("int"))); // nameless: in no statement
    EXPECT_TRUE(design.alterSQL(pg).isEmpty());
    DesignIndex index{QUuid::createUuid(), QString(), QStringLiteral(" ,, "), false, false};
    design.indexes.append(index);
    EXPECT_TRUE(design.alterSQL(pg).isEmpty()) << "an index without columns is left out";
}
