// Scenarios of the export and CSV import sheets, over the bookshop file.
//   data-export   the bookshop file with a large table, events (2,000,000 rows), open in
//                 a table tab, so that an export of it runs long enough to be seen
//   data-import   the bookshop file with a table tab on books and, in the home folder,
//                 CSV files to import: new_books.csv (a few rows), many_books.csv
//                 (1,000,000 rows, so that its import is still running when pictured)
//                 and clashing_books.csv (ids books already holds)
#include "Fixture.h"

#include "session/Session.h"
#include "support/SqlEngines.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace marlox::screenshots {

namespace {

bool writeHomeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(QDir::home().filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int openTable(Fixture &f, const QString &table)
{
    f.savedConnections();
    const QUuid id = f.sqlite(QStringLiteral("Bookshop (SQLite)"), f.bookshopFile());
    f.select(id);
    Session *session = f.app.session(id);
    session->openTable(TableRef{std::nullopt, table, false});
    session->persistWorkspace();
    return 0;
}

const Scenario dataExport("data-export", [](Fixture &f) {
    const std::unique_ptr<test::SqlEngine> engine = test::openSqliteEngine(f.bookshopFile());
    engine->run(QStringLiteral("CREATE TABLE events (id INTEGER PRIMARY KEY, kind TEXT, at TEXT, detail TEXT)"));
    const test::SqlOutcome made = engine->run(QStringLiteral(
        "WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < 2000000) "
        "INSERT INTO events SELECT g, CASE g % 3 WHEN 0 THEN 'sale' WHEN 1 THEN 'refund' ELSE 'visit' END, "
        "datetime(1700000000 + g * 37, 'unixepoch'), 'event number ' || g FROM s"));
    if (!made.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(made.error));
        return 1;
    }
    return openTable(f, QStringLiteral("events"));
});

const Scenario dataImport("data-import", [](Fixture &f) {
    QByteArray many = "Title,Author ID,Price,Published\n";
    for (int i = 1; i <= 1000000; ++i)
        many += "Reprint " + QByteArray::number(i) + ',' + QByteArray::number(i % 5 + 1) + ','
            + QByteArray::number(5 + i % 20) + ".50,2024-" + QByteArray::number(i % 12 + 101).right(2) + "-01\n";
    const bool written =
        writeHomeFile(QStringLiteral("new_books.csv"),
                      "Title,Author ID,Price,Published,In Stock\n"
                      "Winter Tide,2,18.50,2024-01-15,yes\n"
                      "\"Small Hours, Again\",3,12.00,2024-03-02,no\n"
                      "The Lamp Room,5,21.75,2024-06-30,yes\n")
        && writeHomeFile(QStringLiteral("many_books.csv"), many)
        && writeHomeFile(QStringLiteral("clashing_books.csv"), "Id,Title,Price\n40,Fresh Title,9.50\n3,Second Copy,11.00\n");
    if (!written) {
        std::fprintf(stderr, "could not write the CSV files\n");
        return 1;
    }
    return openTable(f, QStringLiteral("books"));
});

} // namespace

} // namespace marlox::screenshots
