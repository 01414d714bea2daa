/*
 * Builds and searches a set of row ids held as runs. Lookup and iteration both rely on the runs
 * being sorted and apart, which fromRuns establishes for input in any order.
 */
#include "model/RowSelection.h"

#include <algorithm>

namespace marlox {

RowSelection::RowSelection(std::initializer_list<qint64> ids)
{
    QList<Run> runs;
    runs.reserve(qsizetype(ids.size()));
    for (const qint64 id : ids)
        runs.append({id, id});
    *this = fromRuns(std::move(runs));
}

RowSelection RowSelection::fromRuns(QList<Run> runs)
{
    runs.removeIf([](const Run &run) { return run.last < run.first; });
    std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.first < b.first; });
    RowSelection selection;
    // With the runs sorted by start, a run can only join the latest one kept: 5–7, 1–3 and 4–4
    // become 1–7. The max matters when a run lies inside the one before, as 2–3 in 1–9.
    for (const Run &run : std::as_const(runs)) {
        // Runs that overlap or touch become one.
        if (!selection.m_runs.isEmpty() && run.first - 1 <= selection.m_runs.last().last)
            selection.m_runs.last().last = std::max(selection.m_runs.last().last, run.last);
        else
            selection.m_runs.append(run);
    }
    return selection;
}

RowSelection RowSelection::span(qint64 first, qint64 last)
{
    RowSelection selection;
    if (first <= last)
        selection.m_runs.append({first, last});
    return selection;
}

qint64 RowSelection::size() const
{
    qint64 count = 0;
    for (const Run &run : m_runs)
        count += run.size();
    return count;
}

bool RowSelection::contains(qint64 id) const
{
    // The first run that ends at or after the id holds it when it starts at or before.
    const auto run = std::lower_bound(m_runs.cbegin(), m_runs.cend(), id,
                                      [](const Run &candidate, qint64 value) { return candidate.last < value; });
    return run != m_runs.cend() && run->first <= id;
}

RowSelection::const_iterator RowSelection::begin() const
{
    return m_runs.isEmpty() ? end() : const_iterator(&m_runs, 0, m_runs.first().first);
}

RowSelection::const_iterator &RowSelection::const_iterator::operator++()
{
    // Leaving the last run keeps the old id, which is harmless because equality ignores the id
    // once the run index equals the run count.
    if (m_id < (*m_runs)[m_run].last) {
        ++m_id;
    } else if (++m_run < m_runs->size()) {
        m_id = (*m_runs)[m_run].first;
    }
    return *this;
}

} // namespace marlox
