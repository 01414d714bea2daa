/*
 * Builds the main window and keeps its panes, title and rail in step with the model and the
 * selection. Signals from both lead to refreshPanes(), which creates or drops the side panes and
 * then has placePanes() divide the split's width; a resize of the split runs placePanes() alone.
 * The dragged widths live in the window rather than in the panes, so they outlast a pane that is
 * rebuilt. Closing runs through closeEvent(), where mayQuit() either refuses or saves, and quit()
 * relies on that same path.
 */
#include "views/window/MainWindow.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "views/shared/Fonts.h"
#include "views/shared/PlainText.h"
#include "views/window/ActiveSelection.h"
#include "views/window/AppCommands.h"
#include "views/window/DetailView.h"
#include "views/window/MainToolbar.h"
#include "views/window/PaneFit.h"
#include "views/window/SheetHost.h"
#include "views/window/SlotFactory.h"
#include "views/window/WindowPlace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QSplitter>

#include <algorithm>

namespace marlox {

// Members are initialised in the order the header declares them: the toolbar, the commands and the
// detail view take the selection, the rail needs the content widget and the detail view needs the
// split. Moving a declaration can hand a constructor a pointer that is not set yet.
MainWindow::MainWindow(AppModel &app, Updater &updater, QWidget *parent)
    : QMainWindow(parent),
      m_app(app),
      m_selection(new ActiveSelection(app, this)),
      m_toolbar(new MainToolbar(*m_selection, this)),
      m_commands(new AppCommands(*m_selection, updater, *this)),
      m_content(new QWidget(this)),
      m_rail(Slots::connectionRail(app, m_content)),
      m_split(new QSplitter(Qt::Horizontal, m_content)),
      m_detail(new DetailView(*m_selection, m_split)),
      m_sheets(nullptr)
{
    setObjectName(QStringLiteral("MainWindow"));
    setMinimumSize(900, 560);
    resize(1280, 820);
    // Comes after the default size, so that a restored place has the last word.
    WindowPlace::restore(*this, app.store());
    setFont(Fonts::ui(13));
    setUnifiedTitleAndToolBarOnMac(true);
    addToolBar(Qt::TopToolBarArea, m_toolbar);

    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_rail);
    row->addWidget(m_split, 1);
    m_split->addWidget(m_detail);
    // Dragging a divider cannot squeeze a pane to nothing; a pane goes away only by being hidden.
    m_split->setChildrenCollapsible(false);
    // What the user drags a side pane to is its width from then on.
    connect(m_split, &QSplitter::splitterMoved, this, [this] {
        // QSplitter sends this signal for a dragged handle but not for setSizes(), so widths that
        // placePanes() squeezes never replace the user's own. A hidden pane is skipped, as its
        // width says nothing about the drag.
        if (m_sidebar && m_sidebar->isVisible())
            m_sidebarWidth = m_sidebar->width();
        if (m_inspector && m_inspector->isVisible())
            m_inspectorWidth = m_inspector->width();
    });
    m_content->installEventFilter(this);
    m_split->installEventFilter(this);
    setCentralWidget(m_content);

    m_sheets = new SheetHost(*m_selection, this);

    connect(m_commands, &AppCommands::quitRequested, this, &MainWindow::quit);
    connect(m_commands, &AppCommands::settingsRequested, this, &MainWindow::showSettings);
    connect(m_selection, &ActiveSelection::sessionSwitched, this, &MainWindow::refreshPanes);
    connect(m_selection, &ActiveSelection::changed, this, &MainWindow::refreshTitle);
    for (auto signal : {&AppModel::showConnectionsChanged, &AppModel::showTablesChanged, &AppModel::showInspectorChanged,
                        &AppModel::frontPaneChanged})
        connect(&app, signal, this, &MainWindow::refreshPanes);
    // The signals report only later changes, so the first state is fetched by hand.
    refreshPanes();
    refreshRailWidth();
    refreshTitle();
}

MainWindow::~MainWindow()
{
    // The settings window has no parent to delete it. The QPointer is null if it was never opened
    // or is already gone, and deleting null does nothing.
    delete m_settings;
}

void MainWindow::refreshTitle()
{
    Session *session = m_selection->session();
    setWindowTitle(session ? session->config().displayName() : QStringLiteral("Tovarin"));
}

void MainWindow::refreshPanes()
{
    m_rail->setVisible(m_app.showConnections());

    Session *session = m_selection->session();
    const bool wantSidebar = m_app.showTables() && session;
    // A sidebar belongs to one session: another selection builds a fresh one.
    if (m_sidebar && (!wantSidebar || m_sidebar->property("session").value<QObject *>() != session)) {
        // deleteLater() leaves the old pane in the split until the event loop turns, so it is
        // hidden at once. Clearing the pointer lets the next block build a new sidebar and makes
        // placePanes() treat the old one as leaving.
        m_sidebar->hide();
        m_sidebar->deleteLater();
        m_sidebar = nullptr;
    }
    if (wantSidebar && !m_sidebar) {
        m_sidebar = Slots::sidebar(m_app, *session, m_split);
        // Remembers whose sidebar this is; the check above compares it with the selected session
        // on the next refresh.
        m_sidebar->setProperty("session", QVariant::fromValue<QObject *>(session));
        m_sidebar->setMinimumWidth(210);
        m_sidebar->setMaximumWidth(420);
        m_split->insertWidget(0, m_sidebar);
        m_split->setStretchFactor(0, 0);
    }

    // Unlike the sidebar, the inspector is not tied to a session and stays when the selection
    // changes.
    if (m_app.showInspector() && !m_inspector) {
        m_inspector = Slots::inspector(m_app, m_split);
        m_inspector->setMinimumWidth(240);
        m_inspector->setMaximumWidth(400);
        m_split->addWidget(m_inspector);
    } else if (!m_app.showInspector() && m_inspector) {
        m_inspector->hide();
        m_inspector->deleteLater();
        m_inspector = nullptr;
    }
    // The detail area takes what the side panes leave.
    m_split->setStretchFactor(m_split->indexOf(m_detail), 1);
    placePanes();
}

void MainWindow::placePanes()
{
    const auto side = [](const QWidget *pane, int preferred) {
        // A pane that does not exist counts as not open. The remembered width is kept within the
        // pane's limits, since fitPanes() knows only the lower one.
        return pane ? SidePane{true, pane->minimumWidth(), std::clamp(preferred, pane->minimumWidth(), pane->maximumWidth())}
                    : SidePane{};
    };
    // With a split of 900, handles of 5, a detail minimum of 400 and side panes preferring 280 and
    // 300, the detail area would get 310, so 90 is lacking. The inspector gives 60, down to its
    // minimum of 240, and the sidebar gives 30, leaving 250, 400 and 240. Below 860 even the
    // minimums do not fit and one pane steps aside.
    const PaneWidths widths = fitPanes(m_split->width(), m_split->handleWidth(), m_detail->minimumWidth(),
                                       side(m_sidebar, m_sidebarWidth), side(m_inspector, m_inspectorWidth),
                                       m_app.frontPane());
    // A pane without room steps aside for now; the user's choice to have it stays, and
    // the menus and the toolbar tell what the user sees.
    if (m_sidebar)
        m_sidebar->setVisible(widths.sidebar > 0);
    if (m_inspector)
        m_inspector->setVisible(widths.inspector > 0);
    // Aside means open but without room; a pane the user has closed is not reported as aside.
    m_app.setTablesAside(m_sidebar && widths.sidebar == 0);
    m_app.setInspectorAside(m_inspector && widths.inspector == 0);
    QList<int> sizes;
    // setSizes() takes the sizes by position in the split, so the list follows the split's own
    // order, including panes still waiting for deletion.
    for (int i = 0; i < m_split->count(); ++i) {
        const QWidget *pane = m_split->widget(i);
        sizes.append(pane == m_detail      ? widths.detail
                     : pane == m_sidebar   ? widths.sidebar
                     : pane == m_inspector ? widths.inspector
                                           : 0); // a pane on its way out
    }
    m_split->setSizes(sizes);
}

void MainWindow::refreshRailWidth()
{
    // The width compared is that of the whole content, rail included, so changing the rail cannot
    // flip the answer: 999 gives 200 and 1000 gives 240.
    m_rail->setFixedWidth(m_content->width() < kRailWideFrom ? kRailNarrowWidth : kRailWideWidth);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::Resize)
        refreshRailWidth();
    // Before the split shares out its new width, so that no pane lies over another.
    if (watched == m_split && event->type() == QEvent::Resize)
        placePanes();
    // The filter only watches; the event still reaches the widget.
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::mayQuit()
{
    if (const std::optional<QString> blocker = m_app.restartBlocker()) {
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tovarin"), QString(), QMessageBox::NoButton, this);
        box->setObjectName(QStringLiteral("quitRefused"));
        setPlainTexts(*box, QStringLiteral("Finish your database work before restarting"), *blocker);
        box->addButton(QStringLiteral("Return to Workspace"), QMessageBox::AcceptRole);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so the refusal is answered while the box is still on screen; the
        // box deletes itself when closed.
        box->open();
        return false;
    }
    m_app.persistAll();
    WindowPlace::keep(*this, m_app.store());
    return true;
}

void MainWindow::quit()
{
    // close() runs closeEvent() and with it the guard, and returns false when the event was
    // ignored.
    if (close())
        QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!mayQuit()) {
        event->ignore();
        return;
    }
    // It is a top-level window of its own; left open, it would keep Qt from seeing the last window
    // closed.
    if (m_settings)
        m_settings->close();
    event->accept();
}

void MainWindow::showSettings()
{
    if (!m_settings) {
        m_settings = Slots::settingsWindow(m_app);
        m_settings->setWindowTitle(QStringLiteral("Settings"));
        // As tall as its content, over the window that opened it; later openings keep
        // where the user left it.
        m_settings->adjustSize();
        // Needs the size that adjustSize() has just set. For a frame centred on (800, 500) and a
        // window of 600 by 400, whose centre is (299, 199), the corner goes to (501, 301).
        m_settings->move(frameGeometry().center() - m_settings->rect().center());
    }
    m_settings->show();
    // The window may already be open behind others, where show() alone changes nothing.
    m_settings->raise();
    m_settings->activateWindow();
}

} // namespace marlox
