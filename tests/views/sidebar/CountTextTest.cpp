/*
 * Pins down the short and the digit-grouped text of counts under a fixed locale.
 */
#include "views/sidebar/CountText.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// The expected texts are US English; the former default locale comes back when the scope ends.
struct EnglishLocale {
    EnglishLocale() : saved(QLocale()) { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(saved); }
    QLocale saved;
};

TEST(CountText, CompactEstimatesAndGroupedCounts)
{
    EnglishLocale english;
    struct Case {
        qint64 value;
        const char *compact;
    };
    // 999'999 has to round on into the next unit: 1M, not 1000K.
    const Case cases[] = {
        {0, "0"},         {999, "999"},       {1'000, "1K"},       {1'234, "1.2K"},      {12'345, "12K"},
        {123'456, "123K"}, {999'999, "1M"},   {3'000'000, "3M"},   {1'550'000, "1.6M"},  {2'000'000'000, "2B"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(compactCount(c.value), QString::fromLatin1(c.compact)) << c.value;

    EXPECT_EQ(groupedCount(12'345), QStringLiteral("12,345"));
}

} // namespace
