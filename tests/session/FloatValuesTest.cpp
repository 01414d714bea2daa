// A MariaDB FLOAT leaves as the float the engine holds: the server's own text of it has six
// significant digits (16777216 reads 16777200), so the table pages, the exports and the
// edits of a table read and compare each FLOAT as that float.
#include "session/ExportRun.h"
#include "session/TableRowReader.h"
#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// 16777216 and 0.1 lose digits in the server's text; the largest float and the smallest
// one (-1.5e-45 is stored as -1.4e-45) sit at the ends of the range; FLOAT(7,3) shows its
// three places in the server's text.
const QString kFloats = QStringLiteral(
    "CREATE TABLE fl (id INT PRIMARY KEY, f FLOAT, g FLOAT(7,3));"
    "INSERT INTO fl VALUES (1, 16777216, 1.123), (2, 0.1, 2), (3, 3.4028234663852886e38, NULL), (4, -1.5e-45, -0.5),"
    " (5, NULL, NULL)");

const QList<Cell> kShownF{QStringLiteral("16777216"), QStringLiteral("0.1"), QStringLiteral("3.4028234663852886e+38"),
                          QStringLiteral("-1e-45"), std::nullopt};
const QList<Cell> kShownG{QStringLiteral("1.123"), QStringLiteral("2"), std::nullopt, QStringLiteral("-0.5"),
                          std::nullopt};

QList<Cell> columnOf(const ResultRows &rows, qsizetype column)
{
    QList<Cell> cells;
    for (qsizetype row = 0; row < rows.size(); ++row)
        cells.append(rows.value(row, column));
    return cells;
}

std::string messageOf(const TabModel &tab)
{
    return tab.error() ? tab.error()->message.toStdString() : std::string();
}

QByteArray exported(const ConnectedTabs &tabs, const QString &table, Exporters::Format format)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out"));
    auto tab = tabs.tableTab(table);
    ExportRun run(tab.get(), format, std::nullopt);
    runTask(run.exportTo(path));
    EXPECT_EQ(run.done(), path) << run.error().value_or(QString()).toStdString();
    return contents(path);
}

Filter filterOn(const QString &column, FilterOp op, const QString &value)
{
    Filter filter;
    filter.column = column;
    filter.op = op;
    filter.value = value;
    return filter;
}

} // namespace

// The grid shows each float as the shortest text that reads back as it.
TEST(MariaDBFloat, TablePagesShowTheStoredFloat)
{
    auto tabs = ConnectedTabs::mariadbOwnDatabase(kFloats);
    MARLOX_REQUIRE_ENGINE(tabs, Engine::mariadb);
    auto tab = tabs->tableTab(QStringLiteral("fl"));
    runTask(tab->loadPage(true));
    ASSERT_TRUE(tab->result()) << messageOf(*tab);
    EXPECT_EQ(columnOf(tab->result()->rows, 1), kShownF);
    EXPECT_EQ(columnOf(tab->result()->rows, 2), kShownG);
    EXPECT_EQ(tab->result()->columns.value(1).typeName, QStringLiteral("float"));
}

// A filter on a FLOAT column compares with the float its value becomes, as the column
// stored it: 0.1 finds the row that holds 0.1, whose double is not 0.1.
TEST(MariaDBFloat, FiltersCompareAsTheFloat)
{
    auto tabs = ConnectedTabs::mariadbOwnDatabase(kFloats);
    MARLOX_REQUIRE_ENGINE(tabs, Engine::mariadb);
    struct Case {
        Filter filter;
        QList<Cell> ids;
    };
    const QList<Case> cases{
        {filterOn(QStringLiteral("f"), FilterOp::eq, QStringLiteral("0.1")), {QStringLiteral("2")}},
        {filterOn(QStringLiteral("f"), FilterOp::eq, QStringLiteral("16777216")), {QStringLiteral("1")}},
        {filterOn(QStringLiteral("f"), FilterOp::neq, QStringLiteral("0.1")),
         {QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4")}},
        {filterOn(QStringLiteral("f"), FilterOp::lte, QStringLiteral("0.1")), {QStringLiteral("2"), QStringLiteral("4")}},
        {filterOn(QStringLiteral("f"), FilterOp::gt, QStringLiteral("0.1")), {QStringLiteral("1"), QStringLiteral("3")}},
        {filterOn(QStringLiteral("f"), FilterOp::inList, QStringLiteral("0.1, 3.4028234663852886e+38")),
         {QStringLiteral("2"), QStringLiteral("3")}},
        {filterOn(QStringLiteral("g"), FilterOp::eq, QStringLiteral("1.123")), {QStringLiteral("1")}},
        // Not a number: compared as the engine compares the text.
        {filterOn(QStringLiteral("f"), FilterOp::eq, QStringLiteral("abc")), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.filter.column + u' ' + toString(c.filter.op) + u' ' + c.filter.value).toStdString());
        auto tab = tabs->tableTab(QStringLiteral("fl"));
        TabState state = tab->state();
        FilterGroup group;
        group.filters = {c.filter};
        state.filterGroups = {group};
        tab->setState(state);
        runTask(tab->loadPage(true));
        ASSERT_TRUE(tab->result()) << messageOf(*tab);
        EXPECT_EQ(columnOf(tab->result()->rows, 0), c.ids);
    }
}

// An edit of a row keyed by a FLOAT finds that row: the key compares as the float.
TEST(MariaDBFloat, ARowKeyedByAFloatIsEdited)
{
    auto tabs = ConnectedTabs::mariadbOwnDatabase(QStringLiteral(
        "CREATE TABLE fk (f FLOAT PRIMARY KEY, v INT); INSERT INTO fk VALUES (0.1, 1), (16777216, 2), (0.2, 3)"));
    MARLOX_REQUIRE_ENGINE(tabs, Engine::mariadb);
    auto tab = tabs->tableTab(QStringLiteral("fk"));
    runTask(tab->loadPage(true));
    ASSERT_TRUE(tab->result()) << messageOf(*tab);
    const ResultRows &rows = tab->result()->rows;
    ASSERT_EQ(columnOf(rows, 0), (QList<Cell>{QStringLiteral("0.1"), QStringLiteral("0.2"), QStringLiteral("16777216")}));
    const ColumnMeta v = tab->result()->columns.value(1);
    tab->edit(rows.at(0), v, QStringLiteral("10"));
    tab->edit(rows.at(2), v, QStringLiteral("20"));
    const std::optional<DatabaseError> error = runTask(tab->apply(false));
    ASSERT_FALSE(error) << error->message.toStdString();
    EXPECT_EQ(tabs->exec(QStringLiteral("SELECT v FROM fk ORDER BY f")).first().rows,
              (ResultRows{{0, {QStringLiteral("10")}}, {1, {QStringLiteral("3")}}, {2, {QStringLiteral("20")}}}));
}

// The JSON file holds each float's number; the SQL INSERT file loads back into the same
// FLOAT columns as the same floats.
TEST(MariaDBFloat, ExportsWriteTheStoredFloat)
{
    auto tabs = ConnectedTabs::mariadbOwnDatabase(kFloats);
    MARLOX_REQUIRE_ENGINE(tabs, Engine::mariadb);
    QJsonParseError parsed;
    const QByteArray json = exported(*tabs, QStringLiteral("fl"), Exporters::Format::json);
    const QJsonArray rows = QJsonDocument::fromJson(json, &parsed).array();
    ASSERT_EQ(parsed.error, QJsonParseError::NoError) << json.toStdString();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(json.contains("{\"f\":16777216,")) << json.toStdString();
    EXPECT_TRUE(json.contains("{\"f\":0.1,")) << json.toStdString();
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("g")), QJsonValue(1.123));
    EXPECT_EQ(rows[4].toObject().value(QStringLiteral("f")), QJsonValue(QJsonValue::Null));

    const QByteArray file = exported(*tabs, QStringLiteral("fl"), Exporters::Format::insert);
    EXPECT_TRUE(file.contains("'16777216'")) << file.toStdString();
    tabs->exec(QStringLiteral("RENAME TABLE fl TO sent; CREATE TABLE fl LIKE sent"));
    for (const QueryResult &inserted : tabs->exec(QString::fromUtf8(file)))
        ASSERT_FALSE(inserted.error) << inserted.error->message.toStdString() << "\n" << file.toStdString();
    EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM sent JOIN fl USING (id) WHERE sent.f <=> fl.f AND sent.g <=> fl.g"))
                  .first()
                  .rows.value(0, 0),
              QStringLiteral("5"))
        << file.toStdString();
}

// A table keyed by a FLOAT is read page after page by its key: the next page starts after
// the float the last one ended on, so no row comes twice (the server's six digits of
// 500.1 lie below the float 500.1) and none is skipped.
TEST(MariaDBFloat, ATableKeyedByAFloatIsReadInPagesOnce)
{
    auto tabs = ConnectedTabs::mariadbOwnDatabase(
        QStringLiteral("CREATE TABLE fp (f FLOAT PRIMARY KEY); INSERT INTO fp SELECT (seq + 1) / 10 FROM seq_1_to_12000"));
    MARLOX_REQUIRE_ENGINE(tabs, Engine::mariadb);
    TableRowReader reader(*tabs->session, TableReadRequest{TableRef{tabs->schema, QStringLiteral("fp"), false}, {},
                                                           std::nullopt, {}});
    QList<Cell> read;
    while (!reader.atEnd()) {
        const QueryResult page = runTask(reader.nextPage());
        read.append(columnOf(page.rows, 0));
    }
    EXPECT_EQ(reader.paging(), TablePaging::byKey);
    ASSERT_EQ(read.size(), 12000);
    EXPECT_EQ(read.value(4999), QStringLiteral("500.1"));
    EXPECT_EQ(read.value(5000), QStringLiteral("500.2"));
    EXPECT_EQ(read.value(11999), QStringLiteral("1200.1"));
}
