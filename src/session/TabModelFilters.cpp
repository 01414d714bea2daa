/*
 * Edits the tab's filter and sort settings: the draft is copied into the live state only on apply,
 * while a sort changes the live state at once and reloads the page.
 */
#include "session/TabModel.h"

#include "session/Session.h"

#include <QPointer>

namespace marlox {

void TabModel::applyFilterDraft()
{
    TabState state = m_state;
    state.filterGroups = m_filterDraft.filterGroups;
    state.groupConjunction = m_filterDraft.groupConjunction;
    state.rawWhere = m_filterDraft.rawWhere;
    state.page = 0;
    setState(state);
    // The old total counted rows under the old filter, so it goes together with the old page
    // index.
    setTotalCount(std::nullopt);
}

void TabModel::moveFiltersToRaw()
{
    const bool anyFilter = std::any_of(m_filterDraft.filterGroups.cbegin(), m_filterDraft.filterGroups.cend(),
                                       [](const FilterGroup &group) { return !group.filters.isEmpty(); });
    if (!anyFilter)
        return;
    TabState draft = m_filterDraft;
    const std::optional<QString> rendered = m_session->config().kind == DatabaseKind::mongo
        ? FilterSQL::mongoFilter(draft.filterGroups, draft.groupConjunction, draft.rawWhere)
        : FilterSQL::whereClause(draft.filterGroups, draft.groupConjunction, draft.rawWhere, dialect(), floatColumns());
    draft.rawWhere = rendered.value_or(QString());
    // The rendered text already contains the groups and the earlier raw text, so groups left here
    // would be applied twice.
    draft.filterGroups.clear();
    setFilterDraft(draft);
}

QCoro::Task<void> TabModel::sort(qint64 columnIndex, bool ascending)
{
    if (!m_result || columnIndex < 0 || columnIndex >= m_result->columns.size())
        co_return;
    TabState state = m_state;
    state.sort = {SortKey{m_result->columns.at(columnIndex).name, ascending}};
    setState(state);
    state.page = 0;
    setState(state);
    co_await loadPage(true);
}

} // namespace marlox
