/*
 * Keeps the by-name registries that static objects fill as the program starts, and carries out the
 * fixture's helpers, which save connections, fill test databases and start a model server. The
 * connection helpers build a config and hand it to add, which waits for the save, so the returned
 * id can be selected at once. What other processes need is left in files of the home folder.
 */
#include "Fixture.h"

#include "support/RunTask.h"
#include "support/SqlEngines.h"
#include "support/TestServices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace marlox::screenshots {

namespace {

// The hash is made on the first call. The static scenarios live in several source files whose
// order of initialization is not fixed, so a plain global might not exist yet when the first of
// them registers.
QHash<QString, Prepare> &registry()
{
    static QHash<QString, Prepare> scenarios;
    return scenarios;
}

// Separate from the scenarios, so a script and a scenario may share a name.
QHash<QString, ModelAnswers> &modelScripts()
{
    static QHash<QString, ModelAnswers> scripts;
    return scripts;
}

void appendLine(const QString &file, const QString &line)
{
    QFile out(file);
    if (out.open(QIODevice::WriteOnly | QIODevice::Append))
        out.write(line.toUtf8() + '\n');
}

ConnectionConfig named(const QString &name, DatabaseKind kind, EnvironmentColor color)
{
    ConnectionConfig config(name, kind);
    config.color = color;
    return config;
}

} // namespace

// Runs during static initialization, so a duplicate name ends the program before any scenario is
// prepared.
Scenario::Scenario(const char *name, Prepare prepare)
{
    // Two screens' files naming a scenario alike would silently shoot one of them wrong.
    if (registry().contains(QString::fromUtf8(name))) {
        std::fprintf(stderr, "two scenarios are named %s\n", name);
        std::abort();
    }
    registry().insert(QString::fromUtf8(name), std::move(prepare));
}

// Null for an unknown name. The pointer leads into the hash itself, and a later insert may move
// the entries, so registration has to be finished before lookups begin.
const Prepare *findScenario(const QString &name)
{
    const auto found = registry().constFind(name);
    return found == registry().constEnd() ? nullptr : &*found;
}

// A second script of the same name replaces the first, where a second scenario aborts.
ModelScript::ModelScript(const char *name, ModelAnswers answers)
{
    modelScripts().insert(QString::fromUtf8(name), std::move(answers));
}

const ModelAnswers *findModelScript(const QString &name)
{
    const auto found = modelScripts().constFind(name);
    return found == modelScripts().constEnd() ? nullptr : &*found;
}

// A failed save is only printed; the caller still gets the id the config came with.
QUuid Fixture::add(ConnectionConfig config, std::optional<QString> password, std::optional<QString> sshPassword)
{
    if (const std::optional<DatabaseError> error = test::runTask(app.save(config, password, sshPassword)))
        std::fprintf(stderr, "saving %s: %s\n", qPrintable(config.name), qPrintable(error->message));
    return config.id;
}

// Without a test server the config carries just its name, kind and color over the defaults.
ConnectionConfig Fixture::postgresConfig(const QString &name, EnvironmentColor color) const
{
    ConnectionConfig config = named(name, DatabaseKind::postgres, color);
    if (const std::optional<test::PostgresServer> pg = test::postgresServer()) {
        config.host = pg->host;
        config.port = pg->port;
        config.user = pg->user;
        config.database = pg->database;
        // Full verification checks the certificate's issuer and that it names the host, so the
        // server's CA file goes with it.
        config.sslMode = SSLMode::verifyFull;
        config.sslRootCert = pg->caFile;
    }
    return config;
}

// The password is fetched here because postgresConfig leaves it out. With no test server the
// connection is saved all the same, without one.
QUuid Fixture::postgres(const QString &name, EnvironmentColor color)
{
    const std::optional<test::PostgresServer> pg = test::postgresServer();
    return add(postgresConfig(name, color), pg ? std::optional(pg->password) : std::nullopt);
}

QUuid Fixture::mariaDB(const QString &name, EnvironmentColor color, const QString &database)
{
    const std::optional<test::MySQLServer> my = test::mysqlServer();
    ConnectionConfig config = named(name, DatabaseKind::mysql, color);
    if (my) {
        config.host = my->host;
        config.port = my->port;
        config.user = my->user;
        config.database = database;
    }
    return add(config, my ? std::optional(my->password) : std::nullopt);
}

QUuid Fixture::mongo(const QString &name, EnvironmentColor color)
{
    ConnectionConfig config = named(name, DatabaseKind::mongo, color);
    if (const std::optional<QString> uri = test::mongoUri()) {
        const QUrl url(*uri);
        config.host = url.host();
        config.port = url.port(27017);
    }
    return add(config);
}

QUuid Fixture::sqlite(const QString &name, const QString &file, EnvironmentColor color)
{
    ConnectionConfig config = named(name, DatabaseKind::sqlite, color);
    config.filePath = file;
    return add(config);
}

void Fixture::postgresShop()
{
    // The script can run again on the same server: existing tables and their rows stay. Tables
    // come before the view and the function, whose queries need them.
    if (const std::unique_ptr<test::SqlEngine> pg = test::openPostgresEngine()) {
        // Without the table tab's schema, so the tree lists this one's tables alone
        // whichever entries ran before on the same server.
        pg->run(QStringLiteral(
            "DROP SCHEMA IF EXISTS sales CASCADE;"
            "CREATE SCHEMA IF NOT EXISTS shop;"
            "CREATE TABLE IF NOT EXISTS shop.customers (id serial PRIMARY KEY, name text NOT NULL, email text UNIQUE);"
            "CREATE TABLE IF NOT EXISTS shop.orders (id serial PRIMARY KEY, customer_id int REFERENCES shop.customers(id),"
            " placed_at timestamptz DEFAULT now(), total numeric(10,2));"
            "CREATE OR REPLACE VIEW shop.big_orders AS SELECT * FROM shop.orders WHERE total > 100;"
            "CREATE OR REPLACE FUNCTION shop.order_count(c int) RETURNS bigint LANGUAGE sql AS"
            " 'SELECT count(*) FROM shop.orders WHERE customer_id = c';"
            "CREATE SEQUENCE IF NOT EXISTS shop.invoice_numbers;"));
    }
}

void Fixture::savedConnections()
{
    postgres(QStringLiteral("Orders (PostgreSQL)"), EnvironmentColor::red);
    // MariaDB is left out when its server is missing, while the PostgreSQL and MongoDB entries are
    // saved either way.
    if (const std::optional<test::MySQLServer> my = test::mysqlServer())
        mariaDB(QStringLiteral("Shop (MariaDB)"), EnvironmentColor::yellow, my->database);
    mongo(QStringLiteral("Events (MongoDB)"), EnvironmentColor::teal);
    sqlite(QStringLiteral("Local notes (SQLite)"), notesFile);
    ConnectionConfig readOnly = named(QStringLiteral("Reports (read-only)"), DatabaseKind::sqlite, EnvironmentColor::blue);
    readOnly.filePath = notesFile;
    readOnly.readOnly = true;
    add(readOnly);
}

QString Fixture::bookshopFile()
{
    const QString file = QFileInfo(notesFile).absolutePath() + QStringLiteral("/bookshop.sqlite");
    // Later calls return the file as it stands, with any tables a scenario added, and do not
    // repeat the CREATE statements.
    if (QFileInfo::exists(file))
        return file;
    const std::unique_ptr<test::SqlEngine> engine = test::openSqliteEngine(file);
    engine->run(QStringLiteral(
        "CREATE TABLE authors (id INTEGER PRIMARY KEY, name TEXT NOT NULL, born INTEGER);"
        "CREATE TABLE books (id INTEGER PRIMARY KEY, title TEXT NOT NULL, author_id INTEGER REFERENCES authors(id),"
        " price NUMERIC, published TEXT, notes TEXT);"
        "CREATE UNIQUE INDEX books_title ON books(title);"
        "CREATE VIEW cheap_books AS SELECT title, price FROM books WHERE price < 10;"
        "INSERT INTO authors VALUES (1, 'Ada Lindqvist', 1961), (2, 'Tomás Ferreira', 1974), (3, 'Mei Tanaka', 1988),"
        " (4, 'Oskar Brandt', 1952), (5, 'Nia Okafor', 1990);"));
    const QStringList titles = {
        QStringLiteral("The Quiet Harbour"), QStringLiteral("Salt and Iron"), QStringLiteral("A Map of Small Rooms"),
        QStringLiteral("Northern Lights"), QStringLiteral("The Glass Orchard"), QStringLiteral("Letters to Lisbon"),
        QStringLiteral("Paper Lanterns"), QStringLiteral("The Long Winter"), QStringLiteral("River of Clocks"),
        QStringLiteral("Midnight Ledger"), QStringLiteral("Bright Fields"), QStringLiteral("Under Stone"),
    };
    QString inserts;
    for (int i = 0; i < 36; ++i) {
        // The 12 titles are used three times, and the volume suffix keeps them distinct for the
        // unique index on title. For i = 12 the title is "The Quiet Harbour (vol. 2)".
        const QString title = titles.at(i % titles.size()) + (i < titles.size() ? QString() : QStringLiteral(" (vol. %1)").arg(i / titles.size() + 1));
        // For i = 12 the row has id 13, author 3, price 4.5 + (444 % 40) * 0.75 = 7.50, date
        // 2022-01-15 and NULL notes. Authors stay within 1 to 5, the ids inserted above.
        inserts += QStringLiteral("INSERT INTO books VALUES (%1, '%2', %3, %4, '%5', %6);")
                       .arg(i + 1)
                       .arg(title)
                       .arg(i % 5 + 1)
                       .arg(QString::number(4.5 + (i * 37 % 40) * 0.75, 'f', 2))
                       .arg(QStringLiteral("20%1-%2-15").arg(10 + i % 14).arg(i % 12 + 1, 2, 10, QLatin1Char('0')))
                       .arg(i % 4 == 0 ? QStringLiteral("NULL") : QStringLiteral("'signed copy'"));
    }
    engine->run(inserts);
    return file;
}

// Gives a copy, so changes to it take effect only once it is passed to add. An unknown id gives a
// default config.
ConnectionConfig Fixture::config(const QUuid &id) const
{
    for (const ConnectionConfig &config : app.configs()) {
        if (config.id == id)
            return config;
    }
    return {};
}

void Fixture::exportToProgram(const QString &name, const QString &value)
{
    appendLine(QDir::home().filePath(QStringLiteral("program.env")), name + u'=' + value);
}

bool Fixture::startModelServer(const QString &script)
{
    if (!findModelScript(script)) {
        std::fprintf(stderr, "no model script %s\n", qPrintable(script));
        return false;
    }
    const QString portFile = QDir::home().filePath(QStringLiteral("model-server.port"));
    // A port file left by an earlier server would otherwise be read as the new one's port.
    QFile::remove(portFile);
    qint64 pid = 0;
    // The child is this same program, started with "model-server" as its first argument, and it is
    // told where to write its port.
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                 {QStringLiteral("model-server"), script, portFile}, QString(), &pid)) {
        std::fprintf(stderr, "the model server did not start\n");
        return false;
    }
    // Recorded before the wait, so the process can be found and stopped even if its port never
    // arrives.
    appendLine(QDir::home().filePath(QStringLiteral("helpers.pid")), QString::number(pid));
    // The server writes its port once it listens.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray port = file.readAll().trimmed();
            // The file can exist before the port is in it, so an empty one means trying again
            // after 50 ms, until the ten seconds are over.
            if (!port.isEmpty()) {
                exportToProgram(QStringLiteral("TOVARIN_LLM_URL"),
                                QStringLiteral("http://127.0.0.1:%1/v1").arg(QString::fromLatin1(port)));
                return true;
            }
        }
        QThread::msleep(50);
    }
    std::fprintf(stderr, "the model server did not say its port\n");
    return false;
}

} // namespace marlox::screenshots
