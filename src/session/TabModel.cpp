/*
 * Sets up a tab's model and handles the writes that have side effects: a state write can cancel
 * the section load or replace the filter draft, and a write of staged edits records the value it
 * replaces for undo.
 */
#include "session/TabModel.h"

namespace marlox {

// Members are initialised in declaration order: m_id copies from the parameter before m_state
// moves it away, and m_pageUnverified reads m_state afterwards. Reordering the declarations in the
// class would break this.
TabModel::TabModel(TabState state, Session *session, QObject *parent)
    : QObject(parent),
      m_filterDraft(state),
      m_sectionLoadID(QUuid::createUuid()),
      m_counting(false),
      m_countRequest(QUuid::createUuid()),
      m_structureRequest(QUuid::createUuid()),
      m_structureLoading(false),
      m_loading(false),
      m_pageReloadRequested(false),
      m_restoringPending(false),
      m_showUndo(false),
      m_showApply(false),
      m_hasLoaded(false),
      m_selectedResultIndex(0),
      m_isRunning(false),
      m_cursorUTF16(0),
      m_editorScroll(0),
      m_editorSelectionToken(0),
      m_showExplain(false),
      m_lastRunOffset(0),
      m_id(state.id),
      m_session(session),
      m_state(std::move(state)),
      m_pageUnverified(m_state.page > 0)
{
}

void TabModel::setState(const TabState &state)
{
    const TabState previous = m_state;
    m_state = state;
    Q_EMIT stateChanged();

    // Compared after the signal, so a directly connected listener still sees the old filter draft.
    if (m_state.segment != previous.segment)
        cancelSectionLoad();
    if (m_state.filterGroups != previous.filterGroups || m_state.groupConjunction != previous.groupConjunction
        || m_state.rawWhere != previous.rawWhere)
        setFilterDraft(m_state);
}

void TabModel::setPending(const PendingChanges &pending)
{
    if (m_pending == pending)
        return;
    const PendingChanges previous = std::exchange(m_pending, pending);
    if (!m_restoringPending) {
        QList<PendingChanges> steps = m_pendingUndo;
        steps.append(previous);
        // With 50 steps held, the next edit makes 51 and the oldest is dropped.
        while (steps.size() > kMaxPendingUndo)
            steps.removeFirst();
        setPendingUndo(steps);
    }
    Q_EMIT pendingChanged();
}

void TabModel::cancelSectionLoad()
{
    if (m_sectionLoad)
        m_sectionLoad->cancel();
    m_sectionLoad.reset();
    setSectionLoadID(QUuid::createUuid());
    setPresentedSection(std::nullopt);
}

} // namespace marlox
