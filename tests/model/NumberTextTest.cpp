#include "model/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace marlox;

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
            EXPECT_EQ(std::signbit(*back), std::signbit(c.value));
            EXPECT_EQ(*back, c.value);
        }
    }
    EXPECT_EQ(realText(std::nan("")), QStringLiteral("NaN"));
}
