/*
 * Counts down three seconds and then connects a session that is disconnected and selected. Each
 * countdown stores a fresh id in m_autoConnectAttempt; a cancel or a newer countdown replaces it,
 * and the older coroutine ends at its next check.
 */
#include "session/Session.h"

#include "concurrency/OwnedSleep.h"

#include <QScopeGuard>

#include <chrono>

namespace marlox {

using namespace std::chrono_literals;

void Session::cancelAutoConnect()
{
    m_autoConnectAttempt = QUuid::createUuid();
    setAutoConnectCountdown(std::nullopt);
    m_autoConnectCancelled = true;
}

bool Session::autoConnectStillWanted(const QUuid &countdown) const
{
    return m_autoConnectAttempt == countdown && m_state.is(SessionState::disconnected) && m_app
        && m_app->selectedConnectionID() == m_id;
}

QCoro::Task<void> Session::autoConnectWhenVisible(CancelToken viewTask)
{
    if (!m_state.is(SessionState::disconnected) || m_autoConnectCancelled || !m_app
        || m_app->selectedConnectionID() != m_id)
        co_return;

    const QUuid countdown = QUuid::createUuid();
    m_autoConnectAttempt = countdown;
    const QPointer<Session> self(this);
    // A newer countdown that has taken over the id keeps its displayed seconds.
    const auto clearCountdown = qScopeGuard([self, countdown] {
        if (self && self->m_autoConnectAttempt == countdown)
            self->setAutoConnectCountdown(std::nullopt);
    });

    if (viewTask.isCancelled())
        co_return;
    for (int seconds = 3; seconds >= 1; --seconds) {
        if (!autoConnectStillWanted(countdown))
            co_return;
        setAutoConnectCountdown(seconds);
        co_await sleepWhileAlive(this, 1s);
        if (!self || viewTask.isCancelled())
            co_return;
    }
    if (!autoConnectStillWanted(countdown))
        co_return;
    // connect() starts with cancelAutoConnect(), which replaces the id, so the guard above then
    // finds nothing left to clear.
    co_await connect();
}

} // namespace marlox
