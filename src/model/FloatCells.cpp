#include "model/FloatCells.h"

#include "model/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace marlox {

bool isMySQLFloatType(QStringView columnType)
{
    const QStringView type = columnType.trimmed();
    if (!type.startsWith(u"float", Qt::CaseInsensitive))
        return false;
    return type.size() == 5 || type[5] == u'(' || type[5] == u' ';
}

QString exactFloatValue(const QString &quotedColumn)
{
    // Adding a double makes the sum a double, which the server writes with every digit.
    return quotedColumn + QStringLiteral(" + 0e0");
}

QString exactFloatColumn(SQLDialect dialect, const QString &column)
{
    const QString quoted = dialect.quoteIdentifier(column);
    return exactFloatValue(quoted) + QStringLiteral(" AS ") + quoted;
}

void restoreFloats(QueryResult &result, const QList<qint64> &columns)
{
    if (columns.isEmpty())
        return;
    for (ColumnMeta &column : result.columns) {
        if (columns.contains(column.index))
            column.typeName = QStringLiteral("float");
    }
    const ResultRows &read = result.rows;
    ResultRows rows;
    for (qsizetype row = 0; row < read.size(); ++row) {
        rows.beginRow(read.rowId(row));
        for (qsizetype cell = 0; cell < read.cellCount(row); ++cell) {
            const std::optional<QByteArrayView> utf8 = read.isNull(row, cell) ? std::nullopt : read.utf8(row, cell);
            if (!utf8) {
                rows.appendNull();
                continue;
            }
            // The double of a float converts back to that float exactly.
            const std::optional<double> value = columns.contains(cell) ? parseCNumber(*utf8) : std::nullopt;
            if (value)
                rows.appendCell(floatText(float(*value)));
            else
                rows.appendCell(*utf8);
        }
    }
    result.rows = std::move(rows);
}

std::optional<QString> floatComparand(QStringView text)
{
    // A FLOAT column reads a text as a double first and then rounds it to a float.
    const std::optional<double> number = parseDouble(text.trimmed());
    if (!number || !std::isfinite(*number) || std::fabs(*number) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, double(float(*number)), std::chars_format::scientific);
    return QString::fromLatin1(buffer, written.ptr - buffer);
}

} // namespace marlox
