#pragma once

#include "model/DatabaseError.h"
#include "model/QueryResult.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

typedef struct pg_result PGresult;

namespace marlox {

using PostgresTypeNames = QHash<quint32, QString>;

// Frees a libpq result when it goes out of scope.
struct PGresultDeleter {
    void operator()(PGresult *result) const;
};
using PGresultPtr = std::unique_ptr<PGresult, PGresultDeleter>;

// Conversions from libpq results into the records every driver shares.
namespace postgres {

// Array types ("_int4") read as "int4[]"; a type the map does not know as "oid:" and its number.
QString typeName(const PostgresTypeNames &types, quint32 oid);
QList<ColumnMeta> resultColumns(const PGresult *result, const PostgresTypeNames &types);
CellRow rowValues(const PGresult *result, int row);
// Appends the result's rows to `rows`, numbering them on from the rows already there,
// until `limit` rows are held; returns how many rows of the result did not fit.
qsizetype appendRows(ResultRows &rows, const PGresult *result, std::optional<qint64> limit);

// The error a failed result carries. `script` is the text the server was sent: its
// error position counts characters from there and is converted into the one-based UTF-16
// position used for every position and range in this program.
DatabaseError makeError(const PGresult *result, const QString &script);

// The UTF-16 offset in `text` at which character `characters` (counting from 0, a
// character being one Unicode code point, as the server counts) starts. Clamped to the
// text's length.
qsizetype utf16Offset(const QString &text, qint64 characters);

// A PostgreSQL object id or process id as a plain decimal integer; nothing for any other
// text, so that such a number can be written into SQL as is.
std::optional<quint32> plainDecimal(QStringView text);

} // namespace postgres
} // namespace marlox
