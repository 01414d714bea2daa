/*
 * Checks the text byteCount gives for sizes from zero to terabytes and for a negative one, in US
 * English and in German. The call takes no locale, so each pass makes its locale the process
 * default through a LocaleScope, runs the whole table and lets the scope put the old default back.
 */
#include "views/shared/ByteCount.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

struct LocaleScope {
    explicit LocaleScope(const QLocale &locale) : saved(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved); }
    QLocale saved;
};

TEST(ByteCount, DecimalUnitsRoundedToOneDecimal)
{
    struct Case {
        qint64 bytes;
        const char *english;
        const char *german;
    };
    // Units step by a thousand and a decimal of zero is dropped: 1'049 is 1.049 kB, rounds to 1.0
    // and reads "1 kB".
    const Case cases[] = {
        {0, "0 bytes", "0 bytes"},
        {1, "1 byte", "1 byte"},
        {999, "999 bytes", "999 bytes"},
        {1'000, "1 kB", "1 kB"},
        {1'500, "1.5 kB", "1,5 kB"},
        {1'049, "1 kB", "1 kB"},
        {10'000, "10 kB", "10 kB"},
        {999'700, "999.7 kB", "999,7 kB"},
        // Rounds up to a thousand of the unit: the next unit, never "1000 kB".
        {999'960, "1 MB", "1 MB"},
        {2'100'000, "2.1 MB", "2,1 MB"},
        {1'234'567'890, "1.2 GB", "1,2 GB"},
        {5'000'000'000'000, "5 TB", "5 TB"},
        {-1'500, "-1.5 kB", "-1,5 kB"},
    };
    for (const auto &[locale, english] :
         {std::pair{QLocale(QLocale::English, QLocale::UnitedStates), true}, std::pair{QLocale(QLocale::German), false}}) {
        LocaleScope scope(locale);
        for (const Case &c : cases)
            EXPECT_EQ(byteCount(c.bytes), QString::fromUtf8(english ? c.english : c.german))
                << c.bytes << " in " << locale.name().toStdString();
    }
}

} // namespace
