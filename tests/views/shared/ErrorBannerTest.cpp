/*
 * Builds banners from DatabaseError values and reads back what they show through their named child
 * widgets. shownLines gathers the texts of the labels that are not hidden, so one list comparison
 * checks both which parts appear and how they are worded. Other tests cover the symbol's colour,
 * the two action buttons and the replacing of an error in a banner that already exists.
 */
#include "views/shared/ErrorBanner.h"

#include "views/ViewTestSupport.h"
#include "views/shared/SystemColors.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// Searches the banner's children at any depth and gives null when no label has that name.
QLabel *line(const ErrorBanner &banner, const char *name)
{
    return banner.findChild<QLabel *>(QString::fromLatin1(name));
}

// What the banner shows, line by line: hidden lines are left out.
QStringList shownLines(const ErrorBanner &banner)
{
    QStringList lines;
    for (const char *name : {"message", "advice", "detail", "hint", "sqlState", "position"}) {
        QLabel *label = line(banner, name);
        // isHidden() tells the label's own state. isVisible() would be false for every label here,
        // because the tests that use this helper never show the banner.
        if (label && !label->isHidden())
            lines << label->text();
    }
    return lines;
}

DatabaseError fullError()
{
    DatabaseError error(QStringLiteral("duplicate key value violates unique constraint \"users_pkey\""));
    error.sqlState = QStringLiteral("23505");
    error.detail = QStringLiteral("Key (id)=(1) already exists.");
    error.hint = QStringLiteral("Pick another id.");
    // Zero counts as a given position and has its line, "position 0", while the plain message
    // further down sets no position and shows none.
    error.position = 0;
    return error;
}

TEST(ErrorBanner, ShowsEveryPartOfTheErrorWithTheAdviceUnderTheMessage)
{
    ErrorBanner banner(fullError());
    // Dereferencing the suggestion relies on this error having one. The detail appears as it is,
    // while hint, state and position each get a label in front.
    EXPECT_EQ(shownLines(banner),
              (QStringList{fullError().message, *fullError().recoverySuggestion(), QStringLiteral("Key (id)=(1) already exists."),
                           QStringLiteral("Hint: Pick another id."), QStringLiteral("SQLSTATE 23505"),
                           QStringLiteral("position 0")}));
    // The label carries the symbol's name as a property beside its pixmap, so the choice of symbol
    // can be checked without looking at pixels.
    EXPECT_EQ(line(banner, "symbol")->property("symbol").toString(), QStringLiteral("exclamationmark.triangle.fill"));
    // The message can be selected and copied; the codes cannot.
    EXPECT_TRUE(line(banner, "message")->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(line(banner, "sqlState")->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// The symbol itself carries the meaning, on light and dark windows alike: an error's
// triangle red, a cancelled statement's stop sign grey, and no box around either.
TEST(ErrorBanner, TheSymbolIsDrawnInTheColourOfItsMeaning)
{
    for (const auto &[appearance, palette] : viewtest::lightAndDarkPalettes()) {
        QWidget window;
        window.setPalette(palette);
        // Made anew for each palette, because the cancelled colour is asked of the window, whose
        // palette must be set by then.
        const struct {
            const char *what;
            DatabaseError error;
            QColor colour;
        } cases[] = {
            {"error", fullError(), SystemColors::red()},
            {"cancelled", DatabaseError::cancelledError(), SystemColors::secondaryText(&window)},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(appearance) + " " + c.what);
            ErrorBanner banner(c.error, {}, {}, &window);
            const QPixmap symbol = line(banner, "symbol")->pixmap();
            ASSERT_FALSE(symbol.isNull());
            // Deepened just enough to stand out on the banner's tint of it.
            const QColor ground = SystemColors::over(SystemColors::withAlpha(c.colour, 0.08), window.palette().color(QPalette::Window));
            const viewtest::SymbolInk ink = viewtest::symbolInk(symbol.toImage(), SystemColors::seenOn(c.colour, ground));
            EXPECT_GE(ink.share, 0.9) << "the glyph is drawn in its colour";
            EXPECT_GE(ink.inkShare, 0.08) << "a glyph, not a speck";
            EXPECT_TRUE(ink.cornersClear) << "no box around the glyph";
        }
    }
}

TEST(ErrorBanner, ACancelledStatementIsGreyAndAMessageAloneShowsNoCodes)
{
    ErrorBanner cancelled(DatabaseError::cancelledError());
    EXPECT_EQ(shownLines(cancelled), (QStringList{QStringLiteral("Cancelled"), QStringLiteral("SQLSTATE 57014")}));
    EXPECT_EQ(line(cancelled, "symbol")->property("symbol").toString(), QStringLiteral("stop.circle"));

    ErrorBanner plain(DatabaseError(QStringLiteral("no such table: t")));
    EXPECT_EQ(shownLines(plain), QStringList{QStringLiteral("no such table: t")});
    // Without callbacks the buttons do not exist at all: the lookup gives null, not a hidden
    // button.
    EXPECT_EQ(plain.findChild<QPushButton *>(QStringLiteral("retry")), nullptr);
    EXPECT_EQ(plain.findChild<QToolButton *>(QStringLiteral("dismiss")), nullptr);
}

TEST(ErrorBanner, RetryAndDismissCallTheHostsActions)
{
    int retries = 0;
    int dismissals = 0;
    // The dismiss action comes before the retry action. Both lambdas write to the counters by
    // reference, so the counters are declared before the banner.
    ErrorBanner banner(fullError(), [&] { ++dismissals; }, [&] { ++retries; });
    banner.show();
    QTest::mouseClick(banner.findChild<QPushButton *>(QStringLiteral("retry")), Qt::LeftButton);
    QTest::mouseClick(banner.findChild<QToolButton *>(QStringLiteral("dismiss")), Qt::LeftButton);
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(banner.isVisible()); // the host removes it
}

TEST(ErrorBanner, ANewErrorReplacesEveryLine)
{
    // The full error fills all six lines, so any line that setError() left behind would turn up in
    // the list below.
    ErrorBanner banner(fullError());
    banner.setError(DatabaseError::cancelledError());
    EXPECT_EQ(shownLines(banner), (QStringList{QStringLiteral("Cancelled"), QStringLiteral("SQLSTATE 57014")}));
    EXPECT_EQ(line(banner, "symbol")->property("symbol").toString(), QStringLiteral("stop.circle"));
}

} // namespace
