// Scenarios of the window itself: welcome screen, connection overlay, workspace.
#include "Fixture.h"

#include "session/Session.h"
#include "session/TabModel.h"
#include "support/TestServices.h"

namespace marlox::screenshots {

namespace {

// Prepares stores for the states of the window, from nothing at all to a bookshop connection with
// tabs, history and a saved query. Apart from the empty one, the scenarios store the saved
// connections, and those about one connection then add it and select it. The two connections that
// are not meant to get through share a builder and differ in name, colour and port.
ConnectionConfig unreachablePostgres(const QString &name, EnvironmentColor color, int port)
{
    ConnectionConfig config(name, DatabaseKind::postgres);
    config.color = color;
    config.host = QStringLiteral("127.0.0.1");
    config.port = port;
    config.user = QStringLiteral("reader");
    config.sslMode = SSLMode::disable;
    return config;
}

void bookshopWorkspace(Fixture &f, bool withTabs)
{
    const QUuid id = f.sqlite(QStringLiteral("Bookshop (SQLite)"), f.bookshopFile());
    f.select(id);
    // Leaves the connection selected with no tab, history entry or saved query of its own.
    if (!withTabs)
        return;
    Session *session = f.app.session(id);
    session->newQueryTab(QStringLiteral("SELECT title, price\n  FROM books\n ORDER BY title;"));
    TabModel *pinned = session->newQueryTab(QStringLiteral("SELECT 1;"), QStringLiteral("Scratch"));
    // Toggled once, on the tab just made; the query tab before it and the table tab after it stay
    // as they open.
    session->togglePin(pinned->id());
    session->openTable(TableRef{std::nullopt, QStringLiteral("books"), false});
    session->persistWorkspace();
    HistoryEntry entry;
    // The entry is tied to the connection by its id and goes straight into the store. The
    // statement is not run here, so the duration and row count are simply chosen.
    entry.connectionID = id;
    entry.sql = QStringLiteral("SELECT count(*) FROM books");
    entry.startedAt = QDateTime::currentDateTimeUtc();
    entry.durationMs = 3;
    entry.ok = true;
    entry.rowCount = 1;
    f.store.addHistory(entry);
    f.store.save(SavedQuery{QUuid::createUuid(), id, QStringLiteral("All books"),
                            QStringLiteral("SELECT * FROM books;"), QDateTime::currentDateTimeUtc()});
}

const Scenario empty("empty", [](Fixture &) { return 0; });

const Scenario saved("saved", [](Fixture &f) {
    f.savedConnections();
    return 0;
});

const Scenario countdown("countdown", [](Fixture &f) {
    f.savedConnections();
    f.select(f.postgres(QStringLiteral("Analytics"), EnvironmentColor::blue));
    return 0;
});

// Argument: a loopback port that accepts and never answers.
const Scenario connecting("connecting", [](Fixture &f) {
    // Checked before anything is stored; the non-zero status makes main return without persisting
    // the app.
    if (f.args.isEmpty())
        return 2;
    f.savedConnections();
    f.select(f.add(unreachablePostgres(QStringLiteral("Warehouse (slow network)"), EnvironmentColor::yellow,
                                       f.args.first().toInt())));
    return 0;
});

const Scenario failed("failed", [](Fixture &f) {
    f.savedConnections();
    // Nothing listens on port 1.
    f.select(f.add(unreachablePostgres(QStringLiteral("Legacy (closed port)"), EnvironmentColor::red, 1)));
    return 0;
});

// The test server asks for a password that the keyring does not hold for this connection.
const Scenario noPassword("no-password", [](Fixture &f) {
    f.savedConnections();
    // add() gets the configuration alone, with no password beside it.
    f.select(f.add(f.postgresConfig(QStringLiteral("Reporting (no saved password)"), EnvironmentColor::blue)));
    return 0;
});

const Scenario hostKey("host-key", [](Fixture &f) {
    f.savedConnections();
    const QUuid id = f.postgres(QStringLiteral("Orders via bastion"), EnvironmentColor::red);
    // This is a copy, so the tunnel set on it takes effect only through the add() below. When
    // sshServer() yields nothing, the SSH part stays as it was.
    ConnectionConfig config = f.config(id);
    if (const std::optional<test::SSHServer> ssh = test::sshServer())
        config.ssh = SSHConfig{ssh->host, ssh->port, ssh->user, SSHAuth::keyFile, ssh->keyFile};
    f.add(config);
    f.select(id);
    return 0;
});

const Scenario workspace("workspace", [](Fixture &f) {
    f.savedConnections();
    bookshopWorkspace(f, true);
    return 0;
});

const Scenario noTabs("no-tabs", [](Fixture &f) {
    f.savedConnections();
    bookshopWorkspace(f, false);
    return 0;
});

} // namespace

} // namespace marlox::screenshots
