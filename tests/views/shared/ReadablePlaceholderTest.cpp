#include "views/shared/ReadablePlaceholder.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

QPalette palette(QColor window, QColor base, QColor text, QColor placeholder)
{
    QPalette result;
    result.setColor(QPalette::Window, window);
    result.setColor(QPalette::Base, base);
    result.setColor(QPalette::Text, text);
    result.setColor(QPalette::WindowText, text);
    result.setColor(QPalette::PlaceholderText, placeholder);
    return result;
}

const QColor halfBlack(0, 0, 0, 128);

TEST(ReadablePlaceholder, OnlyAPlaceholderLostInItsBaseIsReplacedByHalfTheText)
{
    const QColor lightText(239, 240, 241);
    QColor halfLight = lightText;
    halfLight.setAlphaF(0.5);
    const struct {
        const char *name;
        QPalette given;
        QColor expected;
    } cases[] = {
        {"light desktop", palette(QColor(239, 239, 239), Qt::white, Qt::black, halfBlack), halfBlack},
        {"dark desktop, Qt's default placeholder", palette(QColor(42, 46, 50), QColor(27, 30, 32), lightText, halfBlack),
         halfLight},
        {"dark desktop, its own placeholder", palette(QColor(42, 46, 50), QColor(27, 30, 32), lightText, QColor(161, 169, 177)),
         QColor(161, 169, 177)},
        {"light desktop left with a light placeholder", palette(QColor(239, 239, 239), Qt::white, Qt::black, halfLight),
         QColor(0, 0, 0, 128)},
    };
    for (const auto &c : cases) {
        const QColor shown = ReadablePlaceholder::mended(c.given).color(QPalette::Active, QPalette::PlaceholderText);
        EXPECT_EQ(shown.rgba(), c.expected.rgba()) << c.name;
    }
}

TEST(ReadablePlaceholder, TheApplicationFollowsADesktopThatTurnsDarkAndLightAgain)
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_TRUE(application);
    const QPalette before = QApplication::palette();
    ReadablePlaceholder::keep(*application);

    const QColor lightText(239, 240, 241);
    QApplication::setPalette(palette(QColor(42, 46, 50), QColor(27, 30, 32), lightText, halfBlack));
    EXPECT_EQ(QApplication::palette().color(QPalette::PlaceholderText).rgb(), lightText.rgb());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(42, 46, 50)) << "the rest stays as given";

    QApplication::setPalette(palette(QColor(239, 239, 239), Qt::white, Qt::black, halfBlack));
    EXPECT_EQ(QApplication::palette().color(QPalette::PlaceholderText).rgb(), QColor(Qt::black).rgb());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(239, 239, 239));
    QApplication::setPalette(before);
}

} // namespace
