// Scenarios of the table tab, on the PostgreSQL test database and the MongoDB test server.
//   table SEGMENT [filter]  order lines (a composite key, a foreign key, a unique code)
//                           open on data | structure | indexes | ddl; "filter" applies a
//                           condition, which keeps the filter bar on screen
//   table-slow              a report view that takes seconds to read
//   table-mongo             a collection of events filtered by a JSON document
#include "Fixture.h"

#include "session/Session.h"
#include "session/TabModel.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"

#include <cstdio>

namespace marlox::screenshots {

namespace {

// Made afresh for each entry, so that an entry that applies edits leaves nothing behind;
// without the sidebar's "shop" schema, so the tree lists these tables alone whichever
// entries ran before on the same server.
bool orderLines()
{
    const std::unique_ptr<test::SqlEngine> pg = test::openPostgresEngine();
    if (!pg)
        return false;
    const test::SqlOutcome outcome = pg->run(QStringLiteral(
        "DROP SCHEMA IF EXISTS shop CASCADE;"
        "DROP SCHEMA IF EXISTS sales CASCADE;"
        "CREATE SCHEMA sales;"
        "CREATE TABLE sales.products (id integer PRIMARY KEY, name text NOT NULL);"
        "INSERT INTO sales.products VALUES (1, 'Desk lamp'), (2, 'Notebook'), (3, 'Fountain pen'),"
        " (4, 'Ink, blue'), (5, 'Paper tray');"
        "CREATE TABLE sales.order_lines (order_id integer NOT NULL, line integer NOT NULL,"
        " product_id integer REFERENCES sales.products (id), sku text UNIQUE, quantity integer NOT NULL DEFAULT 1,"
        " price numeric(8,2), note text, PRIMARY KEY (order_id, line));"
        "CREATE INDEX order_lines_product ON sales.order_lines (product_id);"
        "INSERT INTO sales.order_lines"
        " SELECT 1000 + (n - 1) / 3, 1 + (n - 1) % 3, 1 + n % 5, 'SKU-' || lpad(n::text, 4, '0'), 1 + n % 4,"
        " round((4.5 + (n * 7) % 40)::numeric, 2), CASE WHEN n % 6 = 0 THEN 'gift wrap' END"
        " FROM generate_series(1, 180) AS n;"
        "CREATE VIEW sales.slow_report AS SELECT n AS week, 12 * n AS orders"
        " FROM generate_series(1, 40) AS n, pg_sleep(4);"
        "ANALYZE sales.order_lines;"));
    if (!outcome.error.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(outcome.error));
    return outcome.error.isEmpty();
}

// Opens the table in a tab of the selected PostgreSQL connection, as the tab was left.
int openTab(Fixture &f, const TableRef &table, const std::function<void(TabState &)> &shape)
{
    f.savedConnections();
    const QUuid id = f.postgres(QStringLiteral("Sales (staging)"), EnvironmentColor::yellow);
    f.select(id);
    Session *session = f.app.session(id);
    TabModel *tab = session->openTable(table);
    TabState state = tab->state();
    state.pageSize = 50;
    shape(state);
    tab->setState(state);
    session->persistWorkspace();
    return 0;
}

const Scenario orderLinesTab("table", [](Fixture &f) {
    const QString segment = f.args.value(0, QStringLiteral("data"));
    const bool filtered = f.args.contains(QStringLiteral("filter"));
    if (!orderLines())
        return 1;
    return openTab(f, TableRef{QStringLiteral("sales"), QStringLiteral("order_lines"), false}, [&](TabState &state) {
        state.segment = segment;
        if (filtered) {
            Filter condition;
            condition.column = QStringLiteral("quantity");
            condition.op = FilterOp::gte;
            condition.value = QStringLiteral("3");
            state.addFilter(condition);
        }
    });
});

const Scenario slowReport("table-slow", [](Fixture &f) {
    if (!orderLines())
        return 1;
    return openTab(f, TableRef{QStringLiteral("sales"), QStringLiteral("slow_report"), true}, [](TabState &) {});
});

const Scenario mongoEvents("table-mongo", [](Fixture &f) {
    f.savedConnections();
    const QUuid id = f.mongo(QStringLiteral("Events (staging)"), EnvironmentColor::teal);
    ConnectionConfig config = f.config(id);
    config.database = QStringLiteral("tour");
    f.add(config);
    f.select(id);
    Session *session = f.app.session(id);
    test::runTask(session->connect());
    if (!session->connection()) {
        std::fprintf(stderr, "the MongoDB test server is not reachable\n");
        return 1;
    }
    QString documents;
    const QStringList kinds{QStringLiteral("signup"), QStringLiteral("login"), QStringLiteral("purchase"),
                            QStringLiteral("logout")};
    for (int i = 1; i <= 40; ++i)
        documents += QStringLiteral("{\"kind\": \"%1\", \"user\": \"user%2\", \"amount\": %3},")
                         .arg(kinds.at(i % kinds.size()))
                         .arg(i % 7)
                         .arg(i % kinds.size() == 2 ? QString::number(5 + i * 3 % 50) : QStringLiteral("null"));
    documents.chop(1);
    const TableRef events{QStringLiteral("tour"), QStringLiteral("events"), false};
    const QString collection = SQLDialect::mongoCollection(events);
    test::runTask(session->run(collection + QStringLiteral(".drop()"), std::nullopt, nullptr, false));
    test::runTask(session->run(collection + QStringLiteral(".insertMany([") + documents + QStringLiteral("])"),
                               std::nullopt, nullptr, false));
    session->disconnect();
    TabModel *tab = session->openTable(events);
    TabState state = tab->state();
    state.pageSize = 50;
    state.rawWhere = QStringLiteral("{\"kind\": \"purchase\", \"amount\": {\"$gte\": 20}}");
    tab->setState(state);
    session->persistWorkspace();
    return 0;
});

} // namespace

} // namespace marlox::screenshots
