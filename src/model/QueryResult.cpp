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
    const QString time = durationIsScriptTotal ? QString() : QStringLiteral(" \u00B7 ") + format(duration);
    if (isRowSet())
        return countedRows(rows.size(), truncated ? "+" : "") + time;
    if (!affectedRows)
        return QStringLiteral("OK") + time;
    return countedRows(*affectedRows, "") + QStringLiteral(" affected") + time;
}

void QueryResult::shareScriptTime(QList<QueryResult> &results, double seconds)
{
    if (results.size() < 2)
        return;
    for (QueryResult &result : results) {
        result.duration = seconds;
        result.durationIsScriptTotal = true;
    }
}

std::optional<double> QueryResult::scriptTotal(const QList<QueryResult> &results)
{
    for (const QueryResult &result : results) {
        if (result.durationIsScriptTotal)
            return result.duration;
    }
    return std::nullopt;
}

QString QueryResult::format(double seconds)
{
    if (seconds < 1)
        return fixedText(seconds * 1000, 0) + QStringLiteral(" ms");
    return fixedText(seconds, 2) + QStringLiteral(" s");
}

} // namespace marlox
