// Scenario of the connection import sheet: nothing saved yet, and a password-protected
// export in the Downloads folder, where the sheet's open panel starts.
#include "Fixture.h"

#include "support/ConnectionExports.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace marlox::screenshots {

namespace {

// Writes an encrypted export of four connections, as JSON, into the Downloads folder and saves no
// connection itself. The first entry takes its address and login from the environment variables of
// the PostgreSQL test server, the second goes over SSH with a key, the third points at the
// fixture's notes file and the fourth has Redis as its driver.
const Scenario connectionImport("connection-import", [](Fixture &f) {
    const QString home = QDir::homePath();
    const QJsonArray entries{
        QJsonObject{{"ID", "1"},
                    {"ConnectionName", "Orders"},
                    {"Driver", "PostgreSQL"},
                    {"DatabaseHost", qEnvironmentVariable("MARLOX_TEST_PG").section(u':', 0, 0)},
                    {"DatabasePort", qEnvironmentVariable("MARLOX_TEST_PG").section(u':', 1)},
                    {"DatabaseName", qEnvironmentVariable("MARLOX_TEST_PG_DATABASE")},
                    {"DatabaseUser", qEnvironmentVariable("MARLOX_TEST_PG_USER")},
                    {"DatabasePassword", qEnvironmentVariable("MARLOX_TEST_PG_PASSWORD")},
                    {"Enviroment", "production"}},
        QJsonObject{{"ID", "2"},
                    {"ConnectionName", "Shop replica"},
                    {"Driver", "MariaDB"},
                    {"DatabaseHost", "10.0.4.12"},
                    {"DatabaseName", "shop"},
                    {"DatabaseUser", "reader"},
                    {"isOverSSH", true},
                    {"ServerAddress", "bastion.example.com"},
                    {"ServerUser", "deploy"},
                    {"ServerPrivateKey", "id_deploy"},
                    {"Enviroment", "staging"}},
        QJsonObject{{"ID", "3"}, {"ConnectionName", "Notes"}, {"Driver", "SQLite"}, {"DatabasePath", f.notesFile}},
        QJsonObject{{"ID", "4"}, {"ConnectionName", "Sessions cache"}, {"Driver", "Redis"}},
    };
    // Opening a QFile for writing does not create missing folders, so the folder has to exist
    // first.
    QDir(home).mkpath(QStringLiteral("Downloads"));
    QFile file(home + QStringLiteral("/Downloads/work.tableplusconnection"));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // Whatever opens the export has to give this same password.
    file.write(test::encryptExport(QJsonDocument(entries).toJson(), QStringLiteral("tour-export")));
    return 0;
});

} // namespace

} // namespace marlox::screenshots
