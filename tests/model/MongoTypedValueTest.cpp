#include "model/MongoTypedValue.h"

#include <gtest/gtest.h>

using namespace marlox;

// A typed text keeps its field's BSON type when it reads as a value of it; anything else
// is read as the shell reads a typed value.
TEST(MongoTypedValue, TextsKeepTheirFieldsType)
{
    struct Case {
        const char *text;
        const char *type;
        const char *value;
    };
    const Case cases[] = {
        {"3", "int", "3"},
        {" -7 ", "int", "-7"},
        {"3.5", "int", "3.5"},               // not an int: a number as typed
        {"3000000000", "int", "3000000000"}, // beyond an int: the shell makes it a long
        {"3", "long", R"(NumberLong("3"))"},
        {"9007199254740993", "long", R"(NumberLong("9007199254740993"))"},
        {"x", "long", R"("x")"},
        {"3", "double", "3.0"},
        {"2.50", "double", "2.5"},
        {"1e300", "double", "1e+300"},
        {"-0", "double", "-0.0"},
        {"inf", "double", R"({"$numberDouble": "Infinity"})"},
        {"-inf", "double", R"({"$numberDouble": "-Infinity"})"},
        {"nan", "double", R"({"$numberDouble": "NaN"})"},
        {"abc", "double", R"("abc")"},
        {"2.50", "decimal", R"(NumberDecimal("2.50"))"},
        {"-1E-3", "decimal", R"(NumberDecimal("-1E-3"))"},
        {R"({ "$numberDecimal" : "5.00" })", "decimal", R"({ "$numberDecimal" : "5.00" })"},
        {"1.5); db.dropDatabase(", "decimal", R"("1.5); db.dropDatabase(")"},
        {"3", "string", R"("3")"},
        {"false", "string", R"("false")"},
        {" 02139", "string", R"(" 02139")"},
        {"true", "bool", "true"},
        {"2024-01-02T03:04:05Z", "date", R"(ISODate("2024-01-02T03:04:05.000Z"))"},
        {"2024-01-02T03:04:05.678", "date", R"(ISODate("2024-01-02T03:04:05.678Z"))"},
        {"2024-01-02T04:04:05+01:00", "date", R"(ISODate("2024-01-02T03:04:05.000Z"))"},
        {R"(ISODate("2024-01-02T03:04:05.678Z"))", "date", R"(ISODate("2024-01-02T03:04:05.678Z"))"},
        {"65A0B1C2D3E4F5A6B7C8D9E0", "objectId", R"(ObjectId("65a0b1c2d3e4f5a6b7c8d9e0"))"},
        {"65a0", "objectId", R"("65a0")"},
        {"7", "", "7"},
        {"", "int", R"("")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " as " + c.type);
        EXPECT_EQ(mongoValueOfType(QString::fromUtf8(c.text), QString::fromUtf8(c.type)), QString::fromUtf8(c.value));
    }
}
