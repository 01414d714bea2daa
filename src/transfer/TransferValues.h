#pragma once

#include "model/ConnectionEnums.h"
#include "model/BinaryCells.h"
#include "model/TargetColumn.h"

#include <QString>

#include <optional>

namespace marlox::TransferValues {

// What a source column holds, as far as a copy needs to know to create a target column
// that holds every value of it.
enum class ColumnKind {
    boolean,
    integer, // 32 bits
    bigint, // 64 bits
    unsignedBigint, // up to 2^64 - 1
    decimal, // exact digits, the source's precision and scale when it declares them
    floating, // a double (or a float, which a double holds)
    date,
    timestamp,
    timestampWithZone,
    text,
    // Text the engine pads with spaces to the column's length (char(n)); the padding is
    // no part of the value, and goes as the engine's own cast to text drops it.
    paddedText,
    binary,
};

// The kind of a source column from its type name as the source engine spells it. Type
// names are read as whole words: "point" and "interval" are no integers. A MySQL bit(1)
// is a boolean and a wider bit(n) an integer (its values travel as their numbers).
// Whatever is not known (time, uuid, json, arrays, intervals, geometric types, money)
// is text.
ColumnKind columnKind(DatabaseKind source, const QString &typeName);

// The type of the created target column. `sourceType` gives a decimal's precision.
QString targetTypeName(ColumnKind kind, const QString &sourceType, DatabaseKind target);

// A source text as the copy hands it to the writer: padded text without its trailing
// spaces, anything else as the source driver read it. How a value goes into its target
// column is the writer's to decide, by that column's type (TargetColumn): a Boolean into
// a number column as 1 or 0, a time with an offset as its column keeps it (OffsetTimes).
std::optional<QString> converted(const std::optional<QString> &value, ColumnKind kind);

// How the copy hands the cells of a source column to the writer, which takes each value
// by its target column (TargetColumn): bytes as "\x…" text (targetCell), Booleans as the
// source engine's Booleans, a MySQL BIT value as its number, PostgreSQL's bit and bit
// varying values as the bit strings they are, anything else as the engine's text.
TargetColumn::Given givenAs(DatabaseKind source, ColumnKind kind, const QString &typeName);

// One source cell for a target column of `kind`: binary columns take the "\x…" text of
// the cell's bytes (a text's UTF-8 bytes where a SQLite column mixes them), other
// columns the converted text. Nothing when the cell holds binary data that a column of
// another kind cannot hold, or whose bytes were not read (BinaryCells::Kind::lost).
std::optional<Cell> targetCell(const ResultRows &rows, const BinaryCells &binary, qsizetype row, qint64 column,
                               ColumnKind kind);

} // namespace marlox::TransferValues
