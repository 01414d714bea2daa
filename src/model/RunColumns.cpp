/*
 * Collects column names across pages in first-seen order; placed() accepts a page only once
 * widen() has taken in all its names.
 */
#include "model/RunColumns.h"

#include "model/DatabaseError.h"

namespace marlox {

void RunColumns::widen(const QList<ColumnMeta> &page)
{
    for (const ColumnMeta &column : page) {
        if (!m_names.contains(column.name))
            m_names.append(column.name);
    }
}

QList<ColumnMeta> RunColumns::placed(const QList<ColumnMeta> &page) const
{
    // The loop below walks only the set's names, so without this check an unknown field would be
    // dropped silently.
    for (const ColumnMeta &column : page) {
        if (!m_names.contains(column.name))
            throw DatabaseError(QStringLiteral("The field \"") + column.name
                                + QStringLiteral("\" appeared after the export had written its header (the "
                                                 "collection changed meanwhile). Export again."));
    }
    QList<ColumnMeta> columns;
    columns.reserve(m_names.size());
    for (const QString &name : m_names) {
        const auto found = std::find_if(page.cbegin(), page.cend(), [&](const ColumnMeta &c) { return c.name == name; });
        // Names a, b, c and a page with c at index 0 and a at index 1 give the indexes 1, -1, 0.
        columns.append(found == page.cend() ? ColumnMeta{-1, name, QString()} : ColumnMeta{found->index, name, found->typeName});
    }
    return columns;
}

} // namespace marlox
