/*
 * Checks that realText writes a double in the shortest digits that parseDouble reads back as the
 * same value. One test pins exact texts, among them the change from plain to exponent notation and
 * the words for infinity and NaN. The other sweeps many magnitudes in both signs after filling the
 * stack with known bytes, so that stray digits would break the round trip.
 */
#include "model/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace marlox;

namespace {

// Leaves digits in the stack memory the next call's locals will occupy, the way a
// caller's earlier work does: a text read past its end then picks them up.
[[gnu::noinline]] void leaveDigitsOnTheStack(char digit)
{
    // Nothing reads the array, so without volatile the compiler could drop the stores and leave
    // the stack as it was.
    volatile char filler[4096];
    for (volatile char &c : filler)
        c = digit;
}

} // namespace

TEST(RealText, ShortestDigitsThatReadBackInPlainNotationUpToSeventeenDigits)
{
    struct Case {
        double value;
        const char *text;
    };
    const Case cases[] = {
        {0.1 + 0.2, "0.30000000000000004"},
        {9007199254740993.0, "9007199254740992"}, // the double that literal is stored as
        {123456.78901234567, "123456.78901234567"},
        {1.0, "1"},
        {-0.0, "-0"},
        {100000.0, "100000"},
        {1e16, "10000000000000000"},
        {-1234.5, "-1234.5"},
        {0.0001, "0.0001"},
        {-2.5e-5, "-2.5e-05"},
        {1e17, "1e+17"},
        {1e20, "1e+20"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::infinity(), "Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = realText(c.value);
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        if (std::isfinite(c.value)) {
            const std::optional<double> back = parseDouble(text);
            ASSERT_TRUE(back);
            // -0.0 compares equal to 0.0, so the value check below would not notice a lost minus
            // sign.
            EXPECT_EQ(std::signbit(*back), std::signbit(c.value));
            EXPECT_EQ(*back, c.value);
        }
    }
    // NaN is unequal even to itself, so it cannot go through the table's round trip and has its
    // text checked alone.
    EXPECT_EQ(realText(std::nan("")), QStringLiteral("NaN"));
}

TEST(RealText, ReadsBackAsTheSameDoubleWhateverTheStackHeldBefore)
{
    std::vector<double> values;
    // The range runs past both ends of plain notation: 1e-05 and 1e+17 are already written with an
    // exponent.
    for (int exponent = -5; exponent <= 20; ++exponent) {
        for (const double mantissa : {1.0, 3.2250000000000001, 2.75, 9.999999999999999})
            values.push_back(mantissa * std::pow(10.0, exponent));
    }
    values.push_back(32.25);
    values.push_back(std::numeric_limits<double>::denorm_min());
    values.push_back(std::numeric_limits<double>::min() / 3); // subnormal
    values.push_back(9007199254740991.0); // 2^53 - 1
    values.push_back(9007199254740992.0); // 2^53
    values.push_back(9007199254740994.0); // 2^53 + 2, the next double after 2^53 + 1
    values.push_back(std::numeric_limits<double>::max());
    // The count is taken first because the loop appends to the same vector and would otherwise
    // never reach its end.
    const size_t count = values.size();
    for (size_t i = 0; i < count; ++i)
        values.push_back(-values[i]);

    for (const char leftover : {'2', '9', '0', '\0'}) {
        for (const double value : values) {
            // This has to be the last call before realText, since another call in between could
            // overwrite the bytes it leaves.
            leaveDigitsOnTheStack(leftover);
            const QString text = realText(value);
            SCOPED_TRACE(text.toStdString());
            const std::optional<double> back = parseDouble(text);
            ASSERT_TRUE(back);
            EXPECT_EQ(*back, value);
        }
    }
}
