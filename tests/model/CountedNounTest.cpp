/*
 * Checks that a count is joined to the singular noun for 1 and to the plural otherwise, with
 * digits grouped by the default locale.
 */
#include "model/CountedNoun.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace marlox;

TEST(CountedNoun, OneTakesTheSingularEveryOtherCountThePlural)
{
    // The default locale is shared by the whole process, so it is saved here and put back at the
    // end.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        qint64 count;
        const char *text;
    } cases[] = {{0, "0 rows"}, {1, "1 row"}, {2, "2 rows"}, {12345, "12,345 rows"}};
    for (const auto &c : cases)
        EXPECT_EQ(counted(c.count, QStringLiteral("row"), QStringLiteral("rows")), QString::fromUtf8(c.text)) << c.count;
    EXPECT_EQ(counted(1, QStringLiteral("row change"), QStringLiteral("row changes")), QStringLiteral("1 row change"));
    QLocale::setDefault(before);
}
