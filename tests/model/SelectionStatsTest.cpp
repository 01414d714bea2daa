/*
 * Checks the figures and the one-line summary computed for a set of selected cells. Cells arrive
 * as optional strings, nullopt standing for NULL, and pass through compute to the figures and on
 * to summary. One test compares whole summaries, one the single fields, and one repeats the
 * summaries under a locale with a decimal comma.
 */
#include "model/SelectionStats.h"

#include "support/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <string>

using namespace marlox;

namespace {

using Values = QList<std::optional<QString>>;

// A null pointer becomes NULL, while "" stays a real, empty value; the cases rely on that
// difference.
Values values(std::initializer_list<const char *> texts)
{
    Values out;
    for (const char *text : texts)
        out.append(text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt);
    return out;
}

// Returns std::string so that the comparison with a literal is by content and a failure prints
// readable text.
std::string summaryOf(std::initializer_list<const char *> texts)
{
    return SelectionStats::compute(values(texts)).summary().toStdString();
}

} // namespace

TEST(SelectionStats, Summaries)
{
    struct Case {
        std::initializer_list<const char *> values;
        const char *summary;
    };
    // The distinct count shows only when it differs from the total, the NULL count only when there
    // are some. Figures appear only if every value that is not NULL is a number, so an empty text
    // or a stray space removes them. Other than large whole numbers, figures have four significant
    // digits: 998.5 / 3 gives 332.8. The whole 999999999999999 is written in full, but
    // 1200000000000000 becomes 1.2e+15.
    const Case cases[] = {
        {{"1", "2", "3"}, "3 selected · sum 6 · avg 2 · min 1 · max 3"},
        {{"1", "1", nullptr}, "3 selected · 1 distinct · 1 NULL · sum 2 · avg 1 · min 1 · max 1"},
        {{"1,000", "2,000"}, "2 selected · sum 3000 · avg 1500 · min 1000 · max 2000"},
        {{"0.1", "0.2"}, "2 selected · sum 0.3 · avg 0.15 · min 0.1 · max 0.2"},
        {{"10", "abc"}, "2 selected"},
        {{"1", ""}, "2 selected"},
        {{"1", " 2"}, "2 selected"},
        {{"1", "2 "}, "2 selected"},
        {{"5 kg"}, "1 selected"},
        {{nullptr, nullptr}, "2 selected · 0 distinct · 2 NULL"},
        {{"a", "a", "b"}, "3 selected · 2 distinct"},
        {{}, "0 selected"},
        {{"-2.5", "+1", "1e3"}, "3 selected · sum 998.5 · avg 332.8 · min -2.5 · max 1000"},
        {{"600000000000000", "600000000000000"}, "2 selected · 1 distinct · sum 1.2e+15 · avg 600000000000000 · min 600000000000000 · max 600000000000000"},
        {{"999999999999999"}, "1 selected · sum 999999999999999 · avg 999999999999999 · min 999999999999999 · max 999999999999999"},
        {{"1", "0"}, "2 selected · sum 1 · avg 0.5 · min 0 · max 1"},
        {{"0.000012345"}, "1 selected · sum 1.234e-05 · avg 1.234e-05 · min 1.234e-05 · max 1.234e-05"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(summaryOf(c.values), c.summary);
}

TEST(SelectionStats, FiguresAreAllPresentOrAllAbsent)
{
    const SelectionStats numeric = SelectionStats::compute(values({"4", nullptr, "2"}));
    // count includes the NULL, distinct does not, and the average divides 6 by the two numbers.
    EXPECT_EQ(numeric.count, 3);
    EXPECT_EQ(numeric.nulls, 1);
    EXPECT_EQ(numeric.distinct, 2);
    EXPECT_EQ(numeric.sum, 6.0);
    EXPECT_EQ(numeric.avg, 3.0);  // NULLs do not count in the average
    EXPECT_EQ(numeric.min, 2.0);
    EXPECT_EQ(numeric.max, 4.0);

    const SelectionStats mixed = SelectionStats::compute(values({"4", "x"}));
    // These test presence, not value: an optional holding 0 would still count as set.
    EXPECT_FALSE(mixed.sum || mixed.avg || mixed.min || mixed.max);
    const SelectionStats onlyNulls = SelectionStats::compute(values({nullptr}));
    EXPECT_FALSE(onlyNulls.sum || onlyNulls.avg || onlyNulls.min || onlyNulls.max);
}

TEST(SelectionStats, NumbersIgnoreTheProcessLocale)
{
    test::DecimalCommaLocale german;
    // Skipping reports that nothing was tested; going on would pass without a decimal comma ever
    // being in force.
    if (!german.active())
        GTEST_SKIP() << "no decimal-comma locale on this machine";
    // 0.5 + 1000.25 is 1000.75, shown as 1001 with four digits, and half of it, 500.375, as 500.4.
    EXPECT_EQ(summaryOf({"0.5", "1,000.25"}), "2 selected · sum 1001 · avg 500.4 · min 0.5 · max 1000");
    EXPECT_EQ(summaryOf({"0.1", "0.2"}), "2 selected · sum 0.3 · avg 0.15 · min 0.1 · max 0.2");
    // The comma stays a thousands separator, never a decimal one.
    EXPECT_EQ(summaryOf({"0,5"}), "1 selected · sum 5 · avg 5 · min 5 · max 5");
}
