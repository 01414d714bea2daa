// Scenarios of the result grid in a table tab, where cells can be edited in place, and
// of the transfer sheet, which copies a table of the bookshop file to another connection.
//   table TABLE   the bookshop file, selected, with a table tab on TABLE
//   transfer      the bookshop file, selected, beside the usual saved connections
#include "Fixture.h"

#include "session/Session.h"

#include <cstdio>

namespace marlox::screenshots {

namespace {

const Scenario table("table", [](Fixture &f) {
    if (f.args.size() != 1) {
        std::fprintf(stderr, "table TABLE\n");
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

} // namespace

} // namespace marlox::screenshots
