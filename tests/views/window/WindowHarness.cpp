/*
 * Drives a real main window for tests: the constructor shows it on the inherited `app`, and the
 * select methods build on one another, from a selected connection to a connected session to an
 * open transaction. The lookups then reach into that window for commands, toolbar items, overlay
 * and message boxes. Expectations here record a failure without stopping the test, so a failed
 * lookup still returns null to its caller.
 */
#include "WindowHarness.h"

#include "support/EventWait.h"
#include "support/RunTask.h"
#include "layoutcheck/LayoutCheck.h"
#include "views/window/AppCommands.h"
#include "views/window/DetailView.h"
#include "views/window/MainToolbar.h"
#include "views/window/WorkspaceView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>

namespace marlox::test {

WindowHarness::WindowHarness()
{
    window = std::make_unique<MainWindow>(*app, updater);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

WindowHarness::~WindowHarness()
{
    // The window was built on `app` and `updater`, so it goes while both still exist.
    window.reset();
}

Session *WindowHarness::select(const ConnectionConfig &config, const std::optional<QString> &password)
{
    Session *session = add(config, password);
    app->setSelectedConnectionID(config.id);
    // Lets events queued by the new selection run before the caller looks at the window.
    QCoreApplication::processEvents();
    return session;
}

Session *WindowHarness::selectConnected(const PostgresServer &pg)
{
    Session *session = select(postgresConfig(pg), pg.password);
    connectOrFail(session);
    return session;
}

TabModel *WindowHarness::selectWithOpenTransaction(const PostgresServer &pg, const QString &sql)
{
    Session *session = selectConnected(pg);
    // Must come before the statement runs, or it would not leave a transaction open.
    session->setAutoCommit(false);
    TabModel *tab = session->newQueryTab(sql);
    runTask(tab->runCurrentStatement());
    return tab;
}

QAction *WindowHarness::command(const QString &key) const
{
    QAction *found = window->commands().action(key);
    EXPECT_TRUE(found) << key.toStdString();
    return found;
}

QAction *WindowHarness::toolbarItem(const QString &title) const
{
    QAction *found = window->toolbar().item(title);
    EXPECT_TRUE(found) << title.toStdString();
    return found;
}

WorkspaceView *WindowHarness::workspace() const
{
    return window->detail().workspace();
}

ConnectionOverlay *WindowHarness::overlay() const
{
    return workspace() ? workspace()->overlay() : nullptr;
}

QMessageBox *WindowHarness::messageBox(const QString &objectName, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    // Looks once even with a timeout of 0, then handles events for up to 20 ms between looks.
    do {
        for (QMessageBox *box : window->findChildren<QMessageBox *>(objectName)) {
            if (box->isVisible())
                return box;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (!deadline.hasExpired());
    return nullptr;
}

void WindowHarness::answer(QMessageBox *box, const QString &buttonText)
{
    for (QAbstractButton *button : box->buttons()) {
        // Button texts may carry a shortcut marker: "&Delete" matches "Delete".
        if (button->text().remove(u'&') == buttonText) {
            QTest::mouseClick(button, Qt::LeftButton);
            QCoreApplication::processEvents();
            return;
        }
    }
    ADD_FAILURE() << "no button " << buttonText.toStdString();
}

QStringList enabledCommands(const WindowHarness &harness, const QStringList &keys)
{
    QStringList enabled;
    for (const QString &key : keys) {
        if (harness.command(key)->isEnabled())
            enabled.append(key);
    }
    return enabled;
}

QStringList settledLayoutProblems(QWidget *window)
{
    QStringList problems;
    // Each try overwrites `problems`, so after five seconds it holds the last check's findings,
    // not a collection of them all.
    if (QTest::qWaitFor([&] { return (problems = layoutProblems(window)).isEmpty(); }, 5000))
        return {};
    return problems;
}

} // namespace marlox::test
