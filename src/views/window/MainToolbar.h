#pragma once

#include "views/shared/SwapClickGuard.h"

#include <QHash>
#include <QPointer>
#include <QToolBar>

class QAction;
class QLabel;
class QToolButton;

namespace marlox {

class ActiveSelection;
class ElidedLabel;
class Session;

// The window toolbar: the Connections and Tables toggles, Connect or Disconnect and
// Query for the selected connection, the title in the middle, then Export Diagnostics,
// Run or Cancel for a query tab, and the Panel, AI and Inspector toggles. Every item
// follows the models; none registers a shortcut of its own. The items stand in one
// shared row: short of room, the title shortens to a readable start and end, then Export
// Diagnostics, the item a user hardly needs while working, gives up its word, then the
// others theirs. Items that come and go (Connect or Disconnect and Query with a selected
// connection, Run or Cancel for a query tab) keep their place.
class MainToolbar : public QToolBar {
    Q_OBJECT

public:
    explicit MainToolbar(ActiveSelection &selection, QWidget *parent = nullptr);

    // Items by their title ("Connect", "Run", "AI", …); nothing for an unknown title.
    QAction *item(const QString &title) const;
    // The button that shows an item on the bar.
    QToolButton *button(const QString &title) const;
    QLabel *titleView() const;

private:
    void refresh();
    // Shows or hides an item and its button.
    void show(const QString &title, bool visible, bool enabled = true);
    QAction *addItem(const QString &title, const QString &symbol, const QString &help, bool checkable);

    ActiveSelection &m_selection;
    QList<QAction *> m_items;
    QHash<QAction *, QToolButton *> m_buttons;
    ElidedLabel *m_title;
    // Run and Cancel, and Connect and Disconnect, swap under the pointer: the rest of a
    // burst of clicks is dropped.
    SwapClickGuard m_runPresses;
    bool m_cancelShown = false;
    SwapClickGuard m_connectPresses;
    // The session whose Connect or Disconnect the bar shows, and which of the two.
    QPointer<Session> m_connectSession;
    bool m_disconnectShown = false;
};

} // namespace marlox
