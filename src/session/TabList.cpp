/*
 * Keeps the open tabs in order together with the id of the selected one. Adding, closing and
 * pinning build a new list, hand it to setTabs, which signals only a real difference, and then
 * persist. The selection is an id rather than a pointer, so it may name a tab that is gone; the
 * first tab then counts as active.
 */
#include "session/TabList.h"

#include "session/Session.h"

#include "model/SQLDialect.h"
#include "model/UuidText.h"
#include "session/TabModel.h"
#include "store/LocalStore.h"

#include <algorithm>

namespace marlox {

namespace {

// A table tab that may be reloaded without losing the user's work.
bool isCleanTableTab(const TabModel &tab)
{
    return tab.state().kind.kind == TabKind::table && tab.pending().isEmpty() && !tab.editingCell();
}

} // namespace

TabList::TabList(Session &session) : QObject(&session), m_session(session)
{
}

void TabList::setTabs(const QList<TabModel *> &tabs)
{
    // Compares pointers and their order, so a change within a tab's own state does not count as a
    // change of the list.
    if (m_tabs == tabs)
        return;
    m_tabs = tabs;
    Q_EMIT tabsChanged();
}

TabModel *TabList::tab(const QUuid &id) const
{
    const auto found = std::find_if(m_tabs.cbegin(), m_tabs.cend(), [&](const TabModel *tab) { return tab->id() == id; });
    return found == m_tabs.cend() ? nullptr : *found;
}

TabModel *TabList::activeTab() const
{
    if (m_selectedTabID) {
        if (TabModel *selected = tab(*m_selectedTabID))
            return selected;
    }
    return m_tabs.isEmpty() ? nullptr : m_tabs.first();
}

void TabList::setSelectedTabID(const std::optional<QUuid> &id)
{
    if (m_selectedTabID == id)
        return;
    const std::optional<QUuid> previous = m_selectedTabID;
    m_selectedTabID = id;
    Q_EMIT selectedTabIDChanged();
    // A tab that was just closed is no longer found here; removeTab has already cancelled its
    // section load.
    if (previous) {
        if (TabModel *left = tab(*previous))
            left->cancelSectionLoad();
    }
    // Asks for the active tab rather than the new id, because without a selection the first tab is
    // the one shown.
    if (TabModel *active = activeTab())
        active->setPresentedSection(std::nullopt);
}

TabModel *TabList::addTab(TabState state, qint64 caret)
{
    auto *created = new TabModel(std::move(state), &m_session, &m_session);
    created->setCursorUTF16(caret); // before selecting it shows the tab
    QList<TabModel *> tabs = m_tabs;
    tabs.append(created);
    // The tab must be in the list before it is selected: receivers of the selection signal look it
    // up by id.
    setTabs(tabs);
    setSelectedTabID(created->id());
    persist();
    return created;
}

// Leaves the selection and the saved state alone; callers must settle both afterwards.
void TabList::removeTab(TabModel *tab)
{
    // A closed tab's results have nowhere to go: its statements stop, on the server too,
    // as a disconnect stops them, whichever way the tab was closed.
    m_session.cancel(tab);
    tab->cancelSectionLoad();
    QList<TabModel *> tabs = m_tabs;
    tabs.removeOne(tab);
    setTabs(tabs);
    // Late answers of its loads may still hold the tab: it goes once they have returned.
    tab->deleteLater();
}

TabModel *TabList::newQueryTab(std::optional<QString> sql, std::optional<QString> title)
{
    QString text;
    bool prefilled = false;
    // Any given text, even an empty one, wins over the SELECT derived from the active table tab.
    if (sql) {
        text = *sql;
    } else if (const TabModel *active = activeTab(); active && active->state().kind.kind == TabKind::table) {
        text = SQLDialect::forKind(m_session.config().kind)
                   .pageSQL(active->state().kind.tableRef, {}, {}, std::nullopt, {}, 100, 0)
            + u';';
        prefilled = true;
    }

    // Counts the query tabs open now, whatever their titles: with two open, the next default title
    // is "Query 3".
    const auto queryTabs = std::count_if(m_tabs.cbegin(), m_tabs.cend(), [](const TabModel *tab) {
        return tab->state().kind.kind == TabKind::query;
    });
    TabState state;
    state.kind = TabKind::forQuery();
    state.title = title ? *title : QStringLiteral("Query ") + QString::number(queryTabs + 1);
    state.sql = text;
    state.pageSize = 10;
    // Typing goes on after a SELECT written for the user, not in front of it.
    return addTab(std::move(state), prefilled ? text.size() : 0);
}

// Keeps to a single pad: the stored text is read only when a new tab is made, so an open pad keeps
// what was typed in it.
TabModel *TabList::openPad()
{
    const auto pad = std::find_if(m_tabs.cbegin(), m_tabs.cend(), [](const TabModel *tab) {
        return tab->state().kind.kind == TabKind::pad;
    });
    if (pad != m_tabs.cend()) {
        setSelectedTabID((*pad)->id());
        return *pad;
    }
    TabState state;
    state.kind = TabKind::forPad();
    state.title = QStringLiteral("Query Pad");
    state.sql = m_session.store().setting(QStringLiteral("queryPad")).value_or(QString());
    state.pageSize = 10;
    return addTab(std::move(state));
}

TabModel *TabList::openTable(TableRef table, std::optional<Filter> filter, bool forceNew)
{
    // A filter or forceNew always gets a tab of its own, so a filter never replaces what an open
    // tab shows.
    if (!filter && !forceNew) {
        const auto open = std::find_if(m_tabs.cbegin(), m_tabs.cend(), [&](const TabModel *tab) {
            return tab->state().kind.kind == TabKind::table && tab->state().kind.tableRef == table;
        });
        if (open != m_tabs.cend()) {
            setSelectedTabID((*open)->id());
            return *open;
        }
    }
    TabState state;
    const bool qualified = m_session.config().kind == DatabaseKind::mysql && table.schema;
    // The title has to be built before the table reference is moved into the tab's kind below.
    state.title = qualified ? *table.schema + u'.' + table.name : table.name;
    state.kind = TabKind::forTable(std::move(table));
    state.pageSize = m_session.app() ? m_session.app()->tablePageSize() : 10;
    if (filter)
        state.addFilter(*filter);
    return addTab(std::move(state));
}

void TabList::close(QUuid id, bool force)
{
    if (m_session.app())
        m_session.app()->appendDiagnostic(QStringLiteral("closeRequested tab=") + uuidText(id));
    TabModel *closing = tab(id);
    if (!closing || (!force && closing->state().isPinned))
        return;

    // Taken before the removal, so that the right-hand neighbour moves into this place. With tabs
    // A, B, C, closing B (1) selects C, while closing C (2) selects min(2, 1) = 1, which is B.
    const qsizetype position = m_tabs.indexOf(closing);
    removeTab(closing);
    if (m_selectedTabID == id) {
        if (m_tabs.isEmpty())
            setSelectedTabID(std::nullopt);
        else
            setSelectedTabID(m_tabs.at(std::min(position, m_tabs.size() - 1))->id());
    }
    persist();
    if (m_session.app())
        m_session.app()->appendDiagnostic(QStringLiteral("closeCompleted tab=") + uuidText(id));
}

void TabList::closeOtherTabs(QUuid except)
{
    // Iterates over a copy, since removeTab replaces m_tabs on each call.
    const QList<TabModel *> tabs = m_tabs;
    for (TabModel *tab : tabs) {
        if (tab->id() != except && !tab->state().isPinned)
            removeTab(tab);
    }
    setSelectedTabID(except);
    persist();
}

void TabList::togglePin(QUuid id)
{
    TabModel *pinning = tab(id);
    if (!pinning)
        return;
    TabState state = pinning->state();
    state.isPinned = !state.isPinned;
    // Must come before the sorting below, which reads the pin from each tab's state.
    pinning->setState(state);

    // Two passes put pinned tabs first and keep the order within both groups: with B pinned in A,
    // B, C, pinning C gives B, C, A.
    QList<TabModel *> ordered;
    std::copy_if(m_tabs.cbegin(), m_tabs.cend(), std::back_inserter(ordered),
                 [](const TabModel *tab) { return tab->state().isPinned; });
    std::copy_if(m_tabs.cbegin(), m_tabs.cend(), std::back_inserter(ordered),
                 [](const TabModel *tab) { return !tab->state().isPinned; });
    setTabs(ordered);
    persist();
}

QCoro::Task<void> TabList::refreshTablePages()
{
    // The list may change while a page loads; the tabs taken at the start are worked
    // through, kept alive by their guards.
    QList<QPointer<TabModel>> tabs;
    for (TabModel *tab : std::as_const(m_tabs))
        tabs.append(tab);
    // Each tab is tested again when its turn comes: during an earlier reload it may have been
    // deleted or the user may have begun an edit, which a reload would lose. Only local data is
    // used here, so the loop does not depend on the list's members after a wait.
    for (const QPointer<TabModel> &tab : std::as_const(tabs)) {
        if (tab && isCleanTableTab(*tab))
            co_await tab->reload();
    }
}

bool TabList::hasPendingEdits() const
{
    // An open cell editor counts as well, though its value is not yet among the pending changes.
    return std::any_of(m_tabs.cbegin(), m_tabs.cend(), [](const TabModel *tab) {
        return !tab->pending().isEmpty() || tab->editingCell();
    });
}

void TabList::clearTableErrors()
{
    for (TabModel *tab : std::as_const(m_tabs)) {
        if (tab->state().kind.kind == TabKind::table)
            tab->setError(std::nullopt);
    }
}

// Applies to every tab and drops pending edits too, unlike markTablesForReload, which passes over
// tabs with unsaved work.
void TabList::resetAfterDisconnect()
{
    for (TabModel *tab : std::as_const(m_tabs)) {
        tab->setResult(std::nullopt);
        tab->setResults({});
        tab->setColumnsInfo({});
        tab->setHasLoaded(false);
        tab->discard();
        tab->markPageUnverified();
    }
}

void TabList::markTablesForReload()
{
    for (TabModel *tab : std::as_const(m_tabs)) {
        // A tab with edits keeps its columns and page, as those edits were made against them.
        if (!isCleanTableTab(*tab))
            continue;
        tab->setHasLoaded(false);
        tab->setColumnsInfo({});
        tab->setStructureGeneration(std::nullopt);
        tab->markPageUnverified();
    }
}

} // namespace marlox
