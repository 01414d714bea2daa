/*
 * Opens one table in two tabs of the same session, changes a row in the first, applies it and
 * expects both tabs to show the new value without an error. The single test runs once per entry of
 * engines(), which pairs a name with a function that creates the table and connects. That function
 * may return null, which MARLOX_REQUIRE_SERVICE handles before anything is used.
 */
#include "session/TabTestSupport.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <functional>

using namespace marlox;
using namespace marlox::test;

namespace {

// One engine with a table (or collection) "t" whose rows hold 'one' and 'two' in column v.
struct EngineCase {
    // Also becomes the suffix of the test's name, where GoogleTest accepts letters, digits and
    // underscores but no spaces or hyphens.
    const char *name;
    // A function rather than an open connection, because engines() is evaluated when the tests are
    // registered, even for tests that are then filtered out.
    std::function<std::unique_ptr<ConnectedTabs>()> open;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the object's
// raw bytes.
void PrintTo(const EngineCase &engine, std::ostream *out)
{
    *out << engine.name;
}

QList<EngineCase> engines()
{
    const QString table = QStringLiteral("CREATE TABLE @t (id INTEGER PRIMARY KEY, v TEXT);"
                                         "INSERT INTO @t VALUES (1, 'one'), (2, 'two')");
    const auto qualified = [table] { return QString(table).replace(QStringLiteral("@t"), QStringLiteral("@.t")); };
    // SQLite drops the marker, so @t becomes t. PostgreSQL and MariaDB get @.t, leaving the @ in
    // place for ConnectedTabs.
    return {
        {"SQLite", [table] { return ConnectedTabs::sqlite(QString(table).remove(u'@')); }},
        {"PostgreSQL", [qualified] { return ConnectedTabs::postgres(qualified()); }},
        {"MariaDB", [qualified] { return ConnectedTabs::mariadbOwnDatabase(qualified()); }},
        {"MongoDB",
         [] {
             std::unique_ptr<ConnectedTabs> tabs = ConnectedTabs::mongo();
             if (tabs)
                 tabs->exec(QStringLiteral("db.getSiblingDB(\"%1\").getCollection(\"t\").insertMany("
                                           "[{\"v\": \"one\"}, {\"v\": \"two\"}])")
                                .arg(*tabs->schema));
             return tabs;
         }},
    };
}

// Gives nullopt both when the tab has no result and when the result lacks the column.
std::optional<ColumnMeta> column(const TabModel &tab, const QString &name)
{
    if (!tab.result())
        return std::nullopt;
    for (const ColumnMeta &column : tab.result()->columns) {
        if (column.name == name)
            return column;
    }
    return std::nullopt;
}

// The values `tab` shows in column v, in page order.
QStringList shownValues(const TabModel &tab)
{
    QStringList values;
    const std::optional<ColumnMeta> v = column(tab, QStringLiteral("v"));
    for (qsizetype row = 0; v && row < tab.result()->rows.size(); ++row)
        values.append(tab.result()->rows.at(row).values.value(v->index).value_or(QStringLiteral("NULL")));
    // Sorting makes the comparison independent of row order, which an UPDATE can change in
    // PostgreSQL when the query has no ORDER BY.
    values.sort();
    return values;
}

class ApplyRefresh : public ::testing::TestWithParam<EngineCase> {};

// A plain apply frees the connection before the table tabs reload, so that a second tab
// on the same table reads the applied rows instead of being turned away.
TEST_P(ApplyRefresh, AnotherTableTabShowsTheAppliedRowsWithoutAnError)
{
    const EngineCase &engine = GetParam();
    const std::unique_ptr<ConnectedTabs> tabs = engine.open();
    MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_PG / MARLOX_TEST_MYSQL / MARLOX_TEST_MONGO");
    Session &session = *tabs->session;
    const TableRef table{tabs->schema, QStringLiteral("t"), false};
    TabModel *editing = session.openTable(table);
    // The last argument asks for a second tab; the check below makes sure the first was not simply
    // returned again.
    TabModel *watching = session.openTable(table, std::nullopt, true);
    ASSERT_NE(editing, watching);
    // Both tabs load before the edit, so watching holds the old value and can show the new one
    // only by reloading.
    for (TabModel *tab : {editing, watching}) {
        runTask(tab->loadPage(true));
        ASSERT_TRUE(tab->result()) << (tab->error() ? tab->error()->message.toStdString() : std::string());
    }
    ASSERT_EQ(shownValues(*watching), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));

    const std::optional<ColumnMeta> v = column(*editing, QStringLiteral("v"));
    ASSERT_TRUE(v);
    const ResultRows &rows = editing->result()->rows;
    // Finds the row by its value, because the MongoDB documents get generated ids.
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (rows.at(row).values.value(v->index) == QStringLiteral("one"))
            editing->edit(rows.at(row), *v, QStringLiteral("applied"));
    }
    ASSERT_FALSE(editing->pending().isEmpty());

    const std::optional<DatabaseError> error = runTask(editing->apply(false));
    ASSERT_FALSE(error) << error->message.toStdString();
    // No wait is needed here: the task returned by apply covers the reload of the other tab too.
    EXPECT_FALSE(watching->error()) << watching->error()->message.toStdString();
    const QStringList applied{QStringLiteral("applied"), QStringLiteral("two")};
    EXPECT_EQ(shownValues(*watching), applied);
    EXPECT_EQ(shownValues(*editing), applied);
    EXPECT_FALSE(session.applyingTab());
}

INSTANTIATE_TEST_SUITE_P(Engines, ApplyRefresh, ::testing::ValuesIn(engines()),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
