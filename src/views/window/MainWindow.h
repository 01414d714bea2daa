#pragma once

#include <QMainWindow>
#include <QPointer>

class QSplitter;

namespace marlox {

class ActiveSelection;
class AppCommands;
class AppModel;
class DetailView;
class MainToolbar;
class SheetHost;
class Updater;

// The main window shell: the connection rail, the split of sidebar, detail area and
// inspector, the menus and the toolbar, and the sheets of the application model. Its
// title is the selected connection's name. Closing it (or Quit) is refused while
// database work is in progress.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kRailNarrowWidth = 200;
    static constexpr int kRailWideWidth = 240;
    static constexpr int kRailWideFrom = 1000;
    // The sidebar's width until the user drags it to one of their own.
    static constexpr int kSidebarWidth = 280;
    static constexpr int kInspectorWidth = 300;

    MainWindow(AppModel &app, Updater &updater, QWidget *parent = nullptr);
    ~MainWindow() override;

    AppModel &app() const { return m_app; }
    ActiveSelection &selection() const { return *m_selection; }
    AppCommands &commands() const { return *m_commands; }
    MainToolbar &toolbar() const { return *m_toolbar; }
    DetailView &detail() const { return *m_detail; }
    SheetHost &sheets() const { return *m_sheets; }
    QWidget *rail() const { return m_rail; }
    QWidget *sidebar() const { return m_sidebar; }
    QWidget *inspector() const { return m_inspector; }
    QSplitter *split() const { return m_split; }

    // The quit guard: false (after telling why, in a window-modal box) while work is in
    // progress; otherwise saves everything, the window's size and place too, and answers
    // true.
    bool mayQuit();
    // Closes the window and ends the program, unless the guard refuses.
    void quit();
    // The settings window, opened when asked and kept until the program ends.
    void showSettings();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshPanes();
    // Shares the split's width among the panes the user has open; one without room steps
    // aside until the window is wide enough again.
    void placePanes();
    void refreshRailWidth();
    void refreshTitle();

    AppModel &m_app;
    ActiveSelection *m_selection;
    MainToolbar *m_toolbar;
    AppCommands *m_commands;
    QWidget *m_content;
    QWidget *m_rail;
    QSplitter *m_split;
    QPointer<QWidget> m_sidebar;
    // Kept across connections, so the work area stays where it is when the user switches.
    int m_sidebarWidth = kSidebarWidth;
    DetailView *m_detail;
    QPointer<QWidget> m_inspector;
    int m_inspectorWidth = kInspectorWidth;
    SheetHost *m_sheets;
    QPointer<QWidget> m_settings;
    bool m_quitting = false;
};

} // namespace marlox
