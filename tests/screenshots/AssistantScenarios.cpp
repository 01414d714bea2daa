// Scenarios of the assistant in the inspector: the bookshop with one query tab, and a
// scripted local model server that answers the entry's requests.
//   assistant SCRIPT TEXT   SCRIPT: a model script below, or "none" for a computer with no
//                           model server; TEXT: "books" (a join) or "error" (a misspelt table)
#include "Fixture.h"

#include "session/Session.h"

#include <QTcpServer>

#include <cstdio>

namespace marlox::screenshots {

namespace {

using Answer = test::ScriptedModelServer::Answer;

// An answer as a model streams it: a few characters at a time.
Answer streamedSlowly(const QString &text, int delayMs)
{
    QStringList pieces;
    for (qsizetype at = 0; at < text.size(); at += 6)
        pieces.append(text.mid(at, 6));
    return Answer::streamed(pieces, delayMs);
}

const ModelScript conversation("conversation", {streamedSlowly(QStringLiteral(
    "Count the books of each author and sort by that count. A **LEFT JOIN** keeps the authors "
    "who have no book yet:\n\n"
    "```sql\n"
    "SELECT a.name, count(b.id) AS books\n"
    "  FROM authors a\n"
    "  LEFT JOIN books b ON b.author_id = a.id\n"
    " GROUP BY a.id, a.name\n"
    " ORDER BY books DESC;\n"
    "```\n\n"
    "Add `LIMIT 3` to see only the top three."), 15)});

const ModelScript explaining("explaining", {streamedSlowly(QStringLiteral(
    "This query lists every book with its author, newest first.\n\n"
    "1. `books b` is joined to `authors a` on `a.id = b.author_id`, so each book row gets the "
    "name of its author; books without an author are left out.\n"
    "2. It returns the title, the author's name as `author`, the price and the publication date.\n"
    "3. `ORDER BY b.published DESC` sorts the newest books to the top. The dates are text in "
    "ISO form, so they sort correctly as strings.\n\n"
    "With an index on `books(published)` the database could read the rows in order instead of "
    "sorting them."), 250)});

const ModelScript writeSQL("write-sql", {Answer::structured(QStringLiteral(
    R"({"sql":"SELECT title, price, published\n  FROM books\n WHERE price < 10\n   AND published >= '2016-01-01'\n ORDER BY price;",)"
    R"("explanation":"Lists the books cheaper than 10 that were published from 2016 on, cheapest first."})"))});

const ModelScript fixError("fix-error", {streamedSlowly(QStringLiteral(
    "The table is called `books`, not `book`: SQLite found no table of that name.\n\n"
    "```sql\n"
    "SELECT title, price\n"
    "  FROM books\n"
    " WHERE price > 10;\n"
    "```"), 15)});

const QHash<QString, QString> &texts()
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("books"), QStringLiteral("SELECT b.title, a.name AS author, b.price, b.published\n"
                                                 "  FROM books b\n  JOIN authors a ON a.id = b.author_id\n"
                                                 " ORDER BY b.published DESC;")},
        {QStringLiteral("error"), QStringLiteral("SELECT title, price\n  FROM book\n WHERE price > 10;")},
    };
    return map;
}

// A loopback port that nothing listens on: free a moment ago, so a connection is refused.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

const Scenario assistant("assistant", [](Fixture &f) {
    const QString script = f.args.value(0);
    if (f.args.size() != 2 || !texts().contains(f.args.at(1))
        || (script != QStringLiteral("none") && !findModelScript(script))) {
        std::fprintf(stderr, "assistant none|SCRIPT books|error\n");
        return 2;
    }
    if (script == QStringLiteral("none"))
        f.exportToProgram(QStringLiteral("TOVARIN_LLM_URL"), QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort()));
    else if (!f.startModelServer(script))
        return 1;
    f.savedConnections();
    const QUuid id = f.sqlite(QStringLiteral("Bookshop (SQLite)"), f.bookshopFile());
    f.select(id);
    Session *session = f.app.session(id);
    session->newQueryTab(texts().value(f.args.at(1)));
    session->persistWorkspace();
    return 0;
});

} // namespace

} // namespace marlox::screenshots
