#include "views/shared/ElidedLabel.h"

#include "views/shared/Fonts.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

using namespace marlox;

// A name shortened in its middle keeps every letter of either end that fits: no more than
// one letter's room is left unused, where Qt's own shortening, taking letters in pairs,
// left two.
TEST(ElidedLabel, ANameShortenedInItsMiddleKeepsEveryLetterThatFits)
{
    const QFontMetrics metrics(Fonts::ui(15, QFont::Bold));
    for (const QString &name : {QStringLiteral("Legacy (closed port)"), QStringLiteral("Reporting (no saved password)"),
                                QStringLiteral("Analytics (PostgreSQL)")}) {
        for (int width = metrics.horizontalAdvance(QStringLiteral("W…W")); width < metrics.horizontalAdvance(name);
             width += 3) {
            SCOPED_TRACE(name.toStdString() + " at " + std::to_string(width));
            const QString shown = ElidedLabel::elidedInTheMiddle(metrics, name, width);
            ASSERT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
            EXPECT_LE(metrics.horizontalAdvance(shown), width);
            const qsizetype cut = shown.indexOf(QChar(0x2026));
            const QString left = shown.left(cut);
            const QString right = shown.mid(cut + 1);
            EXPECT_TRUE(name.startsWith(left) && name.endsWith(right)) << shown.toStdString();
            const QString oneMoreLeft = name.left(left.size() + 1) + QChar(0x2026) + right;
            const QString oneMoreRight = left + QChar(0x2026) + name.right(right.size() + 1);
            EXPECT_GT(metrics.horizontalAdvance(oneMoreLeft), width) << shown.toStdString();
            EXPECT_GT(metrics.horizontalAdvance(oneMoreRight), width) << shown.toStdString();
        }
    }
    EXPECT_EQ(ElidedLabel::elidedInTheMiddle(metrics, QStringLiteral("Orders"), 1000), QStringLiteral("Orders"));
}
