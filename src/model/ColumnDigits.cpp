/*
 * Measures how wide the numbers of each column get, one record at a time; the two maxima are
 * independent and may come from different texts.
 */
#include "model/ColumnDigits.h"

#include "model/CSVTypeInference.h"
#include "model/DecimalNumber.h"

#include <algorithm>

namespace marlox {

void ColumnDigits::add(const QString &text)
{
    if (const std::optional<DecimalNumber> number = DecimalNumber::read(CSVTypeInference::trimmed(text))) {
        integer = std::max(integer, number->integerDigits());
        fraction = std::max(fraction, number->fractionDigits());
    }
}

void ColumnDigits::addRecord(QList<ColumnDigits> &columns, const QStringList &record)
{
    // The list only grows: a shorter record leaves the columns beyond it untouched.
    if (columns.size() < record.size())
        columns.resize(record.size());
    for (qsizetype i = 0; i < record.size(); ++i)
        columns[i].add(record[i]);
}

} // namespace marlox
