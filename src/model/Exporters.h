#pragma once

#include "model/BinaryCells.h"
#include "model/NumberCells.h"
#include "model/QueryResult.h"
#include "model/SQLDialect.h"
#include "model/Schema.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace marlox::Exporters {

// In the order every format menu lists them.
enum class Format { csv, tsv, json, markdown, insert };

const QList<Format> &allFormats();
// "CSV", "TSV", "JSON", "Markdown", "SQL INSERT": the stored names and the labels.
QString toString(Format format);
std::optional<Format> formatFromString(QStringView text);

// The rows over the given columns, in output column order, as text of one format.
// `header` matters to CSV, TSV and Markdown; `table` to SQL INSERT; `dialect` to SQL
// INSERT and JSON (jsonRows).
QString text(Format format, const QList<ColumnMeta> &columns, const QList<ResultRow> &rows,
             const std::optional<TableRef> &table, SQLDialect dialect, bool header);

// The same text as UTF-8 straight from the result's storage. CSV, TSV and Markdown copy
// each cell's stored bytes unchanged (bytes that are not UTF-8 included). The cells that
// `binary` finds binary are written as their bytes, never as the grid's notation: "\x"
// and lower-case hexadecimal in CSV, TSV and Markdown, a base64 string in JSON, the
// dialect's binary literal (BinaryText::sqlLiteral) in SQL INSERT. SQL INSERT writes the
// cells that `numbers` finds SQLite integers and reals as numbers, and MySQL BIT values
// as numbers too, so that each reads back in its own type.
QByteArray utf8(Format format, const QList<ColumnMeta> &columns, const ResultRows &rows,
                const std::optional<TableRef> &table, SQLDialect dialect, bool header, const BinaryCells &binary = {},
                const NumberCells &numbers = {});

// The first line of an SQL INSERT file: MariaDB's and MySQL's own clients read a file in
// a three-byte UTF-8 unless it says otherwise, and refuse characters beyond it (emoji, a
// country's flag). Nothing for the other engines, whose clients read UTF-8 as it is.
QByteArray insertFilePreamble(SQLDialect dialect);

// One cell as a JSON value, typed by the column's type name.
QJsonValue jsonValue(const Cell &value, const QString &typeName);
// One compact JSON object text per row. Numbers are written with the digits the engine
// gave them where that text is a JSON number of the same value (0.0000899, not 8.99e-05),
// MySQL BIT values as their numbers; MongoDB's numbers as jsonValue makes them.
QStringList jsonRows(const QList<ColumnMeta> &columns, const QList<ResultRow> &rows, SQLDialect dialect);
// The same with the cells that `binary` finds binary as base64 strings of their bytes.
QStringList jsonRows(const QList<ColumnMeta> &columns, const ResultRows &rows, const BinaryCells &binary,
                     SQLDialect dialect);

} // namespace marlox::Exporters
