#pragma once

#include "model/QueryResult.h"

#include <QList>
#include <QStringList>

namespace marlox {

// One column set for a run that writes pages which each bring their own columns
// (MongoDB documents have no fixed fields): a file with one header must place every
// page's values under the header's names, never by position.
class RunColumns {
public:
    // Adds the page's column names the set lacks, at its end, in the page's order.
    void widen(const QList<ColumnMeta> &page);
    // The set's columns reading the page's values of the same names (a name the page
    // lacks reads as a missing value). Throws DatabaseError when the page holds a name
    // outside the set: its values would have no heading.
    QList<ColumnMeta> placed(const QList<ColumnMeta> &page) const;

    const QStringList &names() const { return m_names; }

private:
    QStringList m_names;
};

} // namespace marlox
