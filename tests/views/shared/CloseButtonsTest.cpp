/*
 * Builds four close buttons, each inside its real host widget, and judges the pixels they paint
 * under a light and a dark application palette. A table of builder functions makes every host
 * afresh for each palette; the host is then shown, waited for, and its button handed to
 * expectNeutralCross. The tab chip and the bottom pane refer to the session made at the start, so
 * the harness has to outlive them.
 */
#include "views/bottom/BottomPane.h"
#include "views/bottom/BottomTestSupport.h"
#include "views/explain/ExplainView.h"
#include "views/query/FindBar.h"
#include "views/query/SQLEditor.h"
#include "views/window/TabChip.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace marlox;

namespace {

// Starts from the application's palette, so the roles not named here and the whole Disabled group
// keep the values they had.
QPalette paletteOf(const QColor &window, const QColor &text)
{
    QPalette palette = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Base, window);
        palette.setColor(group, QPalette::Button, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Text, text);
    }
    return palette;
}

// The member's initializer saves the palette and the destructor puts it back, so a failed ASSERT
// that leaves the test early cannot carry a test palette into later tests.
struct PaletteRestore {
    QPalette palette = QApplication::palette();
    ~PaletteRestore() { QApplication::setPalette(palette); }
};

// Red has to lead both other channels by more than 60, so greys do not count however bright they
// are.
bool reddish(const QColor &pixel)
{
    return pixel.alpha() > 60 && pixel.red() > 150 && pixel.red() > pixel.green() + 60 && pixel.red() > pixel.blue() + 60;
}

// Allows 12 steps on each channel and ignores alpha: (35, 38, 41) is near (47, 50, 53) but not
// near (48, 38, 41).
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 && std::abs(a.blue() - b.blue()) <= 12;
}

// What a close button shows: its pixels carry no red, and its glyph is drawn in the
// palette's text colour (the ink nearest to it is at most a shade away), not a filled disc.
void expectNeutralCross(QToolButton *button, const QPalette &palette)
{
    // A fatal assertion leaves only this helper, so the test's loops still go on to the next
    // button.
    ASSERT_NE(button, nullptr);
    const QImage drawn = button->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(drawn.isNull());
    const QColor text = palette.color(QPalette::WindowText);
    const QColor ground = palette.color(QPalette::Window);
    int red = 0, ink = 0, other = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            if (reddish(pixel))
                ++red;
            else if (near(pixel, text))
                ++ink;
            else if (!near(pixel, ground))
                ++other;
        }
    EXPECT_EQ(red, 0) << "red pixels in " << button->objectName().toStdString();
    EXPECT_GT(ink, 3) << "no glyph in the text colour";
    // A cross leaves most of its box to the ground, unlike a filled disc.
    const QImage glyph = button->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x)
            if (glyph.pixelColor(x, y).alpha() > 128)
                ++opaque;
    // The limit is 64 of 256 pixels. A disc filling the box would cover about 200.
    EXPECT_LT(opaque, 16 * 16 / 4) << "the glyph fills its box";
}

} // namespace

// The close buttons of a tab, the bottom pane, the find bar and the plan pane draw a plain
// cross in the text colour of a light and of a dark palette: red stays for errors and
// destructive actions.
TEST(CloseButtons, AreAPlainCrossInTheTextColourInLightAndDarkPalettes)
{
    // Declared first and so destroyed last, after the harness has gone.
    const PaletteRestore restore;
    viewtest::BottomHarness bottom;
    Session *session = bottom.sqlite();
    ASSERT_NE(session, nullptr);
    TabModel *tab = session->newQueryTab(QStringLiteral("SELECT 1"));
    ASSERT_NE(tab, nullptr);

    // The host owns the button, so close is valid only while host lives.
    struct Built {
        std::unique_ptr<QWidget> host;
        QToolButton *close = nullptr;
    };
    const QList<std::pair<const char *, std::function<Built()>>> buttons = {
        {"tab chip",
         [&] {
             auto chip = std::make_unique<TabChip>(*tab, *session);
             // Fetched before the move, because chip is null once the host has been handed over.
             QToolButton *close = chip->closeButton();
             return Built{std::move(chip), close};
         }},
        {"bottom pane",
         [&] {
             auto pane = std::make_unique<BottomPane>(*bottom.harness.app, *session);
             QToolButton *close = pane->findChild<QToolButton *>(QStringLiteral("hideBottom"));
             return Built{std::move(pane), close};
         }},
        {"find bar",
         [&] {
             auto host = std::make_unique<QWidget>();
             auto *editor = new SQLEditor(host.get());
             auto *bar = new FindBar(editor, host.get());
             bar->showFind();
             // The move changes only who owns the host; the widget stays where it is, so bar can
             // still be used.
             return Built{std::move(host), bar->findChild<QToolButton *>(QStringLiteral("closeFind"))};
         }},
        {"plan pane",
         [&] {
             ExplainPlan plan;
             plan.text = QStringLiteral("SCAN t");
             auto view = std::make_unique<ExplainView>(std::move(plan), [] {});
             QToolButton *close = view->findChild<QToolButton *>(QStringLiteral("closePlan"));
             return Built{std::move(view), close};
         }},
    };
    for (const auto &[ground, text, name] : {std::tuple{QColor(239, 240, 241), QColor(35, 38, 41), "light"},
                                              std::tuple{QColor(42, 46, 50), QColor(239, 240, 241), "dark"}}) {
        SCOPED_TRACE(name);
        const QPalette palette = paletteOf(ground, text);
        // Set before build() runs, so the widgets are constructed under the palette they are
        // judged against.
        QApplication::setPalette(palette);
        for (const auto &[where, build] : buttons) {
            SCOPED_TRACE(where);
            Built built = build();
            // A plain QWidget without a layout has a size hint of (-1, -1); expandedTo turns that
            // into 300 by 40, which leaves the button room to be drawn.
            built.host->resize(built.host->sizeHint().expandedTo(QSize(300, 40)));
            built.host->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(built.host.get()));
            expectNeutralCross(built.close, palette);
        }
    }
}
