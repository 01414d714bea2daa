#include "session/TablePageQuery.h"

#include <gtest/gtest.h>

using namespace marlox;

namespace {

ColumnInfo column(const char *name, const char *type)
{
    return ColumnInfo{QString::fromUtf8(name), QString::fromUtf8(type)};
}

// A table "t" of schema "s" with two ordinary columns.
const TableRef kTable{QStringLiteral("s"), QStringLiteral("t"), false};
const QList<ColumnInfo> kColumns{column("id", "integer"), column("name", "text")};

// One read planned from what the server said about the table, and the text of one of its
// pages: the first (no `after`) or a later one.
struct PageCase {
    const char *label;
    SQLDialect dialect;
    TableReadRequest request;
    QList<ColumnInfo> columns;
    RowIdentifier identifier;
    qint64 offset;
    QList<std::optional<QString>> after;
    TablePaging paging;
    const char *sql; // a streamed read's one statement, or the page's
    bool mayHoldConnection = true;
};

class TablePageQueryCases : public ::testing::TestWithParam<PageCase> {};

} // namespace

TEST_P(TablePageQueryCases, PlansThePagingAndWritesThePage)
{
    const PageCase &c = GetParam();
    const TablePageQuery query = TablePageQuery::plan(c.dialect, c.request, c.columns, c.identifier, c.mayHoldConnection);
    EXPECT_EQ(query.paging, c.paging);
    const QString sql = query.paging == TablePaging::streamed ? query.streamSQL() : query.sql(5000, c.offset, c.after);
    EXPECT_EQ(sql, QString::fromUtf8(c.sql));
}

INSTANTIATE_TEST_SUITE_P(
    Reads, TablePageQueryCases,
    testing::Values(
        // Without a sort, a table with a key is paged by it; the helper columns follow
        // the requested ones.
        PageCase{"PostgresFirstPageByPhysicalAddress", SQLDialect::postgres, {kTable, {}, {}, {}}, kColumns,
                 RowIdentifier::physicalAddress(), 0, {}, TablePaging::byKey,
                 R"(SELECT "id", "name", ctid FROM "s"."t" ORDER BY ctid ASC LIMIT 5000)"},
        PageCase{"PostgresNextPageComparesAsTid", SQLDialect::postgres, {kTable, {}, {}, {}}, kColumns,
                 RowIdentifier::physicalAddress(), 5000, {QStringLiteral("(12,3)")}, TablePaging::byKey,
                 R"(SELECT "id", "name", ctid FROM "s"."t" WHERE ctid > '(12,3)'::tid ORDER BY ctid ASC LIMIT 5000)"},
        PageCase{"CompositeKeyComparesAsARow", SQLDialect::postgres,
                 {kTable, {QStringLiteral("name")}, QStringLiteral("id <> 3"), {}}, kColumns,
                 RowIdentifier::primaryKeyColumns({QStringLiteral("id"), QStringLiteral("name")}), 5000,
                 {QStringLiteral("7"), QStringLiteral("it's")}, TablePaging::byKey,
                 R"(SELECT "name", "id", "name" FROM "s"."t" WHERE (id <> 3) AND ("id", "name") > ('7', 'it''s') ORDER BY "id" ASC, "name" ASC LIMIT 5000)"},
        // Any SQLite value may be a BLOB: each column's BLOBs come again in hexadecimal.
        PageCase{"SQLiteRowidIsComparedAsANumberAndBlobsComeInHex", SQLDialect::sqlite, {kTable, {}, {}, {}},
                 kColumns, RowIdentifier::sqliteRowid(), 5000, {QStringLiteral("5000")}, TablePaging::byKey,
                 R"(SELECT "id", "name", rowid, CASE typeof("id") WHEN 'blob' THEN hex("id") WHEN 'integer' THEN 'i' WHEN 'real' THEN 'r' END, CASE typeof("name") WHEN 'blob' THEN hex("name") WHEN 'integer' THEN 'i' WHEN 'real' THEN 'r' END FROM "s"."t" WHERE rowid > 5000 ORDER BY rowid ASC LIMIT 5000)"},
        // MySQL's binary columns come again in base64.
        PageCase{"MySQLBinaryColumnsComeInBase64", SQLDialect::mysql, {kTable, {}, {}, {}},
                 {column("id", "int"), column("b", "varbinary(200)")}, RowIdentifier::primaryKeyColumns({QStringLiteral("id")}),
                 0, {}, TablePaging::byKey, "SELECT `id`, `b`, `id`, TO_BASE64(`b`) FROM `s`.`t` ORDER BY `id` ASC LIMIT 5000"},
        // MySQL reads the user's sort in one statement; the key completes the order unless
        // it is sorted on already.
        PageCase{"MySQLSortIsOneStatementCompletedByTheKey", SQLDialect::mysql,
                 {kTable, {QStringLiteral("id"), QStringLiteral("name")}, {}, {SortTerm{QStringLiteral("name"), false}}},
                 kColumns, RowIdentifier::primaryKeyColumns({QStringLiteral("id")}), 0, {}, TablePaging::streamed,
                 "SELECT `id`, `name`, `id` FROM `s`.`t` ORDER BY `name` DESC, `id` ASC"},
        PageCase{"ASortOnTheKeyIsNotRepeated", SQLDialect::mysql,
                 {kTable, {QStringLiteral("name")}, {}, {SortTerm{QStringLiteral("id"), false}}}, kColumns,
                 RowIdentifier::primaryKeyColumns({QStringLiteral("id")}), 0, {}, TablePaging::streamed,
                 "SELECT `name`, `id` FROM `s`.`t` ORDER BY `id` DESC"},
        // A MySQL table without a key is one statement with no order to sort by at all.
        PageCase{"MySQLWithoutAKeyIsOneUnsortedStatement", SQLDialect::mysql, {kTable, {}, QStringLiteral("id > 2"), {}},
                 kColumns, RowIdentifier::unaddressable(), 0, {}, TablePaging::streamed,
                 "SELECT `id`, `name` FROM `s`.`t` WHERE (id > 2)"},
        // A read that may not hold its connection (a copy within it) pages by offset,
        // ordered by every column.
        PageCase{"MySQLReadThatMayNotHoldItsConnectionPagesByOffset", SQLDialect::mysql, {kTable, {}, {}, {}},
                 kColumns, RowIdentifier::unaddressable(), 10000, {}, TablePaging::byOffset,
                 "SELECT `id`, `name` FROM `s`.`t` ORDER BY `id` ASC, `name` ASC LIMIT 5000 OFFSET 10000", false},
        // A binary key reads back only as a placeholder: it orders, but cannot be compared with.
        PageCase{"ABinaryKeyPagesByOffset", SQLDialect::postgres, {kTable, {}, {}, {}},
                 {column("k", "bytea"), column("v", "text")}, RowIdentifier::primaryKeyColumns({QStringLiteral("k")}),
                 5000, {}, TablePaging::byOffset,
                 R"(SELECT "k", "v", "k" FROM "s"."t" ORDER BY "k" ASC LIMIT 5000 OFFSET 5000)"},
        // Without a row identifier every orderable column makes the order total.
        PageCase{"NoIdentifierOrdersByEveryOrderableColumn", SQLDialect::postgres, {kTable, {}, {}, {}},
                 {column("doc", "json"), column("at", "point"), column("n", "integer"), column("t", "text")},
                 RowIdentifier::unaddressable(), 5000, {}, TablePaging::byOffset,
                 R"(SELECT "doc", "at", "n", "t" FROM "s"."t" ORDER BY "n" ASC, "t" ASC LIMIT 5000 OFFSET 5000)"},
        // Every document's _id completes the sort; the filter document stays as typed.
        PageCase{"MongoSortIsCompletedByTheId", SQLDialect::mongo,
                 {kTable, {}, QStringLiteral(R"({"n": {"$gt": 1}})"), {SortTerm{QStringLiteral("n"), true}}}, {},
                 RowIdentifier::unaddressable(), 5000, {}, TablePaging::byOffset,
                 R"(db.getSiblingDB("s").getCollection("t").find({"n": {"$gt": 1}}).sort({"n": 1, "_id": 1}).skip(5000).limit(5000))"}),
    [](const testing::TestParamInfo<PageCase> &info) { return std::string(info.param.label); });

TEST(TablePageQuery, SQLiteKeysAreComparedWithTheLiteralsOfTheirStoredValues)
{
    const TablePageQuery query = TablePageQuery::plan(SQLDialect::sqlite, {kTable, {}, {}, {}},
                                                      {column("k", ""), column("b", "BLOB")},
                                                      RowIdentifier::primaryKeyColumns({QStringLiteral("k"), QStringLiteral("b")}));
    EXPECT_EQ(query.paging, TablePaging::byKey);
    const QString next = query.sql(5000, 5000, {QStringLiteral("5000"), QStringLiteral("X'00FF'")});
    EXPECT_TRUE(next.contains(QStringLiteral(R"(WHERE ("k", "b") > (5000, X'00FF') ORDER BY "k" ASC, "b" ASC LIMIT 5000)")))
        << next.toStdString();
    EXPECT_TRUE(next.contains(QStringLiteral(R"(ELSE quote("b") END)"))) << next.toStdString();
}

TEST(TablePageQuery, AReadIsHeldAgainstACountOnlyWhileTheDatabaseStayedTheSame)
{
    const TablePageQuery sqlite = TablePageQuery::plan(SQLDialect::sqlite, {kTable, {}, QStringLiteral("id > 2"), {}},
                                                       kColumns, RowIdentifier::sqliteRowid());
    EXPECT_EQ(sqlite.countCheckSQL(),
              QStringLiteral(R"(SELECT count(*), (SELECT data_version FROM "s".pragma_data_version), total_changes() FROM "s"."t" WHERE (id > 2))"));
    EXPECT_EQ(TablePageQuery::plan(SQLDialect::postgres, {kTable, {}, {}, {}}, kColumns, RowIdentifier::physicalAddress())
                  .countCheckSQL(),
              std::nullopt);

    struct Case {
        const char *label;
        TableCount before;
        TableCount after;
        qint64 rowsRead;
        bool fails;
    };
    const Case cases[] = {
        {"complete", {12000, "1/0"}, {12000, "1/0"}, 12000, false},
        {"fewer", {12000, "1/0"}, {12000, "1/0"}, 5000, true},
        {"more", {12000, "1/0"}, {12000, "1/0"}, 12001, true},
        {"another connection committed", {12000, "1/0"}, {12000, "2/0"}, 5000, false},
        {"this connection changed rows", {12000, "1/0"}, {11999, "1/1"}, 12000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<DatabaseError> error = sqlite.countMismatch(c.before, c.after, c.rowsRead);
        ASSERT_EQ(error.has_value(), c.fails);
        if (error) {
            EXPECT_EQ(error->message, QStringLiteral(R"(Reading "s"."t" gave %1 rows, but the table holds 12000 that match; )"
                                                     "the read is incomplete and was stopped.")
                                          .arg(c.rowsRead));
        }
    }
}
