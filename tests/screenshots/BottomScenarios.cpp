// Scenarios of the bottom pane and the settings window: a SQLite workspace with its
// message log, history and saved queries, and a PostgreSQL connection whose server has a
// second, busy session to list.
#include "Fixture.h"

#include "session/Session.h"
#include "session/TabModel.h"
#include "support/TestServices.h"

#include <libpq-fe.h>

#include <sys/types.h>
#include <unistd.h>

namespace marlox::screenshots {

namespace {

// A SQLite connection with one query tab, selected.
QUuid bookshop(Fixture &f, const QString &sql)
{
    const QUuid id = f.sqlite(QStringLiteral("Bookshop (SQLite)"), f.bookshopFile());
    f.select(id);
    Session *session = f.app.session(id);
    session->newQueryTab(sql);
    session->persistWorkspace();
    return id;
}

HistoryEntry historyEntry(const QUuid &connection, const QString &sql, qint64 ms, std::optional<qint64> rows,
                          std::optional<QString> error = std::nullopt)
{
    HistoryEntry entry;
    entry.connectionID = connection;
    entry.sql = sql;
    entry.startedAt = QDateTime::currentDateTimeUtc().addSecs(-ms);
    entry.durationMs = ms;
    entry.ok = !error;
    entry.error = error;
    entry.rowCount = rows;
    return entry;
}

// Another client of the test PostgreSQL, busy for a bounded time, so that the activity
// list has a session to show. A child process of its own keeps it after the fixture
// ends; it speaks only libpq.
void holdServerSession()
{
    const std::optional<test::PostgresServer> pg = test::postgresServer();
    if (!pg)
        return;
    const QByteArray keywords = (pg->keywords() + QStringLiteral(" application_name='Nightly report'")).toUtf8();
    if (::fork() != 0)
        return;
    ::setsid();
    ::close(STDIN_FILENO);
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
    PGconn *connection = PQconnectdb(keywords.constData());
    if (PQstatus(connection) == CONNECTION_OK)
        PQclear(PQexec(connection, "SELECT pg_sleep(45)"));
    PQfinish(connection);
    ::_exit(0);
}

const Scenario bottomSqlite("bottom-sqlite", [](Fixture &f) {
    f.savedConnections();
    bookshop(f, QStringLiteral("SELECT title, price FROM books;"));
    return 0;
});

const Scenario bottomError("bottom-error", [](Fixture &f) {
    f.savedConnections();
    bookshop(f, QStringLiteral("SELECT * FROM missing_table;"));
    return 0;
});

const Scenario bottomHistory("bottom-history", [](Fixture &f) {
    f.savedConnections();
    const QUuid id = bookshop(f, QStringLiteral("SELECT title, price FROM books;"));
    f.store.addHistory(historyEntry(id, QStringLiteral("SELECT count(*) FROM books"), 3, 1));
    f.store.addHistory(historyEntry(id, QStringLiteral("UPDATE books\n   SET price = 9.99\n WHERE id = 3"), 12, 0));
    f.store.addHistory(historyEntry(id, QStringLiteral("SELECT * FROM missing_table"), 1, std::nullopt,
                                    QStringLiteral("no such table: missing_table")));
    f.store.addHistory(historyEntry(id, QStringLiteral("SELECT title, price FROM books ORDER BY title"), 4, 36));
    return 0;
});

const Scenario bottomSaved("bottom-saved", [](Fixture &f) {
    f.savedConnections();
    const QUuid id = bookshop(f, QStringLiteral("SELECT title, price FROM books;"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    f.store.save(SavedQuery{QUuid::createUuid(), id, QStringLiteral("All books"),
                            QStringLiteral("SELECT * FROM books;"), now});
    f.store.save(SavedQuery{QUuid::createUuid(), std::nullopt, QStringLiteral("Monthly totals"),
                            QStringLiteral("SELECT month, sum(total)\n  FROM sales\n GROUP BY month;"), now});
    f.store.save(SavedQuery{QUuid::createUuid(), std::nullopt, QStringLiteral("busy tables"),
                            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table';"), now});
    return 0;
});

// A PostgreSQL connection with one query tab, selected, while another client's session
// is busy on its server.
int analytics(Fixture &f)
{
    holdServerSession();
    f.savedConnections();
    const QUuid id = f.postgres(QStringLiteral("Analytics (PostgreSQL)"), EnvironmentColor::blue);
    f.select(id);
    f.app.session(id)->newQueryTab(QStringLiteral("SELECT pg_sleep(30);"));
    f.app.session(id)->persistWorkspace();
    return 0;
}

const Scenario activityPostgres("activity-postgres", analytics);
const Scenario activityBesideInspector("activity-postgres-inspector", [](Fixture &f) {
    f.app.setShowInspector(true);
    return analytics(f);
});

} // namespace

} // namespace marlox::screenshots
