#pragma once

#include "platform/Updater.h"
#include "session/SessionTestSupport.h"
#include "support/EventWait.h"
#include "views/window/MainWindow.h"

#include <QMessageBox>

#include <memory>

class QAction;

namespace marlox {
class ConnectionOverlay;
class WorkspaceView;
}

namespace marlox::test {

// The main window on a store of its own, shown, as the program builds it.
class WindowHarness : public AppHarness {
public:
    WindowHarness();
    ~WindowHarness();

    // Saves the connection, selects it and answers its session.
    Session *select(const ConnectionConfig &config, const std::optional<QString> &password = std::nullopt);
    // Selects the server and connects; the test has failed unless the session ends connected.
    Session *selectConnected(const PostgresServer &pg);
    // Selects the server, connects, turns auto-commit off and runs `sql` in a new query
    // tab, which leaves a transaction open there; answers the tab.
    TabModel *selectWithOpenTransaction(const PostgresServer &pg, const QString &sql);

    QAction *command(const QString &key) const;
    QAction *toolbarItem(const QString &title) const;
    WorkspaceView *workspace() const;
    ConnectionOverlay *overlay() const;
    // The visible message box of that name, once it shows (nothing after `timeoutMs`).
    QMessageBox *messageBox(const QString &objectName, int timeoutMs = 2000) const;
    // Clicks the button with that text in the box.
    static void answer(QMessageBox *box, const QString &buttonText);

    Updater updater;
    std::unique_ptr<MainWindow> window;
};

// Texts of the visible, enabled items: a picture of a menu as the user meets it.
QStringList enabledCommands(const WindowHarness &harness, const QStringList &keys);

// What the layout check finds in the window once it has settled: nothing, or what it
// still finds after a few seconds.
QStringList settledLayoutProblems(QWidget *window);

} // namespace marlox::test
