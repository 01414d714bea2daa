#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace marlox {

// The most digits before and after the point that the numbers among a column's texts
// have: what an exact column created for them must hold. Texts that are no number take
// no room (a column of another kind refuses them when they are met).
struct ColumnDigits {
    qsizetype integer = 0;
    qsizetype fraction = 0;

    // A text as a file holds it: spaces around the number are no part of it.
    void add(const QString &text);
    // Each cell of `record` into its column's digits, the list growing to the record's
    // width.
    static void addRecord(QList<ColumnDigits> &columns, const QStringList &record);

    friend bool operator==(const ColumnDigits &, const ColumnDigits &) = default;
};

} // namespace marlox
