// Scenarios of the backup sheet: a connected PostgreSQL connection whose tools are
// installed, a MongoDB one whose tools are not, a plain SQL file to restore, and a
// MariaDB account with the usual grants of a backup, which may not read the events.
#include "Fixture.h"

#include "support/TestServices.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace marlox::screenshots {

namespace {

QUuid named(Fixture &f, const QString &name)
{
    for (const ConnectionConfig &config : f.app.configs()) {
        if (config.name == name)
            return config.id;
    }
    return {};
}

const Scenario backup("backup", [](Fixture &f) {
    f.savedConnections();
    f.select(named(f, QStringLiteral("Orders (PostgreSQL)")));
    return 0;
});

const Scenario backupMongo("backup-mongo", [](Fixture &f) {
    f.savedConnections();
    f.select(named(f, QStringLiteral("Events (MongoDB)")));
    return 0;
});

const Scenario restore("restore", [](Fixture &f) {
    f.savedConnections();
    f.select(named(f, QStringLiteral("Orders (PostgreSQL)")));
    QFile file(QDir::homePath() + QStringLiteral("/orders.sql"));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write("SELECT 'restored' AS status;\n");
    return 0;
});

// The account "marlox_reader" on the MariaDB test server, made by its root over the
// local socket: SELECT, LOCK TABLES, SHOW VIEW and TRIGGER on the test database.
const Scenario backupReader("backup-reader", [](Fixture &f) {
    const std::optional<test::MySQLServer> my = test::mysqlServer();
    if (!my)
        return 1;
    const QString password = QStringLiteral("reader-pass");
    QProcess root;
    root.start(QStringLiteral("mariadb"),
               {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + test::env("MARLOX_TEST_MYSQL_SOCKET"),
                QStringLiteral("-uroot"),
                QStringLiteral("-e"),
                QStringLiteral("CREATE USER IF NOT EXISTS 'marlox_reader'@'%' IDENTIFIED BY '%1'; GRANT SELECT, LOCK "
                               "TABLES, SHOW VIEW, TRIGGER ON `%2`.* TO 'marlox_reader'@'%'")
                    .arg(password, my->database)});
    if (!root.waitForFinished(30000) || root.exitCode() != 0)
        return 1;
    ConnectionConfig config = f.config(f.mariaDB(QStringLiteral("Shop reader (MariaDB)"), EnvironmentColor::none,
                                                 my->database));
    config.user = QStringLiteral("marlox_reader");
    f.add(config, password);
    f.select(config.id);
    return 0;
});

} // namespace

} // namespace marlox::screenshots
