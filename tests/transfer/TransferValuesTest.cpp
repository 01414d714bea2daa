// Column types mapped for a created target table, and values converted for MySQL.
#include "model/SQLDialect.h"
#include "transfer/TransferValues.h"

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::TransferValues;

TEST(TransferValues, TypeNamesMapInTheirTestOrder)
{
    const QList<std::pair<QString, InferredKind>> cases{
        {"bigint", InferredKind::bigint},        {"INT8", InferredKind::bigint},
        {"long", InferredKind::bigint},          {"tinyint(1)", InferredKind::boolean},
        {"bigserial", InferredKind::integer},    {"smallint", InferredKind::integer},
        {"point", InferredKind::integer},        {"serial", InferredKind::integer},
        {"boolean", InferredKind::boolean},      {"double precision", InferredKind::decimal},
        {"numeric(10,2)", InferredKind::decimal}, {"money", InferredKind::decimal},
        {"timestamptz", InferredKind::timestamp}, {"datetime(6)", InferredKind::timestamp},
        {"date time", InferredKind::timestamp},  {"date", InferredKind::date},
        {"time", InferredKind::text},            {"uuid", InferredKind::text},
        {"json", InferredKind::text},            {"varchar(20)", InferredKind::text},
    };
    for (const auto &[type, kind] : cases)
        EXPECT_EQ(mappedKind(type), kind) << type.toStdString();
    EXPECT_EQ(SQLDialect(SQLDialect::postgres).typeName(mappedKind("tinyint(1)")), "boolean");
    EXPECT_EQ(SQLDialect(SQLDialect::sqlite).typeName(mappedKind("tinyint(1)")), "INTEGER");
}

TEST(TransferValues, MySQLTargetsGetBooleansAsDigitsAndTimestampsInUTC)
{
    struct Case {
        std::optional<QString> value;
        InferredKind kind;
        std::optional<QString> expected;
    };
    const QList<Case> cases{
        {"t", InferredKind::boolean, "1"},
        {"f", InferredKind::boolean, "0"},
        {"true", InferredKind::boolean, "1"},
        {"1", InferredKind::boolean, "1"},
        {"maybe", InferredKind::boolean, "maybe"},
        {std::nullopt, InferredKind::boolean, std::nullopt},
        {"2024-03-07 23:30:00+01", InferredKind::timestamp, "2024-03-07 22:30:00"},
        {"2024-03-07 23:30:00.123456+00", InferredKind::timestamp, "2024-03-07 23:30:00.123456"},
        {"2024-01-01 01:00:00-05:30", InferredKind::timestamp, "2024-01-01 06:30:00"},
        {"2024-12-31T23:59:59Z", InferredKind::timestamp, "2024-12-31 23:59:59"},
        {"2024-03-07 23:30:00", InferredKind::timestamp, "2024-03-07 23:30:00"},
        {"infinity", InferredKind::timestamp, "infinity"},
        {"t", InferredKind::text, "t"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(converted(c.value, c.kind, DatabaseKind::mysql), c.expected) << c.value.value_or("NULL").toStdString();
    EXPECT_EQ(converted(QString("t"), InferredKind::boolean, DatabaseKind::postgres), QString("t"));
    EXPECT_EQ(converted(QString("2024-03-07 23:30:00+01"), InferredKind::timestamp, DatabaseKind::sqlite),
              QString("2024-03-07 23:30:00+01"));
}
