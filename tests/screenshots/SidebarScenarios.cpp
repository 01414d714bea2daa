// Scenarios of the connection rail, the sidebar with its schema tree, and the connection
// editor.
//   rail                  saved connections in folders, favourites and colours
//   postgres-schema       the PostgreSQL test database with a small shop schema, selected
//   mysql-no-database     a MariaDB connection that names no database, selected, on a server
//                         with two databases to choose from
//   editor ENGINE         a saved connection of sqlite | postgres | mysql | mongo, selected
//   editor-ssh METHOD     a PostgreSQL connection through the test sshd by agent | keyFile |
//                         password, selected; "keyFile long-path" keeps the key under a long
//                         folder and file name
#include "Fixture.h"

#include "support/SqlEngines.h"
#include "support/TestServices.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace marlox::screenshots {

namespace {

void inFolder(Fixture &f, const QString &name, const QString &folder, bool favorite)
{
    for (ConnectionConfig config : f.app.configs()) {
        if (config.name == name) {
            config.folder = folder;
            config.favorite = favorite;
            f.add(config);
        }
    }
}

const Scenario rail("rail", [](Fixture &f) {
    f.savedConnections();
    f.sqlite(QStringLiteral("Bookshop (SQLite)"), f.bookshopFile(), EnvironmentColor::blue);
    inFolder(f, QStringLiteral("Orders (PostgreSQL)"), QStringLiteral("Production"), true);
    inFolder(f, QStringLiteral("Shop (MariaDB)"), QStringLiteral("Production"), false);
    inFolder(f, QStringLiteral("Reports (read-only)"), QStringLiteral("Reporting"), false);
    inFolder(f, QStringLiteral("Bookshop (SQLite)"), QString(), true);
    return 0;
});

const Scenario postgresSchema("postgres-schema", [](Fixture &f) {
    f.postgresShop();
    f.savedConnections();
    f.select(f.postgres(QStringLiteral("Orders (staging)"), EnvironmentColor::yellow));
    return 0;
});

const Scenario mysqlNoDatabase("mysql-no-database", [](Fixture &f) {
    // With one database on the server the session opens it by itself; a second leaves
    // the choice to the user.
    if (const std::unique_ptr<test::SqlEngine> my = test::openMariaDBEngine()) {
        if (const QString error = my->run(QStringLiteral("CREATE DATABASE IF NOT EXISTS marlox_archive")).error;
            !error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    f.savedConnections();
    f.select(f.mariaDB(QStringLiteral("Shop server (MariaDB)"), EnvironmentColor::yellow, QString()));
    return 0;
});

const Scenario editor("editor", [](Fixture &f) {
    const QString engine = f.args.value(0);
    f.savedConnections();
    QUuid id;
    if (engine == QStringLiteral("sqlite"))
        id = f.sqlite(QStringLiteral("Bookshop (SQLite)"), f.bookshopFile());
    else if (engine == QStringLiteral("postgres"))
        id = f.postgres(QStringLiteral("Orders (staging)"), EnvironmentColor::yellow);
    else if (engine == QStringLiteral("mysql"))
        id = f.mariaDB(QStringLiteral("Shop (staging)"), EnvironmentColor::yellow, QStringLiteral("marlox_test"));
    else if (engine == QStringLiteral("mongo"))
        id = f.mongo(QStringLiteral("Events (staging)"), EnvironmentColor::teal);
    else {
        std::fprintf(stderr, "editor sqlite|postgres|mysql|mongo\n");
        return 2;
    }
    f.select(id);
    return 0;
});

const Scenario editorSSH("editor-ssh", [](Fixture &f) {
    const std::optional<SSHAuth> auth = sshAuthFromString(f.args.value(0));
    if (!auth) {
        std::fprintf(stderr, "editor-ssh agent|keyFile|password\n");
        return 2;
    }
    f.savedConnections();
    const QUuid id = f.postgres(QStringLiteral("Orders via bastion"), EnvironmentColor::red);
    ConnectionConfig config = f.config(id);
    std::optional<QString> sshPassword;
    if (const std::optional<test::SSHServer> ssh = test::sshServer()) {
        QString keyFile = *auth == SSHAuth::keyFile ? ssh->keyFile : QString();
        if (!keyFile.isEmpty() && f.args.value(1) == QStringLiteral("long-path")) {
            const QString folder = QDir::homePath() + QStringLiteral("/keys/staging-bastion-for-the-orders-replica");
            const QString copy = folder + QStringLiteral("/orders-replica_ed25519_encrypted");
            if (!QDir().mkpath(folder) || !QFile::copy(keyFile, copy))
                return 1;
            keyFile = copy;
        }
        config.ssh = SSHConfig{ssh->host, ssh->port, ssh->user, *auth, keyFile};
        if (*auth == SSHAuth::password)
            sshPassword = ssh->password;
    }
    f.add(config, std::nullopt, sshPassword);
    f.select(id);
    return 0;
});

} // namespace

} // namespace marlox::screenshots
