/*
 * Checks how many fractional digits of a second a column type keeps, and whether a given value
 * would lose digits when cut to that many. The first function takes a dialect and a type name, and
 * its result is the kind of count the second one takes.
 */
#include "model/SecondDigits.h"

#include <gtest/gtest.h>

using namespace marlox;

TEST(SecondDigits, WhatEachEnginesTimeColumnsKeep)
{
    struct Case {
        SQLDialect dialect;
        const char *type;
        std::optional<int> kept;
    };
    // Zero and nullopt differ: zero means whole seconds only, nullopt means no figure applies.
    // Without a precision in parentheses, PostgreSQL types give 6 and MySQL types give 0.
    const Case cases[] = {
        {SQLDialect::postgres, "timestamp without time zone", 6},
        {SQLDialect::postgres, "timestamp(3) with time zone", 3},
        {SQLDialect::postgres, "time(0) without time zone", 0},
        {SQLDialect::postgres, "timestamp without time zone[]", std::nullopt},
        {SQLDialect::postgres, "interval", std::nullopt},
        {SQLDialect::postgres, "text", std::nullopt},
        {SQLDialect::mysql, "datetime", 0},
        {SQLDialect::mysql, "datetime(6)", 6},
        {SQLDialect::mysql, "timestamp(2)", 2},
        {SQLDialect::mysql, "time", 0},
        {SQLDialect::mysql, "date", std::nullopt},
        {SQLDialect::sqlite, "TIMESTAMP", std::nullopt},
        {SQLDialect::mongo, "date", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(keptSecondDigits(c.dialect, QString::fromUtf8(c.type)), c.kept);
    }
}

TEST(SecondDigits, OnlyNonZeroDigitsBeyondWhatIsKeptAreLost)
{
    struct Case {
        const char *value;
        int kept;
        bool loses;
    };
    // Digits behind the kept ones count only if one is not zero: with 6 kept, .1234567 leaves a 7
    // and loses, .1234560 leaves a 0 and does not.
    const Case cases[] = {
        {"2024-05-01 12:00:00.123456", 6, false},
        {"2024-05-01 12:00:00.1234567", 6, true},
        {"2024-05-01T12:00:00.1234560+02:00", 6, false}, // trailing zeros change nothing
        {"2024-05-01 12:00:00.0000001Z", 6, true},
        {"12:30:45.5", 0, true},
        {"12:30:45.5", 1, false},
        {"2024-05-01 12:00:00", 0, false},
        {"2024-05-01", 0, false},
        {"not a time", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(losesSecondDigits(QString::fromUtf8(c.value), c.kept), c.loses);
    }
}
