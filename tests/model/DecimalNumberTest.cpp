// What an exact column keeps of a number given to it as text.
#include "model/DecimalNumber.h"

#include <gtest/gtest.h>

using namespace marlox;

TEST(DecimalNumber, TheColumnTypeSaysHowManyDigitsAreKept)
{
    using K = KeptNumbers::Kind;
    struct Case {
        SQLDialect::Kind dialect;
        const char *type;
        std::optional<KeptNumbers> kept;
    };
    const QList<Case> cases{
        {SQLDialect::postgres, "numeric(3,1)", KeptNumbers{K::scale, 1}},
        {SQLDialect::postgres, "numeric(5)", KeptNumbers{K::scale, 0}},
        {SQLDialect::postgres, "numeric", std::nullopt},
        {SQLDialect::postgres, "double precision", std::nullopt},
        {SQLDialect::postgres, "numeric[]", std::nullopt},
        {SQLDialect::mysql, "decimal(10,2)", KeptNumbers{K::scale, 2}},
        {SQLDialect::mysql, "decimal(10,2) unsigned zerofill", KeptNumbers{K::scale, 2}},
        {SQLDialect::mysql, "DECIMAL(65,30)", KeptNumbers{K::scale, 30}},
        {SQLDialect::mysql, "double", std::nullopt},
        {SQLDialect::sqlite, "DECIMAL(30,25)", KeptNumbers{K::integerOrDouble, 0}},
        {SQLDialect::sqlite, "NUMERIC", KeptNumbers{K::integerOrDouble, 0}},
        {SQLDialect::sqlite, "TEXT", std::nullopt},
        {SQLDialect::mongo, "decimal(3,1)", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(keptNumbers(c.dialect, QString::fromLatin1(c.type)), c.kept) << c.type;
}

TEST(DecimalNumber, ANumberIsRoundedOnlyWhenItHasMoreThanTheColumnKeeps)
{
    const KeptNumbers oneDecimal{KeptNumbers::Kind::scale, 1};
    const KeptNumbers sqlite{KeptNumbers::Kind::integerOrDouble, 0};
    struct Case {
        const char *value;
        KeptNumbers kept;
        bool rounds;
    };
    const QList<Case> cases{
        {"26.49", oneDecimal, true},
        {"0.54", oneDecimal, true},
        {"2.50", oneDecimal, false},
        {" 2.5 ", oneDecimal, false},
        {" 2.55 ", oneDecimal, true},
        {"-12", oneDecimal, false},
        {"+.5", oneDecimal, false},
        {"1e-1", oneDecimal, false},
        {"1e-2", oneDecimal, true},
        {"125e-2", oneDecimal, true},
        {"1.5e3", oneDecimal, false},
        {"0.000", oneDecimal, false},
        // Not a number: the engine says what it makes of it.
        {"NaN", oneDecimal, false},
        {"abc", oneDecimal, false},
        {"", oneDecimal, false},
        {"1.2.3", oneDecimal, false},
        {"26.49", sqlite, false},
        {"0.30000000000000004", sqlite, false},
        {"0.1000000000000000000001", sqlite, true},
        {"9223372036854775807", sqlite, false},
        {"12345678901234567890", sqlite, true},
        {"9007199254740993.0", sqlite, true},
        {"1e400", sqlite, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(roundsNumber(QString::fromLatin1(c.value), c.kept), c.rounds) << c.value;
}

TEST(DecimalNumber, TextsOfOneNumberReadEqual)
{
    EXPECT_EQ(DecimalNumber::read(u"1.50"), DecimalNumber::read(u"15e-1"));
    EXPECT_EQ(DecimalNumber::read(u"+1.5"), DecimalNumber::read(u"1.5"));
    EXPECT_EQ(DecimalNumber::read(u"-0.0"), DecimalNumber::read(u"0"));
    EXPECT_NE(DecimalNumber::read(u"-1.5"), DecimalNumber::read(u"1.5"));
    EXPECT_EQ(DecimalNumber::read(u"."), std::nullopt);
    EXPECT_EQ(DecimalNumber::read(u"1e"), std::nullopt);
}
