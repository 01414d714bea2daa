// Column types of a created target table, and values as the target takes them.
#include "transfer/TransferValues.h"

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::TransferValues;

namespace {

constexpr DatabaseKind pg = DatabaseKind::postgres;
constexpr DatabaseKind my = DatabaseKind::mysql;
constexpr DatabaseKind lite = DatabaseKind::sqlite;

} // namespace

// Each row: a source engine and type, and the type created for it on PostgreSQL,
// MySQL/MariaDB and SQLite. Every created type holds every value of its source type.
TEST(TransferValues, CreatedColumnsHoldEverySourceValue)
{
    struct Case {
        DatabaseKind source;
        const char *type;
        const char *postgres;
        const char *mysql;
        const char *sqlite;
    };
    const QList<Case> cases{
        // Integers by width: a 64-bit source never lands in a 32-bit column.
        {pg, "bigint", "bigint", "bigint", "INTEGER"},
        {pg, "integer", "integer", "int", "INTEGER"},
        {pg, "smallint", "integer", "int", "INTEGER"},
        {pg, "bigserial", "bigint", "bigint", "INTEGER"},
        {my, "int(11)", "integer", "int", "INTEGER"},
        {my, "int(10) unsigned", "bigint", "bigint", "INTEGER"},
        {my, "bigint(20) unsigned", "numeric(20,0)", "bigint unsigned", "TEXT"},
        {lite, "INTEGER", "bigint", "bigint", "INTEGER"},
        {lite, "INT", "bigint", "bigint", "INTEGER"},
        // SQLite keeps a Boolean as the integer 1 or 0. A Boolean column is read as every
        // writer reads one (TargetColumn::isBooleanType), whether unsigned or not.
        {my, "tinyint(1)", "boolean", "tinyint(1)", "INTEGER"},
        {my, "tinyint(1) unsigned", "boolean", "tinyint(1)", "INTEGER"},
        {my, "tinyint(4) unsigned", "integer", "int", "INTEGER"},
        {lite, "tinyint(1)", "boolean", "tinyint(1)", "INTEGER"},
        {pg, "boolean", "boolean", "tinyint(1)", "INTEGER"},
        {lite, "BOOLEAN", "boolean", "tinyint(1)", "INTEGER"},
        // A MySQL BIT value travels as its number; PostgreSQL's bit strings stay text.
        {my, "bit(1)", "boolean", "tinyint(1)", "INTEGER"},
        {my, "bit(8)", "bigint", "bigint", "INTEGER"},
        {my, "bit(63)", "bigint", "bigint", "INTEGER"},
        {my, "bit(64)", "numeric(20,0)", "bigint unsigned", "TEXT"},
        {pg, "bit(8)", "text", "longtext", "TEXT"},
        // Doubles stay doubles; exact decimals keep their digits.
        {pg, "double precision", "double precision", "double", "REAL"},
        {pg, "real", "double precision", "double", "REAL"},
        {lite, "REAL", "double precision", "double", "REAL"},
        {my, "double", "double precision", "double", "REAL"},
        {pg, "numeric(12,2)", "numeric(12,2)", "decimal(12,2)", "TEXT"},
        {pg, "numeric", "numeric", "decimal(65,30)", "TEXT"},
        {lite, "DECIMAL(10,5)", "numeric(10,5)", "decimal(10,5)", "TEXT"},
        // Long text fits MariaDB only as longtext.
        {pg, "text", "text", "longtext", "TEXT"},
        {pg, "character varying(40)", "text", "longtext", "TEXT"},
        {pg, "character(4)", "text", "longtext", "TEXT"},
        {my, "mediumtext", "text", "longtext", "TEXT"},
        // Binary values go into binary columns.
        {pg, "bytea", "bytea", "longblob", "BLOB"},
        {my, "varbinary(200)", "bytea", "longblob", "BLOB"},
        {my, "longblob", "bytea", "longblob", "BLOB"},
        {lite, "BLOB", "bytea", "longblob", "BLOB"},
        // Instants and dates.
        {pg, "timestamp with time zone", "timestamptz", "datetime(6)", "TIMESTAMPTZ"},
        {lite, "TIMESTAMPTZ", "timestamptz", "datetime(6)", "TIMESTAMPTZ"},
        {pg, "timestamp(3) without time zone", "timestamp", "datetime(6)", "DATETIME"},
        {my, "datetime(6)", "timestamp", "datetime(6)", "DATETIME"},
        {lite, "DATETIME", "timestamp", "datetime(6)", "DATETIME"},
        {pg, "date", "date", "date", "DATE"},
        // Words that merely contain "int" are no integers; unknown kinds are text.
        {pg, "interval", "text", "longtext", "TEXT"},
        {pg, "point", "text", "longtext", "TEXT"},
        {pg, "integer[]", "text", "longtext", "TEXT"},
        {pg, "bytea[]", "text", "longtext", "TEXT"},
        {pg, "money", "text", "longtext", "TEXT"},
        {pg, "time without time zone", "text", "longtext", "TEXT"},
        {pg, "uuid", "text", "longtext", "TEXT"},
        {pg, "jsonb", "text", "longtext", "TEXT"},
        {lite, "", "text", "longtext", "TEXT"},
    };
    for (const Case &c : cases) {
        const ColumnKind kind = columnKind(c.source, QString::fromLatin1(c.type));
        const QString type = QString::fromLatin1(c.type);
        EXPECT_EQ(targetTypeName(kind, type, pg), QLatin1String(c.postgres)) << c.type;
        EXPECT_EQ(targetTypeName(kind, type, my), QLatin1String(c.mysql)) << c.type;
        EXPECT_EQ(targetTypeName(kind, type, lite), QLatin1String(c.sqlite)) << c.type;
    }
}

// Booleans and times stay as they are here: what a target column makes of them is the
// writer's to decide, from that column's type (TargetColumn, OffsetTimes).
TEST(TransferValues, CharPaddingGoesAndBooleansAndTimesStayAsTheyAre)
{
    struct Case {
        std::optional<QString> value;
        ColumnKind kind;
        std::optional<QString> expected;
    };
    const QList<Case> cases{
        {"t", ColumnKind::boolean, "t"},
        {"1", ColumnKind::boolean, "1"},
        {std::nullopt, ColumnKind::boolean, std::nullopt},
        {"2024-03-07 23:30:00+01", ColumnKind::timestampWithZone, "2024-03-07 23:30:00+01"},
        {"2024-01-01 01:00:00-05:30", ColumnKind::timestamp, "2024-01-01 01:00:00-05:30"},
        {"infinity", ColumnKind::timestampWithZone, "infinity"},
        // The spaces that pad a char(n) value go; the value's own leading ones stay.
        {" Q5 ", ColumnKind::paddedText, " Q5"},
        {"    ", ColumnKind::paddedText, ""},
        {"a b", ColumnKind::paddedText, "a b"},
        {"Q51 ", ColumnKind::text, "Q51 "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(converted(c.value, c.kind), c.expected) << c.value.value_or("NULL").toStdString();
    EXPECT_EQ(columnKind(pg, QStringLiteral("character(4)")), ColumnKind::paddedText);
    EXPECT_EQ(columnKind(pg, QStringLiteral("bpchar")), ColumnKind::paddedText);
    EXPECT_EQ(columnKind(my, QStringLiteral("char(4)")), ColumnKind::paddedText);
    EXPECT_EQ(columnKind(lite, QStringLiteral("CHAR(4)")), ColumnKind::text); // SQLite keeps the spaces it is given
}

// A binary column takes the bytes of each cell (a SQLite text's UTF-8 among them); a
// text column refuses a binary cell, and no column takes bytes that were not read.
TEST(TransferValues, BinaryCellsTravelAsTheirBytes)
{
    // Columns 0 to 3 as SQLite pages hold them, their BLOBs' hexadecimal in 4 to 7; column
    // 8 as MySQL pages hold it, its base64 in 9 (NULL: the server refused to encode it).
    const ResultRows rows{ResultRow{0,
                                    {QStringLiteral("X'00FF7F'"), QStringLiteral("X''"), QStringLiteral("é"), std::nullopt,
                                     QStringLiteral("00FF7F"), QString(), std::nullopt, std::nullopt,
                                     QStringLiteral("<BLOB 20000000 bytes>"), std::nullopt}}};
    BinaryCells binary;
    for (int column = 0; column < 4; ++column)
        binary.add(column, BinaryCells::Encoding::hex, column + 4);
    binary.add(8, BinaryCells::Encoding::base64, 9);
    EXPECT_EQ(targetCell(rows, binary, 0, 0, ColumnKind::binary), Cell(QStringLiteral("\\x00ff7f")));
    EXPECT_EQ(targetCell(rows, binary, 0, 1, ColumnKind::binary), Cell(QStringLiteral("\\x")));
    EXPECT_EQ(targetCell(rows, binary, 0, 2, ColumnKind::binary), Cell(QStringLiteral("\\xc3a9")));
    EXPECT_EQ(targetCell(rows, binary, 0, 3, ColumnKind::binary), std::optional<Cell>(Cell()));
    EXPECT_EQ(targetCell(rows, binary, 0, 0, ColumnKind::text), std::nullopt);
    EXPECT_EQ(targetCell(rows, binary, 0, 2, ColumnKind::text), Cell(QStringLiteral("é")));
    EXPECT_EQ(targetCell(rows, binary, 0, 8, ColumnKind::binary), std::nullopt);
}
