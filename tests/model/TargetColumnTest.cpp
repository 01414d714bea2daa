#include "model/TargetColumn.h"

#include <gtest/gtest.h>

using namespace marlox;

namespace {

using Given = TargetColumn::Given;
using Literal = TargetColumn::Literal;

struct Case {
    SQLDialect dialect;
    const char *type;
    Given given;
    const char *text;
    const char *value; // nullptr: refused
    Literal literal;
};

const char *const kOnes64 = "1111111111111111111111111111111111111111111111111111111111111111";

} // namespace

// What each kind of column makes of a text, and how the value goes into a statement.
TEST(TargetColumn, EachColumnTakesATextByItsType)
{
    const SQLDialect pg = SQLDialect::postgres, my = SQLDialect::mysql, lite = SQLDialect::sqlite;
    const Given written = Given::written, engine = Given::engineText, bits = Given::bitString;
    const Given bitNumber = Given::bitNumber, boolean = Given::boolean;
    const Literal quoted = Literal::quoted, bare = Literal::bare, number = Literal::sqliteNumber;
    const QList<Case> cases = {
        // Booleans: the six words in any case, with spaces around; anything else as given.
        {pg, "boolean", written, "yes", "true", quoted},
        {pg, "boolean", engine, " F ", "false", quoted},
        {pg, "boolean", written, "1", "1", quoted},
        {pg, "boolean", written, "maybe", "maybe", quoted},
        {my, "tinyint(1)", written, "true", "1", quoted},
        {my, "tinyint(1)", written, "No", "0", quoted},
        {my, "tinyint(1) unsigned", engine, "t", "1", quoted},
        {my, "tinyint(1)", written, "5", "5", quoted},
        {my, "tinyint(1)", written, "maybe", "maybe", quoted},
        {my, "tinyint(4)", written, "true", "true", quoted},
        {lite, "BOOLEAN", written, "YES", "1", number},
        {lite, "tinyint(1)", written, "f", "0", number},
        {lite, "BOOLEAN", written, "maybe", "maybe", number},
        // Text keeps the cell as read, a word or a number.
        {my, "varchar(10)", written, "true", "true", quoted},
        {pg, "text", engine, "f", "f", quoted},
        {lite, "TEXT", written, "007", "007", quoted},
        // SQLite turns number texts into numbers by affinity, but in a STRICT table's ANY.
        {lite, "INTEGER", written, "007", "007", number},
        {lite, "ANY", written, "007", "007", quoted},
        {lite, "", written, "1e3", "1e3", quoted},
        // MySQL BIT: a whole number as itself, a bit string as its bits.
        {my, "bit(16)", written, "10", "10", bare},
        {my, "bit(16)", written, "0000000000001010", "10", bare},
        {my, "bit(16)", written, "1010", "1010", bare},
        {my, "bit(16)", engine, "0000000000001010", "1010", bare},
        {my, "bit(16)", bits, "11", "3", bare},
        {my, "bit(16)", bits, "0000000000000000000011", "3", bare},
        {my, "bit(16)", bits, "1111111111111111", "65535", bare},
        {my, "bit(64)", bits, "1111111111111111111111111111111111111111111111111111111111111111", "18446744073709551615",
         bare},
        {my, "bit(64)", written, "1000000000000000000000000000000000000000000000000000000000000001", "9223372036854775809",
         bare},
        {my, "bit(2)", written, "10", "2", bare},
        {my, "bit(2)", written, "3", "3", bare},
        {my, "bit(1)", written, "true", "1", bare},
        {my, "bit(1)", engine, "0", "0", bare},
        {my, "bit(16)", written, "65536", nullptr, bare},
        {my, "bit(16)", written, "abc", nullptr, bare},
        {my, "bit(16)", written, "-1", nullptr, bare},
        {my, "bit(16)", bits, "10000000000000000", nullptr, bare},
        {my, "bit(16)", bits, "", nullptr, bare},
        {my, "bit(16)", bits, "12", nullptr, bare},
        // A bit string goes as it is where the column is no BIT.
        {pg, "bit(16)", bits, "0000000000001010", "0000000000001010", quoted},
        {my, "varchar(20)", bits, "0101", "0101", quoted},
        // PostgreSQL bit columns take a MySQL BIT value's number as its binary digits:
        // padded to a bit(n)'s width, as they are in a bit varying.
        {pg, "bit(16)", bitNumber, "10", "0000000000001010", quoted},
        {pg, "bit(16)", bitNumber, "65535", "1111111111111111", quoted},
        {pg, "bit(16)", bitNumber, "0", "0000000000000000", quoted},
        {pg, "bit(1)", bitNumber, "1", "1", quoted},
        {pg, "bit(64)", bitNumber, "18446744073709551615", kOnes64, quoted},
        {pg, "bit(70)", bitNumber, "1", "0000000000000000000000000000000000000000000000000000000000000000000001", quoted},
        {pg, "bit varying(16)", bitNumber, "10", "1010", quoted},
        {pg, "bit varying(16)", bitNumber, "0", "0", quoted},
        {pg, "bit varying", bitNumber, "18446744073709551615", kOnes64, quoted},
        {pg, "bit(16)", bitNumber, "65536", nullptr, quoted},
        {pg, "bit varying(3)", bitNumber, "8", nullptr, quoted},
        {pg, "bit(16)", bitNumber, "18446744073709551616", nullptr, quoted},
        // A written text: in a bit(n) exactly n binary digits are bits and a whole number
        // is a number; in a bit varying 0s and 1s are bits and another number is refused.
        {pg, "bit(16)", written, "0000000000001010", "0000000000001010", quoted},
        {pg, "bit(16)", written, " 10 ", "0000000000001010", quoted},
        {pg, "bit(16)", written, "1010", "0000001111110010", quoted},
        {pg, "bit(2)", written, "10", "10", quoted},
        {pg, "bit(2)", written, "3", "11", quoted},
        {pg, "bit(4)", written, "10000", nullptr, quoted},
        {pg, "bit(16)", written, "X0A", "X0A", quoted},
        {pg, "bit(16)", written, "-1", "-1", quoted},
        {pg, "bit varying(16)", written, "0101", "0101", quoted},
        {pg, "bit varying", written, "10", "10", quoted},
        {pg, "bit varying(16)", written, "12", nullptr, quoted},
        // PostgreSQL's own texts of a value are its to read.
        {pg, "bit(16)", engine, "10", "10", quoted},
        {pg, "bit varying", bits, "0101", "0101", quoted},
        {pg, "bit(4)[]", written, "{1010}", "{1010}", quoted},
        // A Boolean a copy reads: the engine's Boolean in a Boolean column, 1 or 0 in a
        // number column, and as the source wrote it anywhere else.
        {pg, "boolean", boolean, "1", "1", quoted},
        {pg, "integer", boolean, "t", "1", quoted},
        {pg, "numeric(3,0)", boolean, "f", "0", quoted},
        {pg, "integer", boolean, "maybe", "maybe", quoted},
        {pg, "text", boolean, "t", "t", quoted},
        {pg, "character varying(5)", boolean, "f", "f", quoted},
        {pg, "bit(1)", boolean, "t", "1", quoted},
        {my, "tinyint(1)", boolean, "f", "0", quoted},
        {my, "int(11)", boolean, "t", "1", quoted},
        {my, "decimal(3,0) unsigned", boolean, "f", "0", quoted},
        {my, "bit(8)", boolean, "t", "1", bare},
        {my, "varchar(5)", boolean, "f", "f", quoted},
        {my, "tinytext", boolean, "t", "t", quoted},
        {lite, "INTEGER", boolean, "t", "1", number},
        {lite, "BOOLEAN", boolean, "false", "0", number},
        {lite, "TEXT", boolean, "t", "t", quoted},
        {lite, "", boolean, "f", "f", quoted},
        // MySQL numbers take a number with spaces around as the number; text keeps them.
        {my, "int(11)", written, " 7 ", "7", quoted},
        {my, "decimal(5,2) unsigned", engine, "\t7.5 ", "7.5", quoted},
        {my, "tinyint(1) unsigned", written, " 1 ", "1", quoted},
        {my, "double", written, " x ", "x", quoted},
        {my, "varchar(5)", written, " 7 ", " 7 ", quoted},
        {pg, "integer", written, " 7 ", " 7 ", quoted},
        // A value typed over a SQLite number stays a number of its class only in a column
        // without a declared type; a STRICT table's ANY keeps it as typed.
        {lite, "", Given::writtenOverInteger, "13", "13", number},
        {lite, "", Given::writtenOverReal, "2", "2", Literal::sqliteReal},
        {lite, "", Given::writtenOverInteger, "x", "x", number},
        {lite, "ANY", Given::writtenOverInteger, "007", "007", quoted},
        {lite, "TEXT", Given::writtenOverReal, "2", "2", quoted},
        {lite, "INTEGER", Given::writtenOverReal, "2", "2", number},
        // A binary column takes bytes in either notation; other text goes as given.
        {pg, "bytea", written, "X'00FF'", "\\x00ff", Literal::bytesOrText},
        {pg, "bytea", written, "\\x00ff", "\\x00ff", Literal::bytesOrText},
        {pg, "bytea", written, "abc", "abc", Literal::bytesOrText},
        {pg, "bytea", engine, "X'00'", "X'00'", quoted},
        {my, "varbinary(8)", written, "x''", "\\x", Literal::bytesOrText},
        {my, "geometry", written, "X'0A'", "\\x0a", Literal::bytesOrText},
        {my, "blob", written, "X'0'", "X'0'", Literal::bytesOrText},
        {lite, "BLOB", Given::writtenOverInteger, "13", "13", Literal::bytesOrText},
        {my, "text", written, "X'41'", "X'41'", quoted},
        // Bytes go as the dialect's binary literal, whatever the column.
        {my, "bit(16)", Given::hexBytes, "\\x0a", "\\x0a", Literal::binary},
        {lite, "INTEGER", Given::hexBytes, "\\x", "\\x", Literal::binary},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " given " + std::to_string(int(c.given)) + ": \"" + c.text + '"');
        const TargetColumn column(c.dialect, QString::fromLatin1(c.type));
        const TargetColumn::Taken taken = column.take(QString::fromLatin1(c.text), c.given);
        EXPECT_EQ(taken.value, c.value ? std::optional(QString::fromLatin1(c.value)) : std::nullopt);
        EXPECT_EQ(taken.refusal.isEmpty(), c.value != nullptr) << taken.refusal.toStdString();
        EXPECT_EQ(column.literal(c.given), c.literal);
    }
}

// Each literal as the dialect reads the value: bytes in either notation as bytes, a
// number over a real as a real.
TEST(TargetColumn, EachLiteralWritesTheValueAsTheColumnTakesIt)
{
    const struct {
        SQLDialect dialect;
        Literal literal;
        const char *value;
        const char *written;
    } cases[] = {
        {SQLDialect::mysql, Literal::bytesOrText, "\\x00ff", "X'00ff'"},
        {SQLDialect::sqlite, Literal::bytesOrText, "\\x", "X''"},
        {SQLDialect::postgres, Literal::bytesOrText, "\\x0a", "E'\\\\x0a'::bytea"},
        {SQLDialect::mysql, Literal::bytesOrText, "it's", "'it''s'"},
        {SQLDialect::postgres, Literal::bytesOrText, "\\x0", "E'\\\\x0'"},
        {SQLDialect::sqlite, Literal::sqliteReal, "2", "2.0"},
        {SQLDialect::sqlite, Literal::sqliteReal, "two", "'two'"},
        {SQLDialect::sqlite, Literal::sqliteNumber, "2", "2"},
    };
    for (const auto &c : cases) {
        QString statement;
        TargetColumn::appendLiteral(statement, c.dialect, c.literal, QString::fromUtf8(c.value));
        EXPECT_EQ(statement, QString::fromUtf8(c.written)) << c.value;
    }
}

// One reading of a Boolean column's type for every writer and for a copy's reading of
// its source: MySQL's tinyint(1) signed or not, SQLite's types that name BOOL or are a
// tinyint(1), MongoDB's bool.
TEST(TargetColumn, ABooleanColumnIsKnownByOneReadingOfItsType)
{
    const struct {
        SQLDialect dialect;
        const char *type;
        bool boolean;
    } cases[] = {
        {SQLDialect::postgres, "boolean", true}, {SQLDialect::postgres, "boolean[]", false},
        {SQLDialect::postgres, "smallint", false}, {SQLDialect::mysql, "tinyint(1)", true},
        {SQLDialect::mysql, "tinyint(1) unsigned", true}, {SQLDialect::mysql, "tinyint(1) unsigned zerofill", true},
        {SQLDialect::mysql, "tinyint(4)", false}, {SQLDialect::mysql, "tinyint", false},
        {SQLDialect::sqlite, "BOOLEAN", true}, {SQLDialect::sqlite, "tinyint(1)", true},
        {SQLDialect::sqlite, "INTEGER", false}, {SQLDialect::mongo, "bool", true}, {SQLDialect::mongo, "int", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TargetColumn::isBooleanType(c.dialect, QString::fromLatin1(c.type)), c.boolean) << c.type;
}

// A refusal says what the value is and what the column holds, to follow the row and
// column that name it.
TEST(TargetColumn, ARefusalSaysWhyTheColumnCannotHoldTheValue)
{
    const TargetColumn bits(SQLDialect::mysql, QStringLiteral("bit(16)"));
    EXPECT_EQ(bits.take(QStringLiteral("65536")).refusal,
              QStringLiteral("\"65536\" is no whole number from 0 to 65535, which a bit(16) column holds; as text the "
                             "server would store the bits of its characters instead."));
    EXPECT_EQ(bits.take(QStringLiteral("10000000000000000"), Given::bitString).refusal,
              QStringLiteral("the bit string \"10000000000000000\" has 17 bits from its first 1 on, more than a bit(16) "
                             "column holds."));
    EXPECT_EQ(bits.take(QString(), Given::bitString).refusal,
              QStringLiteral("an empty bit string holds no bits, and a bit(16) column holds no value without them."));
    EXPECT_EQ(TargetColumn(SQLDialect::postgres, QStringLiteral("bit(16)")).take(QStringLiteral("65536"), Given::bitNumber).refusal,
              QStringLiteral("\"65536\" is no whole number from 0 to 65535, which a bit(16) column holds as its binary "
                             "digits."));
    EXPECT_EQ(TargetColumn(SQLDialect::postgres, QStringLiteral("bit varying")).take(QStringLiteral("12")).refusal,
              QStringLiteral("\"12\" is a number, and a bit varying column takes a written value as its bits: a number "
                             "such as 10 could not be told from the bits 10. Write its binary digits, or import it into "
                             "a bit(n) column."));
}

// An empty cell is a value of its column where the column holds the empty text: a
// PostgreSQL enum only where it lists '', whatever its name says.
TEST(TargetColumn, AnEnumHoldsTheEmptyTextOnlyAsOneOfItsLabels)
{
    EXPECT_FALSE(TargetColumn(SQLDialect::postgres, QStringLiteral("mood"), QStringList{QStringLiteral("sad"), QStringLiteral("ok")})
                     .holdsEmptyText());
    EXPECT_TRUE(TargetColumn(SQLDialect::postgres, QStringLiteral("blank"), QStringList{QString(), QStringLiteral("x")})
                    .holdsEmptyText());
    EXPECT_TRUE(TargetColumn(SQLDialect::postgres, QStringLiteral("mood")).holdsEmptyText());
    EXPECT_FALSE(TargetColumn(SQLDialect::postgres, QStringLiteral("numeric(10,2)")).holdsEmptyText());
    EXPECT_TRUE(TargetColumn(SQLDialect::sqlite, QStringLiteral("ANY")).holdsEmptyText());
    EXPECT_TRUE(TargetColumn().holdsEmptyText());
}
