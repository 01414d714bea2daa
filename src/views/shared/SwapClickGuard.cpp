/*
 * Judges a press by its time since one mark, which swapped() sets and each dropped press moves
 * forward.
 */
#include "views/shared/SwapClickGuard.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace marlox {

SwapClickGuard::SwapClickGuard(Clock clock, Interval interval)
    : m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      m_interval(interval ? std::move(interval) : Interval([] {
          return std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
      }))
{
}

void SwapClickGuard::swapped()
{
    m_burstMark = m_clock();
}

bool SwapClickGuard::inBurst() const
{
    // Without a swap so far, no press is dropped. At an interval of 500 ms, a press 499 ms after
    // the mark is dropped and one at 500 passes.
    return m_burstMark && m_clock() - *m_burstMark < m_interval();
}

bool SwapClickGuard::takesPress()
{
    if (!inBurst())
        return true;
    m_burstMark = m_clock(); // the burst goes on
    return false;
}

} // namespace marlox
