/*
 * Saves a session's open tabs to the local store and builds them again from it. Each tab becomes
 * one row of compact JSON in tab-bar order, while the selected tab's ID is a separate setting
 * keyed by the session's ID. Restoring decodes the rows first and settles the selection last.
 */
#include "session/TabList.h"

#include "session/Session.h"

#include "model/UuidText.h"
#include "session/TabModel.h"
#include "store/LocalStore.h"

#include <QJsonDocument>
#include <QTimer>

#include <chrono>

namespace marlox {

namespace {

QString selectedTabKey(const QUuid &connectionID)
{
    return QStringLiteral("selectedTab.") + uuidText(connectionID);
}

std::optional<TabState> decodeTab(const QString &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    // A top-level array such as [] parses without an error, so the object check is what rejects
    // it.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return TabState::fromJson(document.object());
}

} // namespace

void TabList::persist()
{
    QStringList rows;
    for (const TabModel *tab : std::as_const(m_tabs)) {
        // A state that cannot be written is left out; the others close up.
        if (const std::optional<OrderedJsonObject> json = tab->state().toJson())
            rows.append(QString::fromUtf8(json->toCompactJson()));
    }
    m_session.store().saveWorkspaceJSON(rows, m_session.id());
    m_session.store().setSetting(selectedTabKey(m_session.id()),
                       m_selectedTabID ? std::optional(uuidText(*m_selectedTabID)) : std::nullopt);
}

void TabList::schedulePersist()
{
    using namespace std::chrono_literals;
    // Made on the first request and then reused; requests at 0 and 300 ms give one write at about
    // 800 ms.
    if (!m_persistTimer) {
        // Owned by the session: a session that is gone writes nothing.
        m_persistTimer = new QTimer(this);
        m_persistTimer->setSingleShot(true);
        m_persistTimer->setInterval(500ms);
        QObject::connect(m_persistTimer, &QTimer::timeout, this, &TabList::persist);
    }
    m_persistTimer->start(); // a pending request starts over
}

void TabList::restore()
{
    QList<TabModel *> restored;
    for (const QString &json : m_session.store().workspaceJSON(m_session.id())) {
        // One unreadable row never costs the others.
        if (std::optional<TabState> state = decodeTab(json))
            restored.append(new TabModel(std::move(*state), &m_session, &m_session));
    }
    setTabs(restored);

    // The stored ID may name a tab whose row was left out or unreadable, so it is looked up in the
    // list set above. On a miss the first tab is selected.
    const std::optional<QString> stored = m_session.store().setting(selectedTabKey(m_session.id()));
    const std::optional<QUuid> wanted = stored ? uuidFromText(*stored) : std::nullopt;
    if (wanted && tab(*wanted))
        setSelectedTabID(wanted);
    else
        setSelectedTabID(restored.isEmpty() ? std::nullopt : std::optional(restored.first()->id()));
}

} // namespace marlox
