#include "model/FloatCells.h"
#include "model/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace marlox;

// The shortest digits that read back as the same float, laid out as doubles are; the
// largest float keeps its double's digits, which a FLOAT column still takes.
TEST(FloatText, ShortestDigitsThatReadBackAsTheSameFloat)
{
    const float largest = std::numeric_limits<float>::max();
    const float smallest = std::numeric_limits<float>::denorm_min();
    struct Case {
        float value;
        QString text;
    };
    const QList<Case> cases{
        {16777216.0f, QStringLiteral("16777216")},
        {0.1f, QStringLiteral("0.1")},
        {1.123f, QStringLiteral("1.123")},
        {-0.5f, QStringLiteral("-0.5")},
        {1e10f, QStringLiteral("10000000000")},
        {1e20f, QStringLiteral("1e+20")},
        {0.0001f, QStringLiteral("0.0001")},
        {-smallest, QStringLiteral("-1e-45")},
        {largest, QStringLiteral("3.4028234663852886e+38")},
        {std::nextafter(largest, 0.0f), QStringLiteral("3.4028233e+38")},
        {0.0f, QStringLiteral("0")},
    };
    for (const Case &c : cases) {
        const QString text = floatText(c.value);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(float(*parseDouble(text)), c.value) << text.toStdString();
        EXPECT_LE(std::fabs(*parseDouble(text)), double(largest)) << text.toStdString();
    }
}

// What a FLOAT column reads a text as (a double, then the float nearest it), written as
// that float's double so that the server compares doubles that are equal.
TEST(FloatComparand, NumbersBecomeTheirFloatsDoubleAndOtherTextsNothing)
{
    struct Case {
        const char *text;
        std::optional<QString> literal;
    };
    const QList<Case> cases{
        {"0.1", QStringLiteral("1.0000000149011612e-01")},
        {" 16777217 ", QStringLiteral("1.6777216e+07")},
        {"-1.5e-45", QStringLiteral("-1.401298464324817e-45")},
        {"3.4028234663852886e+38", QStringLiteral("3.4028234663852886e+38")},
        {"0", QStringLiteral("0e+00")},
        {"3.4028235e38", std::nullopt}, // beyond the largest float as a double: refused by the column
        {"1e39", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"abc", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(floatComparand(QString::fromLatin1(c.text)), c.literal) << c.text;
}

TEST(MySQLFloatType, OnlyFloatsOfEverySpelling)
{
    for (const char *type : {"float", "FLOAT", "float(7,3)", "float unsigned", "float unsigned zerofill"})
        EXPECT_TRUE(isMySQLFloatType(QString::fromLatin1(type))) << type;
    for (const char *type : {"double", "floaty", "real", "decimal(10,2)", ""})
        EXPECT_FALSE(isMySQLFloatType(QString::fromLatin1(type))) << type;
}

// The page's exact doubles become the floats' texts; other cells and NULLs stay.
TEST(RestoreFloats, ExactDoublesBecomeTheFloatsTexts)
{
    QueryResult result;
    result.columns = {ColumnMeta{0, QStringLiteral("id"), QStringLiteral("int")},
                      ColumnMeta{1, QStringLiteral("f"), QStringLiteral("double")}};
    result.rows = ResultRows{{0, {QStringLiteral("1"), QStringLiteral("0.10000000149011612")}},
                             {1, {QStringLiteral("2"), std::nullopt}},
                             {5, {QStringLiteral("0.10000000149011612"), QStringLiteral("3.4028234663852886e38")}}};
    restoreFloats(result, {1});
    EXPECT_EQ(result.columns[1].typeName, QStringLiteral("float"));
    EXPECT_EQ(result.columns[0].typeName, QStringLiteral("int"));
    EXPECT_EQ(result.rows, (ResultRows{{0, {QStringLiteral("1"), QStringLiteral("0.1")}},
                                       {1, {QStringLiteral("2"), std::nullopt}},
                                       {5, {QStringLiteral("0.10000000149011612"), QStringLiteral("3.4028234663852886e+38")}}}));
}
