// Scenarios of the result grid in a table tab, where cells can be edited in place, and
// of the transfer sheet, which copies a table of the bookshop file to another connection.
//   bookshop-table TABLE  the bookshop file, selected, with a table tab on TABLE
//   transfer      the bookshop file, selected, beside the usual saved connections
//   transfer-large  the same with a table of a million rows
#include "Fixture.h"

#include "session/Session.h"
#include "support/SqlEngines.h"

#include <cstdio>

namespace marlox::screenshots {

namespace {

const Scenario bookshopTable("bookshop-table", [](Fixture &f) {
    if (f.args.size() != 1) {
        std::fprintf(stderr, "bookshop-table TABLE\n");
        return 2;
    }
    f.savedConnections();
    const QUuid id = f.sqlite(QStringLiteral("Bookshop (SQLite)"), f.bookshopFile());
    f.select(id);
    Session *session = f.app.session(id);
    session->openTable(TableRef{std::nullopt, f.args.first(), false});
    session->persistWorkspace();
    return 0;
});

const Scenario transfer("transfer", [](Fixture &f) {
    f.savedConnections();
    f.select(f.sqlite(QStringLiteral("Bookshop (SQLite)"), f.bookshopFile()));
    return 0;
});

// The bookshop with a table of a million page views, long enough to copy that the sheet
// can be seen at work.
const Scenario transferLarge("transfer-large", [](Fixture &f) {
    f.savedConnections();
    const QString file = f.bookshopFile();
    test::openSqliteEngine(file)->run(QStringLiteral(
        "CREATE TABLE page_views (id INTEGER PRIMARY KEY, book_id INTEGER, viewed_at TEXT, referrer TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)"
        " INSERT INTO page_views SELECT i, i % 36 + 1, datetime(1700000000 + i * 37, 'unixepoch'),"
        " 'https://example.org/' || (i % 97) FROM n;"));
    f.select(f.sqlite(QStringLiteral("Bookshop (SQLite)"), file));
    return 0;
});

} // namespace

} // namespace marlox::screenshots
