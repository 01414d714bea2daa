#include "model/OffsetTimes.h"

#include <gtest/gtest.h>

using namespace marlox;
using OffsetTimes::ColumnZone;

TEST(OffsetTimes, WhatEachEnginesColumnsMakeOfAnOffset)
{
    struct Case {
        SQLDialect dialect;
        const char *type;
        bool sessionInUTC;
        ColumnZone zone;
    };
    const Case cases[] = {
        {SQLDialect::postgres, "timestamp without time zone", true, ColumnZone::toUTC},
        {SQLDialect::postgres, "timestamp(2) without time zone", true, ColumnZone::toUTC},
        {SQLDialect::postgres, "timestamp", true, ColumnZone::toUTC},
        {SQLDialect::postgres, "timestamp with time zone", true, ColumnZone::kept},
        {SQLDialect::postgres, "time without time zone", true, ColumnZone::refused},
        {SQLDialect::postgres, "time(3) with time zone", true, ColumnZone::kept},
        {SQLDialect::postgres, "timestamp without time zone[]", true, ColumnZone::kept},
        {SQLDialect::postgres, "text", true, ColumnZone::kept},
        {SQLDialect::postgres, "date", true, ColumnZone::kept},
        {SQLDialect::mysql, "datetime", false, ColumnZone::toUTC},
        {SQLDialect::mysql, "datetime(6)", false, ColumnZone::toUTC},
        {SQLDialect::mysql, "timestamp(2)", true, ColumnZone::toUTC},
        {SQLDialect::mysql, "timestamp(2)", false, ColumnZone::refused},
        {SQLDialect::mysql, "time", true, ColumnZone::refused},
        {SQLDialect::mysql, "longtext", false, ColumnZone::kept},
        {SQLDialect::sqlite, "DATETIME", true, ColumnZone::kept},
        {SQLDialect::mongo, "date", true, ColumnZone::kept},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.sessionInUTC ? " in UTC" : " elsewhere"));
        EXPECT_EQ(OffsetTimes::columnZone(c.dialect, QString::fromUtf8(c.type), c.sessionInUTC), c.zone);
    }
}

TEST(OffsetTimes, MySQLSessionZonesThatAreUTC)
{
    EXPECT_TRUE(OffsetTimes::isUTCZone(QStringLiteral("SYSTEM"), QStringLiteral("UTC")));
    EXPECT_TRUE(OffsetTimes::isUTCZone(QStringLiteral("+00:00"), QStringLiteral("CET")));
    EXPECT_TRUE(OffsetTimes::isUTCZone(QStringLiteral("Etc/UTC"), QString()));
    EXPECT_FALSE(OffsetTimes::isUTCZone(QStringLiteral("SYSTEM"), QStringLiteral("CET")));
    EXPECT_FALSE(OffsetTimes::isUTCZone(QStringLiteral("+05:00"), QStringLiteral("UTC")));
    EXPECT_FALSE(OffsetTimes::isUTCZone(QStringLiteral("Europe/London"), QStringLiteral("UTC")));
}

// The offset moves whole seconds: every digit of the fraction arrives as it left, so
// that the check of the digits a column keeps sees them all, never a fraction already
// cut to six.
TEST(OffsetTimes, AZonelessColumnGetsTheInstantInUTCWithEveryDigit)
{
    struct Case {
        const char *value;
        std::optional<QString> expected; // nothing: refused
    };
    const Case cases[] = {
        {"2024-03-07 23:30:00.25+01:00", QStringLiteral("2024-03-07 22:30:00.25")},
        {"2024-03-07 23:30:00+01", QStringLiteral("2024-03-07 22:30:00")},
        {"2024-03-07 23:30:00.123456789+01", QStringLiteral("2024-03-07 22:30:00.123456789")},
        {"2024-03-07 23:30:00.1234567+00:00", QStringLiteral("2024-03-07 23:30:00.1234567")},
        {"2024-03-07 23:30:00.123456000Z", QStringLiteral("2024-03-07 23:30:00.123456000")},
        {"2024-12-31T23:59:59Z", QStringLiteral("2024-12-31 23:59:59")},
        {"1999-12-31 23:59:59.999999999-01", QStringLiteral("2000-01-01 00:59:59.999999999")},
        {"2024-01-01 01:00:00-05:30", QStringLiteral("2024-01-01 06:30:00")},
        {"2024-03-07 23:30:00.5+01:02:03", QStringLiteral("2024-03-07 22:27:57.5")},
        {"2024-03-07 23:30:00 +0100", QStringLiteral("2024-03-07 22:30:00")},
        {"2024-03-07 23:30+01", QStringLiteral("2024-03-07 22:30:00")},
        {"2024-03-07 23:30:00 UTC", QStringLiteral("2024-03-07 23:30:00")},
        // No zone, or no time: as it is.
        {"2024-03-07 23:30:00.1234567", QStringLiteral("2024-03-07 23:30:00.1234567")},
        {"2024-03-07", QStringLiteral("2024-03-07")},
        {"0044-03-15 12:00:00 BC", QStringLiteral("0044-03-15 12:00:00 BC")},
        {"infinity", QStringLiteral("infinity")},
        {"", QString()},
        // A zone by name, a time of day with an offset, a year UTC moves out of range.
        {"2024-03-07 23:30:00 Europe/Paris", std::nullopt},
        {"23:30:00+01", std::nullopt},
        {"0001-01-01 00:30:00+01", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(OffsetTimes::forColumn(QString::fromUtf8(c.value), ColumnZone::toUTC), c.expected);
    }
}

TEST(OffsetTimes, ARefusingColumnTakesOnlyTimesWithoutAZone)
{
    for (const char *value : {"2024-03-07 23:30:00.25", "12:00:00.5", "2024-03-07", "now"})
        EXPECT_EQ(OffsetTimes::forColumn(QString::fromUtf8(value), ColumnZone::refused), QString::fromUtf8(value)) << value;
    for (const char *value : {"2024-03-07 23:30:00+01", "12:00:00.5-02", "12:00Z", "2024-03-07 23:30:00 Europe/Paris"})
        EXPECT_EQ(OffsetTimes::forColumn(QString::fromUtf8(value), ColumnZone::refused), std::nullopt) << value;
    EXPECT_EQ(OffsetTimes::forColumn(QStringLiteral("23:30:00+01"), ColumnZone::kept), QStringLiteral("23:30:00+01"));
}
