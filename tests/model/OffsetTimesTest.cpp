#include "model/OffsetTimes.h"
#include "support/LocalTimeZone.h"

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
// cut to six. The instant never depends on the machine's zone: clock times that do not
// exist there (a spring gap, Samoa's lost day) convert like any other.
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
        {"2024-02-29 00:30:00+01", QStringLiteral("2024-02-28 23:30:00")},
        // Clock times missing from some machine's zone.
        {"2024-03-31 02:30:00+01:00", QStringLiteral("2024-03-31 01:30:00")},
        {"2024-03-31 02:15:00+05:30", QStringLiteral("2024-03-30 20:45:00")},
        {"2024-03-10 02:30:00-05:00", QStringLiteral("2024-03-10 07:30:00")},
        {"2011-12-30 12:00:00-10:00", QStringLiteral("2011-12-30 22:00:00")},
        // Offsets as far as PostgreSQL reads them.
        {"2024-03-07 05:30:00+14:30", QStringLiteral("2024-03-06 15:00:00")},
        {"2024-03-07 05:30:00-15:00", QStringLiteral("2024-03-07 20:30:00")},
        {"2024-03-07 05:30:00+15:59:59", QStringLiteral("2024-03-06 13:30:01")},
        {"2024-03-07 10:00:00+130", QStringLiteral("2024-03-07 08:30:00")},
        {"2024-03-07 10:00:00+1:5", QStringLiteral("2024-03-07 08:55:00")},
        {"2024-03-07 10:00:00+1530", QStringLiteral("2024-03-06 18:30:00")},
        // Spellings the engines read as a time with an offset.
        {"2024-03-07 24:00:00+05:00", QStringLiteral("2024-03-07 19:00:00")},
        {"2016-12-31 23:59:60+01:00", QStringLiteral("2016-12-31 23:00:00")},
        {"2024-3-7 23:30:00+01:00", QStringLiteral("2024-03-07 22:30:00")},
        {"2024/03/07 23:30:00+01", QStringLiteral("2024-03-07 22:30:00")},
        {"20240307T233000+0100", QStringLiteral("2024-03-07 22:30:00")},
        {"10000-01-01 00:30:00+01:00", QStringLiteral("9999-12-31 23:30:00")},
        // No zone, or no time: as it is.
        {"2024-03-07 23:30:00.1234567", QStringLiteral("2024-03-07 23:30:00.1234567")},
        {"2024-03-07", QStringLiteral("2024-03-07")},
        {"0044-03-15 12:00:00 BC", QStringLiteral("0044-03-15 12:00:00 BC")},
        {"2024-03-07 11:30:00 PM", QStringLiteral("2024-03-07 11:30:00 PM")},
        {"Thu Mar 07 23:30:00 2024", QStringLiteral("Thu Mar 07 23:30:00 2024")},
        {"2024-03-07 23:30.5", QStringLiteral("2024-03-07 23:30.5")},
        {"infinity", QStringLiteral("infinity")},
        {"", QString()},
        // A zone by name, a time of day with an offset, a year UTC moves out of range.
        {"2024-03-07 23:30:00 Europe/Paris", std::nullopt},
        {"23:30:00+01", std::nullopt},
        {"0001-01-01 00:30:00+01", std::nullopt},
        {"9999-12-31 23:30:00-01", std::nullopt},
        // Offsets and fields no engine reads, and texts with an offset whose time this
        // cannot read (minutes and seconds to PostgreSQL, a day-of-week form): refused,
        // never passed on for the column to drop the offset.
        {"2024-03-07 05:30:00+16:00", std::nullopt},
        {"2024-03-07 05:30:00+01:60", std::nullopt},
        {"2024-03-07 24:00:01+05:00", std::nullopt},
        {"2024-02-30 10:00:00+01", std::nullopt},
        {"2024-03-07 23:30.5+01:00", std::nullopt},
        {"Thu Mar 07 23:30:00 2024 CET", std::nullopt},
        {"2024-03-07+01", std::nullopt},
        {"2024-03-07 23:30:00+01 BC", std::nullopt},
        // Offsets of five digits, and a leap second with a fraction: PostgreSQL refuses
        // them, so no other instant may stand in for them.
        {"2024-03-07 10:00:00+12345", std::nullopt},
        {"2024-03-07 10:00:00-12345", std::nullopt},
        {"2024-03-07 10:00:00+1:2345", std::nullopt},
        {"2024-03-07 10:00:00+010000", std::nullopt},
        {"2016-12-31 23:59:60.5+00", std::nullopt},
        {"2016-12-31 23:59:60.000001+01:00", std::nullopt},
    };
    for (const char *zone : test::kTestTimeZones) {
        const test::LocalTimeZone local(zone);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.value) + " in " + zone);
            EXPECT_EQ(OffsetTimes::forColumn(QString::fromUtf8(c.value), ColumnZone::toUTC), c.expected);
        }
    }
}

TEST(OffsetTimes, ARefusingColumnTakesOnlyTimesWithoutAZone)
{
    for (const char *value : {"2024-03-07 23:30:00.25", "12:00:00.5", "2024-03-07", "now", "11:30 PM"})
        EXPECT_EQ(OffsetTimes::forColumn(QString::fromUtf8(value), ColumnZone::refused), QString::fromUtf8(value)) << value;
    for (const char *value : {"2024-03-07 23:30:00+01", "12:00:00.5-02", "12:00Z", "2024-03-07 23:30:00 Europe/Paris",
                              "23:30.5+01:00", "Thu Mar 07 23:30:00 2024 CET"})
        EXPECT_EQ(OffsetTimes::forColumn(QString::fromUtf8(value), ColumnZone::refused), std::nullopt) << value;
    EXPECT_EQ(OffsetTimes::forColumn(QStringLiteral("23:30:00+01"), ColumnZone::kept), QStringLiteral("23:30:00+01"));
}
