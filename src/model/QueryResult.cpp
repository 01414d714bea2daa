#include "model/QueryResult.h"

#include "model/NumberText.h"

namespace marlox {

size_t qHash(const ColumnMeta &column, size_t seed)
{
    return qHashMulti(seed, column.index, column.name, column.typeName);
}

namespace {

QString countedRows(qint64 count, const char *suffix)
{
    return QString::number(count) + QLatin1String(suffix) + QLatin1String(count == 1 ? " row" : " rows");
}

} // namespace

QString QueryResult::summary() const
{
    if (error)
        return error->cancelled ? QStringLiteral("Cancelled") : QStringLiteral("Error");
    const QString separator = QStringLiteral(" \u00B7 ");
    if (isRowSet())
        return countedRows(rows.size(), truncated ? "+" : "") + separator + format(duration);
    if (!affectedRows)
        return QStringLiteral("OK") + separator + format(duration);
    return countedRows(*affectedRows, "") + QStringLiteral(" affected") + separator + format(duration);
}

QString QueryResult::format(double seconds)
{
    if (seconds < 1)
        return fixedText(seconds * 1000, 0) + QStringLiteral(" ms");
    return fixedText(seconds, 2) + QStringLiteral(" s");
}

} // namespace marlox
