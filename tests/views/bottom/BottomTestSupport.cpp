/*
 * Drives the bottom pane's tests from outside: it works a table's context menu as a user would,
 * connects sessions whose driver the test can inspect, and holds a separate client on a server.
 * The session helpers all end in one connect step, which records each opened connection in the
 * harness's shared list. The separate client runs its short statements to completion, but keeps
 * its sleep as a started task that is polled later.
 */
#include "views/bottom/BottomTestSupport.h"

#include "support/RunTask.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace marlox::viewtest {

void chooseFromRowMenu(QTableView &table, int row, const std::function<void()> &whileOpen, const QString &item)
{
    const QPoint at = table.visualRect(table.model()->index(row, 1)).center();
    bool opened = false;
    bool chosen = false;
    // Queued before the event is sent, because a menu that runs its own loop blocks sendEvent
    // until it closes; the lambda then runs inside that loop. It captures locals by reference, so
    // it has to run before this function returns.
    QTimer::singleShot(0, &table, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        opened = menu != nullptr;
        if (!menu)
            return;
        whileOpen();
        for (QAction *action : menu->actions()) {
            if (action->text() == item) {
                menu->setActiveAction(action);
                chosen = true;
            }
        }
        // Escape closes a menu that lacks the item, so its loop ends and the test fails below
        // instead of hanging.
        QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, table.viewport()->mapToGlobal(at));
    QApplication::sendEvent(table.viewport(), &click);
    QCoreApplication::processEvents(); // the timer, when no menu held the loop
    EXPECT_TRUE(opened) << "no menu on row " << row;
    EXPECT_TRUE(chosen) << "no item " << item.toStdString();
}

Session *BottomHarness::connect(const ConnectionConfig &config, const std::optional<QString> &password)
{
    Session *session = harness.add(config, password);
    // Set before connecting, so that the first connection already goes through it and lands in
    // `opened`.
    session->setOpener(test::testOpener({}, opened));
    harness.app->setSelectedConnectionID(config.id);
    test::connectOrFail(session);
    return session;
}

Session *BottomHarness::sqlite(const QString &setup)
{
    return connect(test::sqliteConfig(test::makeSqliteFile(harness.folder, setup)));
}

Session *BottomHarness::postgres(const test::PostgresServer &server)
{
    return connect(test::postgresConfig(server), server.password);
}

OtherClient::OtherClient(const ConnectionConfig &config, const std::optional<QString> &password)
{
    m_connection = test::runTask(Session::open(config, password, std::nullopt)).connection;
    const QString ask = config.kind == DatabaseKind::postgres ? QStringLiteral("SELECT pg_backend_pid()")
                                                              : QStringLiteral("SELECT CONNECTION_ID()");
    const QList<QueryResult> results = test::runTask(m_connection->execute(ask));
    // No result or a null cell leaves the pid empty.
    m_pid = results.value(0).rows.value(0, 0).value_or(QString());
}

OtherClient::~OtherClient()
{
    // A sleep still running is cancelled before the close; a finished one needs no cancel.
    if (m_sleep && !m_sleep->done())
        m_connection->cancel();
    m_connection->close();
}

void OtherClient::startSleeping(int seconds)
{
    const QString sql = m_connection->kind() == DatabaseKind::postgres
        ? QStringLiteral("SELECT pg_sleep(%1)").arg(seconds)
        : QStringLiteral("SELECT SLEEP(%1)").arg(seconds);
    m_sleep = std::make_unique<test::Started<QList<QueryResult>>>(m_connection->execute(sql, std::nullopt));
}

std::optional<DatabaseError> OtherClient::sleepError() const
{
    // Needs an earlier startSleeping. A failure can arrive in the first result or as an exception,
    // and both come back the same way.
    try {
        const QList<QueryResult> results = m_sleep->result();
        return results.value(0).error;
    } catch (const DatabaseError &error) {
        return error;
    }
}

bool OtherClient::answers()
{
    try {
        const QList<QueryResult> results = test::runTask(m_connection->execute(QStringLiteral("SELECT 1"), std::nullopt));
        return !results.isEmpty() && !results.first().error;
    } catch (const DatabaseError &) {
        return false;
    }
}

} // namespace marlox::viewtest
