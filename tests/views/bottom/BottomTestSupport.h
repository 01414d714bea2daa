#pragma once

#include "session/SessionTestSupport.h"
#include "session/TestConnection.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTableView;

namespace marlox::viewtest {

// Sessions of the bottom pane's screens, each connected through a TestConnection that
// counts the activity loads and can make them fail.
struct BottomHarness {
    Session *connect(const ConnectionConfig &config, const std::optional<QString> &password = std::nullopt);
    Session *sqlite(const QString &setup = QString());
    Session *postgres(const test::PostgresServer &server);
    // The driver the session's current connection goes through.
    test::TestConnection &connection() const { return *opened->last(); }

    test::AppHarness harness;
    test::OpenedTestConnections opened = std::make_shared<QList<std::shared_ptr<test::TestConnection>>>();
};

// Opens a row's context menu as a right-click does, runs `whileOpen` while the menu
// shows, then chooses the item titled `item` with the keyboard.
void chooseFromRowMenu(QTableView &table, int row, const std::function<void()> &whileOpen, const QString &item);

// Another client of the server, held by the test: its own connection, its server process
// id, and a statement it keeps running until the server stops it.
class OtherClient {
public:
    OtherClient(const ConnectionConfig &config, const std::optional<QString> &password);
    ~OtherClient();

    const QString &pid() const { return m_pid; }
    DatabaseConnection &connection() const { return *m_connection; }
    // Starts a statement that sleeps for `seconds` (at most: the test's own bound).
    void startSleeping(int seconds);
    // Whether the sleep ended, and how.
    bool sleepEnded() const { return m_sleep && m_sleep->done(); }
    std::optional<DatabaseError> sleepError() const;
    // Whether the connection still answers a statement.
    bool answers();

private:
    std::shared_ptr<DatabaseConnection> m_connection;
    QString m_pid;
    std::unique_ptr<test::Started<QList<QueryResult>>> m_sleep;
};

} // namespace marlox::viewtest
