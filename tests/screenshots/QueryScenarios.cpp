// Scenarios of the query tab: a connection whose selected tab holds a prepared text.
//   query ENGINE TEXT   ENGINE: sqlite (the bookshop file) or postgres; TEXT: a key below
//   pad                 the bookshop with its query pad open
#include "Fixture.h"

#include "session/Session.h"
#include "session/TabModel.h"

#include <cstdio>

namespace marlox::screenshots {

namespace {

// Prepares a store whose selected connection has a query tab holding a known SQL text, on the
// bookshop file or on PostgreSQL. The texts sit in one table under short keys: one scenario takes
// its key from the arguments, the other uses the books text and gives the query pad a second one.
// Both keep the same order: the saved connections, a connection of their own, its selection, then
// its session, whose workspace is persisted once the tabs are there.
const QHash<QString, QString> &texts()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Nothing checks that a text suits the engine: sleep, report and long-filter need
    // PostgreSQL's functions or casts, long-error SQLite's datetime('now'). In report, 20000
    // orders over 500 customers give 40 each, and the condition on total keeps those where n % 97
    // is at least 14, since 13 * 1.5 is 19.5 and 14 * 1.5 is 21.
    static const QHash<QString, QString> map = {
        {QStringLiteral("books"), QStringLiteral("-- Books with their authors\nSELECT b.title, a.name AS author, b.price, b.published\n"
                                                 "  FROM books b\n  JOIN authors a ON a.id = b.author_id\n ORDER BY b.published DESC;")},
        {QStringLiteral("sleep"), QStringLiteral("SELECT pg_sleep(60);")},
        {QStringLiteral("error"), QStringLiteral("SELECT title, price\n  FROM book\n WHERE price > 10;")},
        {QStringLiteral("long-error"),
         QStringLiteral("-- Restock the titles that sold out\nINSERT INTO restock (book_id, title, quantity, supplier, ordered_at)\n"
                        "SELECT b.id, b.title, 20, 'Northwind Books', datetime('now')\n  FROM books b\n"
                        "  JOIN authors a ON a.id = b.author_id\n WHERE b.id NOT IN (SELECT book_id FROM stock WHERE quantity > 0)\n"
                        "   AND a.name NOT LIKE '%Anonymous%' AND b.published > '1990-01-01'\n ORDER BY b.published DESC;")},
        {QStringLiteral("parameters"), QStringLiteral("SELECT title, price\n  FROM books\n WHERE author_id = :author\n   AND price < :limit;")},
        {QStringLiteral("delete"), QStringLiteral("DELETE FROM books;")},
        {QStringLiteral("script"), QStringLiteral("SELECT count(*) AS books FROM books;\nSELECT name FROM authors ORDER BY name;\n"
                                                  "SELECT * FROM missing_table;")},
        {QStringLiteral("update"), QStringLiteral("UPDATE books SET price = price WHERE author_id = 2;")},
        {QStringLiteral("chart"), QStringLiteral("SELECT a.name, count(*) AS books, avg(b.price) AS average_price\n"
                                                 "  FROM books b JOIN authors a ON a.id = b.author_id\n GROUP BY a.name;")},
        {QStringLiteral("all-books"), QStringLiteral("SELECT * FROM books ORDER BY id;")},
        {QStringLiteral("report"), QStringLiteral("-- The ten customers with the most revenue\n"
                                                  "SELECT c.id AS customer, count(*) AS orders, sum(o.total) AS revenue\n"
                                                  "  FROM generate_series(1, 500) AS c(id)\n"
                                                  "  JOIN (SELECT n AS id, n % 500 + 1 AS customer_id, (n % 97) * 1.5 AS total\n"
                                                  "          FROM generate_series(1, 20000) AS n) AS o ON o.customer_id = c.id\n"
                                                  " WHERE o.total > 20\n GROUP BY c.id\n ORDER BY revenue DESC\n LIMIT 10;")},
        {QStringLiteral("long-filter"), QStringLiteral("-- Order numbers that pass a long test\n"
                                                       "SELECT n AS order_no\n  FROM generate_series(1, 20000) AS n\n"
                                                       " WHERE n % 7 = 3 AND n % 11 <> 5 AND (n * 3 + 17) % 13 IN (1, 2, 4, 8)\n"
                                                       "   AND n::text LIKE '%7%' AND n BETWEEN 100 AND 19000;")},
        {QStringLiteral("empty"), QString()},
    };
    return map;
}

const Scenario query("query", [](Fixture &f) {
    // The size is tested first because at(1) needs two arguments. contains() is what tells an
    // unknown key from the key "empty", as value() gives an empty text for both.
    if (f.args.size() != 2 || !texts().contains(f.args.at(1))) {
        std::fprintf(stderr, "query ENGINE TEXT\n");
        return 2;
    }
    f.savedConnections();
    // Only the exact word postgres picks the server; every other word, sqlite included, gets the
    // bookshop file.
    const QUuid id = f.args.at(0) == QStringLiteral("postgres")
                         ? f.postgres(QStringLiteral("Orders (staging)"), EnvironmentColor::yellow)
                         : f.sqlite(QStringLiteral("Bookshop (SQLite)"), f.bookshopFile());
    f.select(id);
    Session *session = f.app.session(id);
    session->newQueryTab(texts().value(f.args.at(1)));
    session->persistWorkspace();
    return 0;
});

const Scenario pad("pad", [](Fixture &f) {
    f.savedConnections();
    const QUuid id = f.sqlite(QStringLiteral("Bookshop (SQLite)"), f.bookshopFile());
    f.select(id);
    Session *session = f.app.session(id);
    session->newQueryTab(texts().value(QStringLiteral("books")));
    // The pad's text goes through the store's settings, not through the session, and is set before
    // openPad() so that it is already there when the pad opens.
    f.store.setSetting(QStringLiteral("queryPad"), QStringLiteral("SELECT name, born\n  FROM authors\n ORDER BY born;"));
    session->openPad();
    session->persistWorkspace();
    return 0;
});

} // namespace

} // namespace marlox::screenshots
