/*
 * Loads text that a text document could easily alter, such as mixed line ends, separators and very
 * long lines, and checks that value(), copies and undo give it back exactly. A load may still be
 * running when setValue() returns, so ShownArea::load waits for isLoading() to turn false before
 * anything is checked. A long line is held as several blocks of at most kBlockLength; the joint
 * between two of them, a cut, is no part of the value, and several edit cases work right beside
 * one. The last two tests look at loading itself: the window keeps answering, and settings
 * survive.
 */
#include "views/shared/ExactTextArea.h"

#include "model/TextAreaBlocks.h"
#include "support/EventWait.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace marlox;
using namespace marlox::test;

namespace {

using TextAreaBlocks::kBlockLength;

// Keeps one area shown, active and focused, as key clicks and shortcuts need. The constructor uses
// EXPECT because gtest's fatal assertions cannot be used in a constructor.
struct ShownArea {
    ShownArea()
    {
        area.resize(400, 300);
        area.show();
        area.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&area));
        area.setFocus();
    }
    void load(const QString &value)
    {
        area.setValue(value);
        // A wait that runs out after 60 seconds is recorded as a failure, but the caller carries
        // on.
        EXPECT_TRUE(waitUntil([&] { return !area.isLoading(); }, 60'000));
    }
    // What the user gets by selecting all and copying.
    QString copiedWhole()
    {
        QApplication::clipboard()->clear(); // an empty selection copies nothing
        area.selectAll();
        area.copy();
        return QApplication::clipboard()->text();
    }
    // Takes a position in the document, where the separator between two blocks counts as one. In
    // the cutLine value below, the second block starts at position 1025, though its first "b" is
    // character 1024 of the value.
    void placeCaret(int position)
    {
        QTextCursor cursor = area.textCursor();
        cursor.setPosition(position);
        area.setTextCursor(cursor);
    }
    // Where the document's second block starts.
    int secondBlock() const { return area.document()->findBlockByNumber(1).position(); }
    int longestBlock() const
    {
        int longest = 0;
        // QTextBlock::length() includes the separator that ends the block, hence the one taken
        // off.
        for (QTextBlock block = area.document()->begin(); block.isValid(); block = block.next())
            longest = std::max(longest, block.length() - 1);
        return longest;
    }

    ExactTextArea area;
};

// Spreads a counter into varied digits that are the same on every run, starting "0377A4F", with no
// space at which a line could be broken. The last number may overshoot, so left() trims the result
// to exactly count.
QString hexDigits(qsizetype count)
{
    QString digits;
    for (qsizetype i = 0; digits.size() < count; ++i)
        digits += QString::number(i * 2654435761u % 0xFFFFFFu, 16).toUpper();
    return digits.left(count);
}

} // namespace

// Whatever the value holds, the area gives it back exactly, and no block of its document
// is longer than a block may be: one block is laid out whole.
TEST(ExactTextAreaTest, EveryValueComesBackExactly)
{
    struct Case {
        const char *name;
        QString value;
    };
    const QList<Case> cases = {
        {"empty", QString()},
        {"CR LF lines", QStringLiteral("one\r\ntwo\r\n")},
        {"lone CRs", QStringLiteral("a\rb\r")},
        {"mixed line ends", QStringLiteral("a\r\nb\r\nc\nd\re\r\n")},
        {"line and paragraph separators", QStringLiteral("a\u2028b\u2029c")},
        {"frame marks of a text document", QStringLiteral("a\uFDD0b\uFDD1c")},
        {"no-break space, NUL and tab", QStringLiteral("a\u00A0b") + QChar(0) + QStringLiteral("c\td")},
        {"only line ends", QStringLiteral("\n\r\n\r\n\u2029")},
        {"3,000 hexadecimal digits", hexDigits(3000)},
        {"a line of 1,000 words", QStringLiteral("word ").repeated(1000)},
        {"1,500 emoji with a skin tone", QStringLiteral("👍🏽").repeated(1500)},
        {"2,000 short lines", QStringLiteral("line\n").repeated(2000)},
        {"long lines between CR LF", (hexDigits(2500) + QStringLiteral("\r\n")).repeated(3)},
    };
    // One area takes all the cases in turn, so each load also has to clear away the value before
    // it.
    ShownArea shown;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        shown.load(c.value);
        // A load must not count as an edit by the user.
        EXPECT_FALSE(shown.area.document()->isModified());
        // Compared inside EXPECT_TRUE, so a failure prints this short message and not two texts of
        // thousands of characters.
        EXPECT_TRUE(shown.copiedWhole() == c.value) << "the area gave another text";
        EXPECT_LE(shown.longestBlock(), kBlockLength);
    }
    // A long line is cut between whole characters only.
    shown.load(QStringLiteral("👍🏽").repeated(1500));
    // Each of these emoji is two surrogate pairs, four QChars, so a block holding only whole ones
    // has a length divisible by 4.
    for (QTextBlock block = shown.area.document()->begin(); block.isValid(); block = block.next())
        EXPECT_EQ((block.length() - 1) % 4, 0) << "block " << block.blockNumber() << " splits an emoji";
}

// An edit changes what it touches and nothing else: line ends the area shows as its own
// marks come back as they were, a cut in a long line is no character, undo brings back
// what was there.
TEST(ExactTextAreaTest, EditsKeepWhatTheyDidNotTouch)
{
    // 1,023 "a", then "X" and 1,000 "b": the line is cut after the "X".
    const QString cutLine = QStringLiteral("a").repeated(1023) + u'X' + QStringLiteral("b").repeated(1000);
    // 1,000 "a", CR LF, 100 "b": the block ends at the CR LF.
    const QString brokenLine = QStringLiteral("a").repeated(1000) + QStringLiteral("\r\n") + QStringLiteral("b").repeated(100);
    struct Case {
        const char *name;
        QString value;
        std::function<void(ShownArea &)> edit;
        QString expected;
    };
    // These helpers return closures that capture by value, because the table keeps them long after
    // the helper's own call has returned.
    const auto key = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return [=](ShownArea &shown) { QTest::keyClick(&shown.area, key, modifiers); };
    };
    // The position is a function, not a number, because the start of the second block is known
    // only once the value is loaded.
    const auto at = [](std::function<int(ShownArea &)> position, std::function<void(ShownArea &)> then) {
        return [=](ShownArea &shown) {
            shown.placeCaret(position(shown));
            then(shown);
        };
    };
    const auto fixed = [](int position) { return [=](ShownArea &) { return position; }; };
    const auto secondBlock = [](ShownArea &shown) { return shown.secondBlock(); };
    const auto paste = [](const QString &text) {
        return [=](ShownArea &shown) {
            QApplication::clipboard()->setText(text);
            shown.area.paste();
        };
    };
    // In cutLine the cut falls between character 1023, the "X", and character 1024, the first "b".
    // So a Backspace after it is expected to remove 1023, and a Delete before it 1024.
    const QList<Case> cases = {
        {"typing after CR LF lines", QStringLiteral("one\r\ntwo\r\n"),
         [](ShownArea &shown) {
             QTest::keyClick(&shown.area, Qt::Key_End, Qt::ControlModifier);
             QTest::keyClicks(&shown.area, QStringLiteral("Z"));
         },
         QStringLiteral("one\r\ntwo\r\nZ")},
        {"Return types a line feed", QStringLiteral("one\r\ntwo"), at(fixed(3), key(Qt::Key_Return)),
         QStringLiteral("one\n\r\ntwo")},
        {"Shift+Return types a line feed", QStringLiteral("one\rtwo"), at(fixed(3), key(Qt::Key_Return, Qt::ShiftModifier)),
         QStringLiteral("one\n\rtwo")},
        {"Backspace takes a CR LF whole", QStringLiteral("one\r\ntwo"), at(fixed(4), key(Qt::Key_Backspace)),
         QStringLiteral("onetwo")},
        {"Backspace after a cut takes the character before it", cutLine, at(secondBlock, key(Qt::Key_Backspace)),
         QString(cutLine).remove(1023, 1)},
        {"Delete before a cut takes the character after it", cutLine,
         at([](ShownArea &shown) { return shown.secondBlock() - 1; }, key(Qt::Key_Delete)),
         QString(cutLine).remove(1024, 1)},
        {"Left steps over a cut as over nothing", cutLine,
         at(secondBlock,
            [](ShownArea &shown) {
                // From position 1025 a single Left passes the cut and the "X" together, so the "Z"
                // lands in front of the "X", at 1023.
                QTest::keyClick(&shown.area, Qt::Key_Left);
                QTest::keyClicks(&shown.area, QStringLiteral("Z"));
            }),
         QString(cutLine).insert(1023, u'Z')},
        {"Right steps over a cut as over nothing", cutLine,
         at(fixed(1023),
            [](ShownArea &shown) {
                // The first Right passes the "X" and stops at the cut; the second passes the cut
                // and the first "b" together, so the "Z" lands at 1025.
                QTest::keyClick(&shown.area, Qt::Key_Right);
                QTest::keyClick(&shown.area, Qt::Key_Right);
                QTest::keyClicks(&shown.area, QStringLiteral("Z"));
            }),
         QString(cutLine).insert(1025, u'Z')},
        {"a paste keeps its CR LF and CR", QStringLiteral("ab"), at(fixed(1), paste(QStringLiteral("p\r\nq\rr"))),
         QStringLiteral("ap\r\nq\rrb")},
        {"a paste of a long line", QStringLiteral("ab"), at(fixed(1), paste(hexDigits(3000))),
         u'a' + hexDigits(3000) + u'b'},
        {"undo brings back a line end that a block ended at", brokenLine,
         at(secondBlock,
            [brokenLine](ShownArea &shown) {
                QTest::keyClick(&shown.area, Qt::Key_Backspace);
                // Checked before the undo: if Backspace had done nothing, the value would match at
                // the end without undo having been tested.
                EXPECT_TRUE(shown.area.value() == QString(brokenLine).remove(1000, 2)) << "Backspace took another text";
                shown.area.undo();
            }),
         brokenLine},
        {"undo brings back a cut as a cut", cutLine,
         at(fixed(1020),
            [](ShownArea &shown) {
                // From 1020 to 1030 the selection covers three "a", the "X", the cut and five "b".
                // After the undo the cut must again add nothing to the value; coming back as a
                // line feed, it would make the text one character longer.
                QTextCursor cursor = shown.area.textCursor();
                cursor.setPosition(1030, QTextCursor::KeepAnchor);
                shown.area.setTextCursor(cursor);
                QTest::keyClick(&shown.area, Qt::Key_Delete);
                shown.area.undo();
                QTest::keyClick(&shown.area, Qt::Key_End, Qt::ControlModifier);
            }),
         cutLine},
    };
    ShownArea shown;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        shown.load(c.value);
        c.edit(shown);
        // The value and a copy of everything are two separate ways out of the area, so each edit
        // is checked through both.
        EXPECT_TRUE(shown.area.value() == c.expected) << "the edit gave another text";
        EXPECT_TRUE(shown.copiedWhole() == c.expected) << "a copy of all gave another text";
    }

    // A copy of part of the text gives that part, across a cut and a CR LF.
    const QString mixed = hexDigits(1500) + QStringLiteral("\r\n") + hexDigits(100);
    shown.load(mixed);
    QTextCursor part = shown.area.textCursor();
    // Position 1000 lies before the first cut, so it is index 1000 of the value as well. The
    // selection then runs over a cut and the CR LF.
    part.setPosition(1000);
    part.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    shown.area.setTextCursor(part);
    shown.area.copy();
    EXPECT_TRUE(QApplication::clipboard()->text() == mixed.mid(1000));
}

// A long value is built beside the window: the window answers while it loads, and the
// area shows it whole at the end.
TEST(ExactTextAreaTest, ALongValueLoadsBesideTheWindow)
{
    // Ten million characters, so that the load is still going on when setValue() returns, as the
    // next checks require.
    const QString value = QStringLiteral("long ").repeated(2'000'000);
    ShownArea shown;
    int turns = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] { ++turns; });
    // A timer with an interval of zero fires on each pass of the event loop, so turns tells how
    // often the loop ran during the load.
    turn.start(0);

    shown.area.setValue(value);
    EXPECT_TRUE(shown.area.isLoading());
    EXPECT_TRUE(shown.area.isReadOnly()) << "the value before could be edited while another loads";
    ASSERT_TRUE(waitUntil([&] { return !shown.area.isLoading(); }, 60'000));
    EXPECT_GT(turns, 5) << "the event loop did not turn while the value loaded";
    EXPECT_FALSE(shown.area.isReadOnly());
    EXPECT_LE(shown.longestBlock(), kBlockLength);
    // characterCount() also counts the separator that ends the last block, yet the text must come
    // back with nothing added.
    EXPECT_TRUE(shown.area.textBetween(0, shown.area.document()->characterCount()) == value);
}

// A loaded value comes in a document of its own: what was set on the area and its document
// before stays.
TEST(ExactTextAreaTest, ALoadKeepsWhatWasSetOnTheArea)
{
    ShownArea shown;
    QFont font(QStringLiteral("Monospace"), 15);
    shown.area.setFont(font);
    shown.area.document()->setDocumentMargin(12);
    shown.area.setLineWrapMode(QPlainTextEdit::NoWrap);
    shown.area.setReadOnly(true);
    // Set after setReadOnly(), which replaces the interaction flags itself.
    shown.area.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    shown.load(QStringLiteral("long ").repeated(300'000));
    // Margin, default font and wrap mode belong to the QTextDocument, so a new document has them
    // only if the load carries them over. The interaction flags belong to the widget, but a load
    // makes the area read-only for a time and must then bring back the flags it found.
    EXPECT_EQ(shown.area.document()->documentMargin(), 12);
    EXPECT_EQ(shown.area.document()->defaultFont().pointSize(), 15);
    EXPECT_EQ(shown.area.document()->defaultTextOption().wrapMode(), QTextOption::NoWrap);
    EXPECT_EQ(shown.area.textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}
