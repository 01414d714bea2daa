// Scenarios of the inspector column and the foreign-key picker: a SQLite file of
// customers and their orders, browsed in a table tab with the inspector shown, and one of
// long values: a million hexadecimal digits and a log line of 2.6 MB.
#include "Fixture.h"

#include "drivers/sqlite/SQLiteDB.h"
#include "platform/AppPaths.h"
#include "session/Session.h"

namespace marlox::screenshots {

namespace {

QString crmFile()
{
    const QString path = AppPaths::dataFolder() + QStringLiteral("/crm.sqlite");
    SQLiteDB db(path, false, true);
    db.exec(QStringLiteral(
        "PRAGMA foreign_keys = OFF;"
        "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT, email TEXT, profile TEXT, notes TEXT);"
        "INSERT INTO customers VALUES"
        " (1, 'Ada Byron', 'ada@example.com', '{\"tier\":\"gold\",\"tags\":[\"early\",\"vip\"],\"address\":"
        "{\"city\":\"London\",\"zip\":\"N1 9GU\"}}', NULL),"
        " (2, 'Brook Chen', 'brook@example.com', '{\"tier\":\"silver\"}', 'Prefers email'),"
        " (3, 'Cai Duarte', NULL, '[]', NULL),"
        " (4, 'Dana Evans', 'dana@example.com', '{\"tier\":\"bronze\",\"tags\":[]}', 'Ships to 50% off outlet');"
        "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers(id), total TEXT);"
        "INSERT INTO orders VALUES (100, 1, '19.90'), (101, 2, '5.00'), (102, 4, '120.00');"
        // A key onto a table that is gone, so that the picker has an error to show.
        "CREATE TABLE returns (id INTEGER PRIMARY KEY, order_id INTEGER REFERENCES archived_orders(id));"
        "INSERT INTO returns VALUES (1, 100);"));
    return path;
}

QString logsFile()
{
    const QString path = AppPaths::dataFolder() + QStringLiteral("/logs.sqlite");
    SQLiteDB db(path, false, true);
    db.exec(QStringLiteral(
        "CREATE TABLE logs (id INTEGER PRIMARY KEY, source TEXT, payload TEXT);"
        "INSERT INTO logs VALUES"
        " (1, 'sensor dump', replace(hex(zeroblob(125000)), '00', '3F9A0C7E')),"
        " (2, 'access log', replace(hex(zeroblob(100000)), '00', 'GET /api/orders 200 12 ms; '));"));
    return path;
}

int browse(Fixture &f, const QString &name, const QString &file, const QString &table)
{
    f.savedConnections();
    const QUuid id = f.sqlite(name, file);
    f.select(id);
    f.app.setShowInspector(true);
    Session *session = f.app.session(id);
    session->openTable(TableRef{std::nullopt, table, false});
    session->persistWorkspace();
    return 0;
}

int browseCRM(Fixture &f, const QString &table)
{
    return browse(f, QStringLiteral("CRM (SQLite)"), crmFile(), table);
}

const Scenario customers("inspector-customers", [](Fixture &f) { return browseCRM(f, QStringLiteral("customers")); });
const Scenario orders("inspector-orders", [](Fixture &f) { return browseCRM(f, QStringLiteral("orders")); });
const Scenario returns("inspector-returns", [](Fixture &f) { return browseCRM(f, QStringLiteral("returns")); });
const Scenario logs("inspector-logs", [](Fixture &f) {
    return browse(f, QStringLiteral("Logs (SQLite)"), logsFile(), QStringLiteral("logs"));
});

} // namespace

} // namespace marlox::screenshots
