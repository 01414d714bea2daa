#pragma once

#include "model/Filter.h"
#include "model/Schema.h"
#include "model/TabState.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <optional>

class QTimer;

namespace marlox {

class Session;
class TabModel;

// The open tabs of one session in tab-bar order, the selected one, and the workspace in
// the store that brings them back. Owned by its session, which shows the list to the
// views; the tabs themselves belong to the session.
class TabList : public QObject {
    Q_OBJECT

public:
    explicit TabList(Session &session);

    // See the session's functions of the same names.
    const QList<TabModel *> &tabs() const { return m_tabs; }
    const std::optional<QUuid> &selectedTabID() const { return m_selectedTabID; }
    void setSelectedTabID(const std::optional<QUuid> &id);
    TabModel *activeTab() const;
    TabModel *tab(const QUuid &id) const;
    TabModel *newQueryTab(std::optional<QString> sql, std::optional<QString> title);
    TabModel *openPad();
    TabModel *openTable(TableRef table, std::optional<Filter> filter, bool forceNew);
    void close(QUuid tab, bool force);
    void closeOtherTabs(QUuid except);
    void togglePin(QUuid tab);
    QCoro::Task<void> refreshTablePages();
    bool hasPendingEdits() const;

    // The workspace: written now, written 0.5 s after the last of a burst of requests,
    // and read back (once, when the session is made).
    void persist();
    void schedulePersist();
    void restore();

    // Steps of connecting, disconnecting and losing the connection.
    void clearTableErrors();
    void resetAfterDisconnect();
    void markTablesForReload();

Q_SIGNALS:
    void tabsChanged();
    void selectedTabIDChanged();

private:
    // Appends and selects a tab; `caret` is where its editor's caret starts.
    TabModel *addTab(TabState state, qint64 caret = 0);
    void setTabs(const QList<TabModel *> &tabs);
    void removeTab(TabModel *tab);

    Session &m_session;
    QList<TabModel *> m_tabs;
    std::optional<QUuid> m_selectedTabID;
    QTimer *m_persistTimer = nullptr;
};

} // namespace marlox
