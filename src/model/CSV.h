#pragma once

#include "model/ResultRows.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace marlox {

// The delimited text of the whole system (exports, the grid's copy): every line ends
// with a line feed, a field holding the delimiter, a double quote, a line feed or a
// carriage return is quoted with its quotes doubled, and NULL is an empty field.
struct CSV {
    static QString serialize(const QList<CellRow> &rows, const std::optional<QStringList> &header, QChar delimiter);

    // One line of `serialize`, appended to `out`; for callers that stream many rows.
    static void appendLine(QString &out, const CellRow &fields, QChar delimiter);
    static void appendField(QString &out, QStringView field, QChar delimiter);
};

} // namespace marlox
