/*
 * Keeps two sets of signal links, one to the selected session and one to its active tab, and turns
 * what they report into changed(). follow() moves the session links first, then the tab links, and
 * emits only afterwards, so receivers find both sets in place. A session's own tab signals move
 * just the tab links.
 */
#include "views/window/ActiveSelection.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "session/TabModel.h"

namespace marlox {

namespace {

void dropAll(QList<QMetaObject::Connection> &links)
{
    // A session or tab that is no longer selected may live on, so its links have to be cut by
    // hand.
    for (const QMetaObject::Connection &link : std::as_const(links))
        QObject::disconnect(link);
    links.clear();
}

} // namespace

ActiveSelection::ActiveSelection(AppModel &app, QObject *parent) : QObject(parent), m_app(app)
{
    connect(&app, &AppModel::selectedConnectionIDChanged, this, &ActiveSelection::follow);
    connect(&app, &AppModel::configsChanged, this, &ActiveSelection::follow);
    connect(&app, &AppModel::sessionsChanged, this, &ActiveSelection::follow);
    // Picks up a selection made earlier. Nobody can be connected to this object yet, so users of
    // it read the first state themselves.
    follow();
}

Session *ActiveSelection::session() const
{
    const std::optional<QUuid> selected = m_app.selectedConnectionID();
    return selected ? m_app.session(*selected) : nullptr;
}

TabModel *ActiveSelection::activeTab() const
{
    Session *current = session();
    return current ? current->activeTab() : nullptr;
}

void ActiveSelection::follow()
{
    Session *current = session();
    // Worked out before watchSession() overwrites m_session, because sessionSwitched() has to wait
    // until the tab links have moved too.
    const bool switched = current != m_session;
    if (switched)
        watchSession(current);
    watchTab(activeTab());
    if (switched)
        Q_EMIT sessionSwitched();
    Q_EMIT changed();
}

void ActiveSelection::watchSession(Session *session)
{
    dropAll(m_sessionLinks);
    m_session = session;
    if (!session)
        return;
    const auto refresh = [this] { Q_EMIT changed(); };
    // These signals can mean another active tab, so the links move before anyone is told.
    const auto retab = [this] {
        watchTab(activeTab());
        Q_EMIT changed();
    };
    m_sessionLinks = {
        connect(session, &Session::stateChanged, this, refresh),
        connect(session, &Session::connectionChanged, this, refresh),
        connect(session, &Session::runningChanged, this, refresh),
        connect(session, &Session::inTransactionChanged, this, refresh),
        connect(session, &Session::changingRowsChanged, this, refresh),
        connect(session, &Session::rowUndoHistoryChanged, this, refresh),
        connect(session, &Session::configChanged, this, refresh),
        connect(session, &Session::tabsChanged, this, retab),
        connect(session, &Session::selectedTabIDChanged, this, retab),
        connect(session, &QObject::destroyed, this, &ActiveSelection::follow),
    };
}

void ActiveSelection::watchTab(TabModel *tab)
{
    // The same tab needs no new links. m_tab turns null by itself when its tab is destroyed, so
    // null can match null while old handles are still listed; that case goes on to clear them.
    if (tab == m_tab && (tab || m_tabLinks.isEmpty()))
        return;
    dropAll(m_tabLinks);
    m_tab = tab;
    if (!tab)
        return;
    const auto refresh = [this] { Q_EMIT changed(); };
    m_tabLinks = {
        connect(tab, &TabModel::stateChanged, this, refresh),
        connect(tab, &TabModel::loadingChanged, this, refresh),
        connect(tab, &TabModel::isRunningChanged, this, refresh),
        connect(tab, &TabModel::pendingChanged, this, refresh),
        connect(tab, &TabModel::pendingUndoChanged, this, refresh),
        connect(tab, &TabModel::editingCellChanged, this, refresh),
        connect(tab, &TabModel::showApplyChanged, this, refresh),
        connect(tab, &TabModel::rowIdentifierChanged, this, refresh),
        connect(tab, &TabModel::showUndoChanged, this, refresh),
    };
}

} // namespace marlox
