// Scenarios of the ER diagram and the table designer.
//   library   a SQLite lending library whose tables link by foreign keys, selected
#include "Fixture.h"

#include "platform/AppPaths.h"
#include "support/SqlEngines.h"

namespace marlox::screenshots {

namespace {

// Builds a small lending library in a SQLite file and selects it beside the usual saved
// connections. Loans point to copies and members, copies to books and branches, books to authors,
// and members to a home branch, so the foreign keys form chains several tables long. The script
// uses plain CREATE TABLE and therefore expects a file that does not hold these tables yet.
QString libraryFile()
{
    const QString path = AppPaths::dataFolder() + QStringLiteral("/library.sqlite");
    const std::unique_ptr<test::SqlEngine> engine = test::openSqliteEngine(path);
    // Parents are filled before the rows that refer to them. Loan 1 is copy 2, which is book 2
    // "Salt and Iron" at branch 1, lent to member 1; its returned_on is NULL, so it is still out.
    // Member 2 has no email, which the UNIQUE column allows.
    engine->run(QStringLiteral(
        "CREATE TABLE branches (id INTEGER PRIMARY KEY, name TEXT NOT NULL, city TEXT);"
        "CREATE TABLE authors (id INTEGER PRIMARY KEY, name TEXT NOT NULL, born INTEGER);"
        "CREATE TABLE books (id INTEGER PRIMARY KEY, title TEXT NOT NULL, author_id INTEGER NOT NULL REFERENCES authors(id),"
        " published INTEGER, language TEXT DEFAULT 'en');"
        "CREATE TABLE members (id INTEGER PRIMARY KEY, name TEXT NOT NULL, email TEXT UNIQUE,"
        " joined TEXT DEFAULT CURRENT_DATE, home_branch_id INTEGER REFERENCES branches(id));"
        "CREATE TABLE copies (id INTEGER PRIMARY KEY, book_id INTEGER NOT NULL REFERENCES books(id),"
        " branch_id INTEGER NOT NULL REFERENCES branches(id), shelf TEXT);"
        "CREATE TABLE loans (id INTEGER PRIMARY KEY, copy_id INTEGER NOT NULL REFERENCES copies(id),"
        " member_id INTEGER NOT NULL REFERENCES members(id), lent_on TEXT NOT NULL, due_on TEXT NOT NULL, returned_on TEXT);"
        "CREATE INDEX loans_member ON loans(member_id);"
        "INSERT INTO branches VALUES (1, 'Central', 'Porto'), (2, 'Riverside', 'Gaia');"
        "INSERT INTO authors VALUES (1, 'Ada Lindqvist', 1961), (2, 'Tomás Ferreira', 1974), (3, 'Mei Tanaka', 1988);"
        "INSERT INTO books VALUES (1, 'The Quiet Harbour', 1, 2011, 'en'), (2, 'Salt and Iron', 2, 2016, 'pt'),"
        " (3, 'Paper Lanterns', 3, 2020, 'en');"
        "INSERT INTO members VALUES (1, 'Brook Chen', 'brook@example.com', '2023-02-01', 1),"
        " (2, 'Cai Duarte', NULL, '2024-06-12', 2);"
        "INSERT INTO copies VALUES (1, 1, 1, 'A-12'), (2, 2, 1, 'B-03'), (3, 2, 2, 'C-40'), (4, 3, 2, 'C-41');"
        "INSERT INTO loans VALUES (1, 2, 1, '2026-11-20', '2026-12-11', NULL), (2, 4, 2, '2026-12-01', '2026-12-22', NULL);"));
    return path;
}

const Scenario library("library", [](Fixture &f) {
    f.savedConnections();
    // The file is built while the arguments are evaluated, so it is complete before a connection
    // to it is saved and selected.
    f.select(f.sqlite(QStringLiteral("Library (SQLite)"), libraryFile(), EnvironmentColor::blue));
    return 0;
});

} // namespace

} // namespace marlox::screenshots
