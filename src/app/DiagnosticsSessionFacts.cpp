/*
 * Reads the live session of the selected connection into plain values for the report.
 * selectedSessionFacts finds the session, factsOf turns each of its tabs into flags and a count,
 * and stateOf reduces the session's state to an enum. The results are copies, so they stay as they
 * were when the session changes later.
 */
#include "app/DiagnosticsSessionFacts.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "session/TabModel.h"

namespace marlox {

namespace {

DiagnosticsConnectionState stateOf(const SessionState &state)
{
    if (state.is(SessionState::connecting))
        return DiagnosticsConnectionState::connecting;
    if (state.is(SessionState::connected))
        return DiagnosticsConnectionState::connected;
    if (state.is(SessionState::failed))
        return DiagnosticsConnectionState::failed;
    // Whatever is none of the three states above is reported as disconnected.
    return DiagnosticsConnectionState::disconnected;
}

DiagnosticsTab factsOf(const TabModel &tab, const std::optional<QUuid> &selectedTabID)
{
    DiagnosticsTab facts{tab.id()};
    // Without a selected tab the optional is empty and equals no id.
    facts.selected = selectedTabID == tab.id();
    facts.table = tab.state().kind.kind == TabKind::table;
    facts.pinned = tab.state().isPinned;
    facts.loading = tab.loading();
    facts.running = tab.isRunning();
    facts.pendingEdits = tab.pending().count();
    facts.editingCell = tab.editingCell().has_value();
    return facts;
}

} // namespace

std::optional<DiagnosticsSession> selectedSessionFacts(AppModel &app)
{
    const std::optional<QUuid> selected = app.selectedConnectionID();
    Session *session = selected ? app.session(*selected) : nullptr;
    if (!session)
        return std::nullopt;
    QList<DiagnosticsTab> tabs;
    for (const TabModel *tab : session->tabs())
        tabs.append(factsOf(*tab, session->selectedTabID()));
    return DiagnosticsSession::of(session->config(), stateOf(session->state()), std::move(tabs));
}

} // namespace marlox
