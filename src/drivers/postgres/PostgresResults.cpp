/*
 * Turns libpq results into the program's own columns, rows and errors. Successful results are read
 * by resultColumns() for the header and by rowValues() or appendRows() for the cells; failed ones
 * go to makeError(), which also translates the error position. The functions keep no state and
 * only borrow the PGresult, so the caller must keep it alive during the call and free it
 * afterwards.
 */
#include "drivers/postgres/PostgresResults.h"

#include "model/Utf8Text.h"

#include <libpq-fe.h>

namespace marlox {

void PGresultDeleter::operator()(PGresult *result) const
{
    PQclear(result);
}

namespace postgres {

namespace {

std::optional<QString> field(const PGresult *result, int code)
{
    const char *text = PQresultErrorField(result, code);
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text);
}

} // namespace

QString typeName(const PostgresTypeNames &types, quint32 oid)
{
    const auto found = types.constFind(oid);
    if (found == types.constEnd())
        return QStringLiteral("oid:") + QString::number(oid);
    if (found->startsWith(QLatin1Char('_')))
        return found->mid(1) + QStringLiteral("[]");
    return *found;
}

QList<ColumnMeta> resultColumns(const PGresult *result, const PostgresTypeNames &types)
{
    QList<ColumnMeta> columns;
    const int count = PQnfields(result);
    columns.reserve(count);
    for (int i = 0; i < count; ++i)
        columns.append({i, QString::fromUtf8(PQfname(result, i)), typeName(types, PQftype(result, i))});
    return columns;
}

CellRow rowValues(const PGresult *result, int row)
{
    CellRow values;
    const int count = PQnfields(result);
    values.reserve(count);
    for (int column = 0; column < count; ++column) {
        // PQgetvalue returns an empty string for NULL as well, so only PQgetisnull can tell the
        // two apart.
        if (PQgetisnull(result, row, column))
            values.append(std::nullopt);
        else
            values.append(utf8Text(QByteArrayView(PQgetvalue(result, row, column), PQgetlength(result, row, column))));
    }
    return values;
}

qsizetype appendRows(ResultRows &rows, const PGresult *result, std::optional<qint64> limit)
{
    const int count = PQntuples(result);
    const int fields = PQnfields(result);
    int row = 0;
    // The limit counts the rows already held, not just this result's: with 98 held, a limit of 100
    // and 5 rows arriving, 2 are added and 3 is returned.
    for (; row < count && (!limit || rows.size() < *limit); ++row) {
        // The hot path of every query: bytes go from libpq's buffer into the packed row
        // storage without a QString per cell.
        rows.beginRow(rows.size());
        for (int column = 0; column < fields; ++column) {
            if (PQgetisnull(result, row, column))
                rows.appendNull();
            else
                rows.appendCell(QByteArrayView(PQgetvalue(result, row, column), PQgetlength(result, row, column)));
        }
    }
    return count - row;
}

// A surrogate pair is one character but two units: in an "a", an emoji stored as a pair and a "b",
// character 2 starts at offset 1 + 2 = 3. A lone surrogate counts as one character.
qsizetype utf16Offset(const QString &text, qint64 characters)
{
    qsizetype offset = 0;
    for (qint64 seen = 0; seen < characters && offset < text.size(); ++seen) {
        const bool pair = text.at(offset).isHighSurrogate() && offset + 1 < text.size()
            && text.at(offset + 1).isLowSurrogate();
        offset += pair ? 2 : 1;
    }
    return offset;
}

DatabaseError makeError(const PGresult *result, const QString &script)
{
    DatabaseError error;
    // Errors that libpq raises itself can lack the separate fields, so the full message text
    // stands in.
    if (const auto primary = field(result, PG_DIAG_MESSAGE_PRIMARY))
        error.message = *primary;
    else
        error.message = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    error.detail = field(result, PG_DIAG_MESSAGE_DETAIL);
    error.hint = field(result, PG_DIAG_MESSAGE_HINT);
    error.sqlState = field(result, PG_DIAG_SQLSTATE);
    error.column = field(result, PG_DIAG_COLUMN_NAME);
    if (const auto position = field(result, PG_DIAG_STATEMENT_POSITION)) {
        // The server counts from 1 and utf16Offset() from 0, hence the subtraction before and the
        // addition after. Position 3 behind one surrogate pair gives utf16Offset(script, 2) = 3,
        // stored as 4.
        if (const auto characters = plainDecimal(*position); characters && *characters > 0)
            error.position = utf16Offset(script, *characters - 1) + 1;
    }
    // 57014 is PostgreSQL's query_canceled state.
    error.cancelled = error.sqlState == QLatin1String("57014");
    return error;
}

std::optional<quint32> plainDecimal(QStringView text)
{
    // Ten digits suffice for 4294967295, the largest quint32, and keep the 64-bit sum far from
    // overflow. 4294967296 passes this test and is refused by the range check below.
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + quint64(c.unicode() - '0');
    }
    if (value > 0xFFFFFFFFu)
        return std::nullopt;
    return quint32(value);
}

} // namespace postgres
} // namespace marlox
