// Scenarios of the backup sheet: a connected PostgreSQL connection whose tools are
// installed, a MongoDB one whose tools are not, and a plain SQL file to restore.
#include "Fixture.h"

#include <QDir>
#include <QFile>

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

} // namespace

} // namespace marlox::screenshots
