#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "session/Session.h"
#include "session/TabModel.h"

namespace marlox {

class AppModel;

// Follows the selected connection's session and its active tab, and says `changed()`
// whenever anything that the menus, the toolbar and the window read of them changes:
// the selection itself, the session's state, connection, running list, tabs,
// transaction and row-change flags, and the active tab's state, loading, running,
// staged edits, undo steps, cell edit and apply and undo requests. Reading `session()` creates the
// selected connection's session, as every view of the window does.
class ActiveSelection : public QObject {
    Q_OBJECT

public:
    explicit ActiveSelection(AppModel &app, QObject *parent = nullptr);

    AppModel &app() const { return m_app; }
    Session *session() const;
    TabModel *activeTab() const;

Q_SIGNALS:
    void changed();
    // The selected session is another one (or none).
    void sessionSwitched();

private:
    void follow();
    void watchSession(Session *session);
    void watchTab(TabModel *tab);

    AppModel &m_app;
    QPointer<Session> m_session;
    QPointer<TabModel> m_tab;
    QList<QMetaObject::Connection> m_sessionLinks;
    QList<QMetaObject::Connection> m_tabLinks;
};

} // namespace marlox
