// Writes the store and keyring that one entry of the screenshot tour starts from, in the
// XDG folders of the environment it runs in. The servers come from the test services'
// MARLOX_TEST_* variables.
//
//   screenshot_fixture SCENARIO     empty | saved | countdown | connecting PORT | failed |
//                                   host-key | workspace | no-tabs
//   screenshot_fixture hold-port    listens on a loopback port that never answers and
//                                   prints it; runs until killed
//   bottom scenarios:               bottom-sqlite | bottom-error | bottom-history |
//                                   bottom-saved | activity-postgres (leaves a second
//                                   server session running a statement for 45 s)
#include "app/AppModel.h"
#include "platform/AppPaths.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "store/LocalStore.h"
#include "support/TestServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

#include <libpq-fe.h>

#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

using namespace marlox;
using namespace marlox::test;

namespace {

ConnectionConfig named(const QString &name, DatabaseKind kind, EnvironmentColor color)
{
    ConnectionConfig config(name, kind);
    config.color = color;
    return config;
}

struct Fixture {
    LocalStore &store;
    AppModel &app;

    QUuid add(ConnectionConfig config, std::optional<QString> password = std::nullopt)
    {
        app.save(config, password, std::nullopt);
        return config.id;
    }

    QUuid postgres(const QString &name, EnvironmentColor color)
    {
        const std::optional<PostgresServer> pg = postgresServer();
        ConnectionConfig config = named(name, DatabaseKind::postgres, color);
        if (pg) {
            config.host = pg->host;
            config.port = pg->port;
            config.user = pg->user;
            config.database = pg->database;
            config.sslMode = SSLMode::verifyFull;
            config.sslRootCert = pg->caFile;
        }
        return add(config, pg ? std::optional(pg->password) : std::nullopt);
    }

    QUuid sqlite(const QString &name, const QString &file)
    {
        ConnectionConfig config = named(name, DatabaseKind::sqlite, EnvironmentColor::green);
        config.filePath = file;
        return add(config);
    }

    // Every kind of connection the tour shows in the rail.
    void savedConnections(const QString &sqliteFile)
    {
        postgres(QStringLiteral("Orders (PostgreSQL)"), EnvironmentColor::red);
        if (const std::optional<MySQLServer> my = mysqlServer()) {
            ConnectionConfig config = named(QStringLiteral("Shop (MariaDB)"), DatabaseKind::mysql, EnvironmentColor::yellow);
            config.host = my->host;
            config.port = my->port;
            config.user = my->user;
            config.database = my->database;
            add(config, my->password);
        }
        ConnectionConfig mongo = named(QStringLiteral("Events (MongoDB)"), DatabaseKind::mongo, EnvironmentColor::teal);
        if (const std::optional<QString> uri = mongoUri()) {
            const QUrl url(*uri);
            mongo.host = url.host();
            mongo.port = url.port(27017);
        }
        add(mongo);
        sqlite(QStringLiteral("Local notes (SQLite)"), sqliteFile);
        ConnectionConfig readOnly = named(QStringLiteral("Reports (read-only)"), DatabaseKind::sqlite, EnvironmentColor::blue);
        readOnly.filePath = sqliteFile;
        readOnly.readOnly = true;
        add(readOnly);
    }

    void select(const QUuid &id) { app.setSelectedConnectionID(id); }
};

int holdPort()
{
    // Listening without ever accepting: the kernel completes the handshake, the server
    // never says a word, so a client waits.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 1;
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// Another client of the test PostgreSQL, busy for a bounded time, so that the activity
// list has a session to show. Runs in a child of its own that outlives the fixture.
void holdServerSession()
{
    const std::optional<PostgresServer> pg = postgresServer();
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

// A SQLite connection with a query tab, selected.
QUuid bottomWorkspace(Fixture &f, const QString &file, const QString &sql)
{
    const QUuid id = f.sqlite(QStringLiteral("Bookshop (SQLite)"), file);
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

} // namespace

int main(int argc, char **argv)
{
    // Before any thread starts: the child only speaks libpq.
    if (argc > 1 && std::strcmp(argv[1], "activity-postgres") == 0)
        holdServerSession();

    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Marlox"));
    QCoreApplication::setApplicationName(QStringLiteral("Tovarin"));
    const QStringList args = application.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: screenshot_fixture SCENARIO [PORT] | hold-port\n");
        return 2;
    }
    const QString scenario = args.first();
    if (scenario == QStringLiteral("hold-port"))
        return holdPort();

    AppPaths::ensureDataFolder();
    LocalStore store(AppPaths::storeFile());
    AppModel app(store);
    Fixture f{store, app};
    const QString notes = AppPaths::dataFolder() + QStringLiteral("/notes.sqlite");
    {
        // A small file with a table to browse.
        LocalStore scratch(notes); // creates the file; the store's own tables do no harm
    }

    if (scenario == QStringLiteral("empty"))
        return 0;
    f.savedConnections(notes);
    if (scenario == QStringLiteral("saved"))
        return 0;

    if (scenario == QStringLiteral("countdown")) {
        f.select(f.postgres(QStringLiteral("Analytics"), EnvironmentColor::blue));
    } else if (scenario == QStringLiteral("connecting") && args.size() > 1) {
        ConnectionConfig config = named(QStringLiteral("Warehouse (slow network)"), DatabaseKind::postgres,
                                        EnvironmentColor::yellow);
        config.host = QStringLiteral("127.0.0.1");
        config.port = args.at(1).toInt();
        config.user = QStringLiteral("reader");
        config.sslMode = SSLMode::disable;
        f.select(f.add(config));
    } else if (scenario == QStringLiteral("failed")) {
        ConnectionConfig config = named(QStringLiteral("Legacy (closed port)"), DatabaseKind::postgres, EnvironmentColor::red);
        config.host = QStringLiteral("127.0.0.1");
        config.port = 1; // nothing listens there
        config.user = QStringLiteral("reader");
        config.sslMode = SSLMode::disable;
        f.select(f.add(config));
    } else if (scenario == QStringLiteral("host-key")) {
        const std::optional<SSHServer> ssh = sshServer();
        const QUuid id = f.postgres(QStringLiteral("Orders via bastion"), EnvironmentColor::red);
        ConnectionConfig config = *std::find_if(app.configs().begin(), app.configs().end(),
                                                [&](const ConnectionConfig &c) { return c.id == id; });
        if (ssh)
            config.ssh = SSHConfig{ssh->host, ssh->port, ssh->user, SSHAuth::keyFile, ssh->keyFile};
        app.save(config, std::nullopt, std::nullopt);
        f.select(id);
    } else if (scenario == QStringLiteral("workspace") || scenario == QStringLiteral("no-tabs")) {
        const QUuid id = f.sqlite(QStringLiteral("Bookshop (SQLite)"), notes);
        f.select(id);
        if (scenario == QStringLiteral("workspace")) {
            Session *session = app.session(id);
            session->newQueryTab(QStringLiteral("SELECT key, value\n  FROM settings\n ORDER BY key;"));
            TabModel *pinned = session->newQueryTab(QStringLiteral("SELECT 1;"), QStringLiteral("Scratch"));
            session->togglePin(pinned->id());
            session->openTable(TableRef{std::nullopt, QStringLiteral("settings"), false});
            session->persistWorkspace();
            HistoryEntry entry;
            entry.connectionID = id;
            entry.sql = QStringLiteral("SELECT count(*) FROM settings");
            entry.startedAt = QDateTime::currentDateTimeUtc();
            entry.durationMs = 3;
            entry.ok = true;
            entry.rowCount = 1;
            store.addHistory(entry);
            store.save(SavedQuery{QUuid::createUuid(), id, QStringLiteral("All settings"),
                                  QStringLiteral("SELECT * FROM settings;"), QDateTime::currentDateTimeUtc()});
        }
    } else if (scenario == QStringLiteral("bottom-sqlite")) {
        bottomWorkspace(f, notes, QStringLiteral("SELECT key, value FROM settings;"));
    } else if (scenario == QStringLiteral("bottom-error")) {
        bottomWorkspace(f, notes, QStringLiteral("SELECT * FROM missing_table;"));
    } else if (scenario == QStringLiteral("bottom-history")) {
        const QUuid id = bottomWorkspace(f, notes, QStringLiteral("SELECT key, value FROM settings;"));
        store.addHistory(historyEntry(id, QStringLiteral("SELECT count(*) FROM settings"), 3, 1));
        store.addHistory(historyEntry(id, QStringLiteral("UPDATE settings\n   SET value = '1'\n WHERE key = 'x'"), 12, 0));
        store.addHistory(historyEntry(id, QStringLiteral("SELECT * FROM missing_table"), 1, std::nullopt,
                                      QStringLiteral("no such table: missing_table")));
        store.addHistory(historyEntry(id, QStringLiteral("SELECT key, value FROM settings ORDER BY key"), 4, 6));
    } else if (scenario == QStringLiteral("bottom-saved")) {
        const QUuid id = bottomWorkspace(f, notes, QStringLiteral("SELECT key, value FROM settings;"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        store.save(SavedQuery{QUuid::createUuid(), id, QStringLiteral("All settings"),
                              QStringLiteral("SELECT * FROM settings;"), now});
        store.save(SavedQuery{QUuid::createUuid(), std::nullopt, QStringLiteral("Monthly totals"),
                              QStringLiteral("SELECT month, sum(total)\n  FROM sales\n GROUP BY month;"), now});
        store.save(SavedQuery{QUuid::createUuid(), std::nullopt, QStringLiteral("busy tables"),
                              QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table';"), now});
    } else if (scenario == QStringLiteral("activity-postgres")) {
        const QUuid id = f.postgres(QStringLiteral("Analytics (PostgreSQL)"), EnvironmentColor::blue);
        f.select(id);
        f.app.session(id)->newQueryTab(QStringLiteral("SELECT pg_sleep(30);"));
        f.app.session(id)->persistWorkspace();
    } else {
        std::fprintf(stderr, "unknown scenario\n");
        return 2;
    }
    app.persistAll();
    return 0;
}
