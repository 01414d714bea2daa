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

// Given shorter forms, a label shows the longest that fits whole at its width, on one line
// or wrapped on two, and only when none does, the last one shortened.
TEST(ElidedLabel, ShowsTheLongestFormThatFitsWhole)
{
    const QString full = QStringLiteral("Waiting for the running statement · list as of 12:00:00");
    const QString shorter = QStringLiteral("Waiting for the running statement");
    const QString shortest = QStringLiteral("Waiting for the statement");
    for (const int lines : {1, 2}) {
        ElidedLabel label(Qt::ElideRight);
        label.setFont(Fonts::caption());
        label.setMaximumLines(lines);
        label.setFullText(full);
        label.setShorterTexts({shorter, shortest});
        label.show(); // a hidden label hears of its size only when shown
        const auto widthFor = [&](const QString &text) {
            const int oneLine = label.fontMetrics().horizontalAdvance(text) + 1;
            return lines == 1 ? oneLine : oneLine * 2 / 3;
        };
        const struct {
            int width;
            QString shown;
        } cases[] = {{widthFor(full), full}, {widthFor(shorter), shorter}, {widthFor(shortest), shortest}};
        for (const auto &each : cases) {
            SCOPED_TRACE(std::to_string(lines) + " lines at " + std::to_string(each.width));
            label.resize(each.width, 100);
            EXPECT_EQ(QString(label.text()).replace(u'\n', u' '), each.shown);
        }
        label.resize(widthFor(shortest) / 3, 100);
        EXPECT_TRUE(label.text().contains(QChar(0x2026))) << label.text().toStdString();
        EXPECT_TRUE(label.text().startsWith(QStringLiteral("Wai"))) << label.text().toStdString();
        EXPECT_EQ(label.fullText(), full);
    }
}
