// What an exact column keeps of a number given to it as text.
#include "model/DecimalNumber.h"

#include <gtest/gtest.h>

using namespace marlox;

// keptNumbers turns a dialect and a declared type into a rounding rule, and nullopt stands for a
// type that gives none. A precision alone means scale 0, as in numeric(5), while float(24) on
// MySQL has one argument that is no scale and gives nullopt.
TEST(DecimalNumber, TheColumnTypeSaysHowManyDigitsAreKept)
{
    using K = KeptNumbers::Kind;
    struct Case {
        SQLDialect::Kind dialect;
        const char *type;
        std::optional<KeptNumbers> kept;
    };
    // SQLite ignores the arguments of a type, so DECIMAL(30,25) and NUMERIC(5,-2) get the same
    // rule, while DOUBLE(7,2) gets none although MySQL's double(7,2) keeps two decimals. A
    // trailing true marks a PostgreSQL array, whatever its number of dimensions.
    const QList<Case> cases{
        {SQLDialect::postgres, "numeric(3,1)", KeptNumbers{K::scale, 1}},
        {SQLDialect::postgres, "numeric(5)", KeptNumbers{K::scale, 0}},
        {SQLDialect::postgres, "numeric", std::nullopt},
        {SQLDialect::postgres, "double precision", std::nullopt},
        {SQLDialect::postgres, "numeric[]", std::nullopt},
        {SQLDialect::postgres, "numeric(5,-2)", KeptNumbers{K::scale, -2}},
        {SQLDialect::postgres, "numeric(3,5)", KeptNumbers{K::scale, 5}},
        {SQLDialect::postgres, "numeric(3,1)[]", KeptNumbers{K::scale, 1, true}},
        {SQLDialect::postgres, "numeric(3,1)[][]", KeptNumbers{K::scale, 1, true}},
        {SQLDialect::postgres, "real", std::nullopt},
        {SQLDialect::postgres, "tenths", std::nullopt},
        {SQLDialect::mysql, "decimal(10,2)", KeptNumbers{K::scale, 2}},
        {SQLDialect::mysql, "decimal(10,2) unsigned zerofill", KeptNumbers{K::scale, 2}},
        {SQLDialect::mysql, "DECIMAL(65,30)", KeptNumbers{K::scale, 30}},
        {SQLDialect::mysql, "double", std::nullopt},
        {SQLDialect::mysql, "double(7,2)", KeptNumbers{K::scale, 2}},
        {SQLDialect::mysql, "double(7,2) unsigned", KeptNumbers{K::scale, 2}},
        {SQLDialect::mysql, "float(7,2)", KeptNumbers{K::scale, 2}},
        {SQLDialect::mysql, "float(24)", std::nullopt},
        {SQLDialect::sqlite, "DECIMAL(30,25)", KeptNumbers{K::integerOrDouble, 0}},
        {SQLDialect::sqlite, "NUMERIC", KeptNumbers{K::integerOrDouble, 0}},
        {SQLDialect::sqlite, "TEXT", std::nullopt},
        {SQLDialect::sqlite, "NUMERIC(5,-2)", KeptNumbers{K::integerOrDouble, 0}},
        {SQLDialect::sqlite, "DOUBLE(7,2)", std::nullopt},
        {SQLDialect::mongo, "decimal(3,1)", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(keptNumbers(c.dialect, QString::fromLatin1(c.type)), c.kept) << c.type;
}

// roundedNumber returns the first number that would lose digits, as it was written but without
// outer spaces, or nullopt when nothing is lost. Trailing zeros do not count: 2.50 passes at one
// decimal, while 125e-2 is 1.25, needs two and is named.
TEST(DecimalNumber, ANumberIsRoundedOnlyWhenItHasMoreThanTheColumnKeeps)
{
    const KeptNumbers oneDecimal{KeptNumbers::Kind::scale, 1};
    // Scale -2 keeps multiples of 100 only, so 1200 and 12e2 pass while 1234 and -50 are named.
    const KeptNumbers hundreds{KeptNumbers::Kind::scale, -2};
    // With the third member set, the text is read as an array and the answer is the offending
    // element alone: {{1.2,2},{3,4.44}} gives 4.44, without braces.
    const KeptNumbers oneDecimalEach{KeptNumbers::Kind::scale, 1, true};
    // A number passes if it is a 64-bit integer or if a double gives its digits back.
    // 9223372036854775807 is the largest such integer; 12345678901234567890 is beyond it and has
    // too many digits for a double. 9007199254740993.0 is 2^53 + 1, written with a point and so
    // held to what a double can store.
    const KeptNumbers sqlite{KeptNumbers::Kind::integerOrDouble, 0};
    struct Case {
        const char *value;
        KeptNumbers kept;
        const char *rounded; // the number named as rounded, or nothing
    };
    const QList<Case> cases{
        {"26.49", oneDecimal, "26.49"},
        {"0.54", oneDecimal, "0.54"},
        {"2.50", oneDecimal, nullptr},
        {" 2.5 ", oneDecimal, nullptr},
        {" 2.55 ", oneDecimal, "2.55"},
        {"-12", oneDecimal, nullptr},
        {"+.5", oneDecimal, nullptr},
        {"1e-1", oneDecimal, nullptr},
        {"1e-2", oneDecimal, "1e-2"},
        {"125e-2", oneDecimal, "125e-2"},
        {"1.5e3", oneDecimal, nullptr},
        {"0.000", oneDecimal, nullptr},
        // Not a number: the engine says what it makes of it.
        {"NaN", oneDecimal, nullptr},
        {"abc", oneDecimal, nullptr},
        {"", oneDecimal, nullptr},
        {"1.2.3", oneDecimal, nullptr},
        {"26.49", sqlite, nullptr},
        {"0.30000000000000004", sqlite, nullptr},
        {"0.1000000000000000000001", sqlite, "0.1000000000000000000001"},
        {"9223372036854775807", sqlite, nullptr},
        {"12345678901234567890", sqlite, "12345678901234567890"},
        {"9007199254740993.0", sqlite, "9007199254740993.0"},
        {"1e400", sqlite, "1e400"},
        // A negative scale keeps no digit below its power of ten.
        {"1234", hundreds, "1234"},
        {"-50", hundreds, "-50"},
        {"1200", hundreds, nullptr},
        {"12e2", hundreds, nullptr},
        {"0", hundreds, nullptr},
        {"0.0", hundreds, nullptr},
        // Each element of an array, quoted or not, nested or not; NULL is none.
        {"{26.5,NULL,\"-1.0\"}", oneDecimalEach, nullptr},
        {"{26.5, \"26.49\" }", oneDecimalEach, "26.49"},
        {"{{1.2,2},{3,4.44}}", oneDecimalEach, "4.44"},
        {"[0:1]={1.0,0.05}", oneDecimalEach, "0.05"},
        {"{}", oneDecimalEach, nullptr},
        // No array: the engine says what is wrong with it.
        {"{1.25", oneDecimalEach, nullptr},
        {"1.25", oneDecimalEach, nullptr},
    };
    for (const Case &c : cases) {
        // A null pointer in the table means that no number is named, so it becomes nullopt and not
        // an empty string.
        const std::optional<QString> expected = c.rounded ? std::optional(QString::fromLatin1(c.rounded)) : std::nullopt;
        EXPECT_EQ(roundedNumber(QString::fromLatin1(c.value), c.kept), expected) << c.value;
    }
}

// Equality goes by value and not by spelling: 1.50 and 15e-1 are the same number.
TEST(DecimalNumber, TextsOfOneNumberReadEqual)
{
    EXPECT_EQ(DecimalNumber::read(u"1.50"), DecimalNumber::read(u"15e-1"));
    EXPECT_EQ(DecimalNumber::read(u"+1.5"), DecimalNumber::read(u"1.5"));
    // Zero has no sign here, so -0.0 must equal 0.
    EXPECT_EQ(DecimalNumber::read(u"-0.0"), DecimalNumber::read(u"0"));
    EXPECT_NE(DecimalNumber::read(u"-1.5"), DecimalNumber::read(u"1.5"));
    // At least one digit is needed before the exponent, and at least one after the e.
    EXPECT_EQ(DecimalNumber::read(u"."), std::nullopt);
    EXPECT_EQ(DecimalNumber::read(u"1e"), std::nullopt);
}
