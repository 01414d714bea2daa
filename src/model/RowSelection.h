#pragma once

#include <QList>
#include <QtGlobal>

#include <initializer_list>
#include <iterator>

namespace marlox {

// The grid rows a tab has selected, by row id (result rows 0 and up, staged inserts −1,
// −2, …), held as runs of consecutive ids: every row of a million-row result is one run,
// so selecting all of it, comparing or copying the selection costs next to nothing.
// Runs are kept sorted, apart and not touching, so equal selections have equal runs.
class RowSelection {
public:
    struct Run {
        qint64 first = 0;
        qint64 last = 0; // inclusive

        qint64 size() const { return last - first + 1; }
        friend bool operator==(const Run &, const Run &) = default;
    };

    RowSelection() = default;
    RowSelection(std::initializer_list<qint64> ids);
    // The runs in any order, overlapping or touching; empty runs (last < first) are dropped.
    static RowSelection fromRuns(QList<Run> runs);
    // The ids first…last; nothing when last < first.
    static RowSelection span(qint64 first, qint64 last);

    bool isEmpty() const { return m_runs.isEmpty(); }
    qint64 size() const;
    bool contains(qint64 id) const;
    // The smallest id; the selection must not be empty.
    qint64 first() const { return m_runs.first().first; }
    const QList<Run> &runs() const { return m_runs; }

    // The ids in ascending order.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = qint64;
        using difference_type = qint64;
        using pointer = const qint64 *;
        using reference = qint64;

        const_iterator() = default;
        const_iterator(const QList<Run> *runs, qsizetype run, qint64 id) : m_runs(runs), m_run(run), m_id(id) {}
        qint64 operator*() const { return m_id; }
        const_iterator &operator++();
        const_iterator operator++(int)
        {
            const_iterator copy = *this;
            ++*this;
            return copy;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b)
        {
            return a.m_run == b.m_run && (a.m_run == a.m_runs->size() || a.m_id == b.m_id);
        }

    private:
        const QList<Run> *m_runs = nullptr;
        qsizetype m_run = 0;
        qint64 m_id = 0;
    };
    const_iterator begin() const;
    const_iterator end() const { return {&m_runs, m_runs.size(), 0}; }

    friend bool operator==(const RowSelection &, const RowSelection &) = default;

private:
    QList<Run> m_runs;
};

} // namespace marlox
