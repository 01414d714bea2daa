#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;

namespace marlox {

class ActiveSelection;
enum class EditCommand;
class Updater;

// The menu bar of the main window: File, Edit, View, Query, Connection and Help with
// their items, shortcuts and actions. Titles and enablement follow every model value
// they read and the keyboard focus (a cell edit in progress enables Apply Changes…), so
// that a shortcut works exactly while its item is enabled.
class AppCommands : public QObject {
    Q_OBJECT

public:
    AppCommands(ActiveSelection &selection, Updater &updater, QMainWindow &window);

    // An item by its key: the title it has in the Parts' first form ("Save Query…" and
    // "Apply Changes…" are one item, "saveOrApply"); see the source for the keys.
    QAction *action(const QString &key) const { return m_actions.value(key); }
    QList<QMenu *> menus() const { return m_menus; }

Q_SIGNALS:
    void settingsRequested();
    void quitRequested();

protected:
    // Lets a command win its key over a text field that would take it (Ctrl+K deletes
    // to the line end in a line edit on X11).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *add(QMenu *menu, const QString &key, const QString &title, const QKeySequence &shortcut = {});
    void buildFile(QMenu *menu);
    void buildEdit(QMenu *menu);
    void buildView(QMenu *menu);
    void buildQuery(QMenu *menu);
    void buildConnection(QMenu *menu);
    void buildHelp(QMenu *menu);
    void refresh();
    // The standard Edit items follow what the focused widget can do.
    void refreshEdit();
    void formatSQL();

    ActiveSelection &m_selection;
    Updater &m_updater;
    QMainWindow &m_window;
    QHash<QString, QAction *> m_actions;
    QList<QMenu *> m_menus;
    QActionGroup *m_rowHeights = nullptr;
    QList<std::pair<QAction *, EditCommand>> m_editActions;
    // The widget the Edit items act on: the last one to hold the focus outside the menus
    // (a menu bar opened with Alt takes the focus itself).
    QPointer<QWidget> m_editTarget;
};

} // namespace marlox
