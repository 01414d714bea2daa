#include "views/query/FindBar.h"

#include "views/query/SQLEditor.h"
#include "layoutcheck/LayoutCheck.h"
#include "views/shared/SystemColors.h"
#include "views/ViewTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

struct FindFixture : ::testing::Test {
    QWidget pane;
    SQLEditor *editor = new SQLEditor(&pane);
    FindBar *bar = new FindBar(editor, &pane);

    FindFixture()
    {
        auto *stack = new QVBoxLayout(&pane);
        stack->addWidget(bar);
        stack->addWidget(editor);
        QObject::connect(editor, &SQLEditor::findRequested, bar, &FindBar::showFind);
        pane.resize(700, 400);
        pane.show();
        editor->setSQL(QStringLiteral("SELECT id FROM users;\nselect ID from Orders;\nSELECT 1"));
        editor->setFocus();
    }
    QLineEdit *search() { return bar->findChild<QLineEdit *>(QStringLiteral("search")); }
    QLineEdit *replacement() { return bar->findChild<QLineEdit *>(QStringLiteral("replace")); }
    int caret() { return editor->textCursor().selectionStart(); }
    TextRange selection() { return {editor->textCursor().selectionStart(), editor->textCursor().selectionEnd()}; }

    // What the editor paints over its text besides the selection.
    struct Mark {
        TextRange range;
        QTextCharFormat format;
    };
    QList<Mark> marks()
    {
        QList<Mark> found;
        for (const QTextEdit::ExtraSelection &extra : editor->extraSelections())
            found.append({{extra.cursor.selectionStart(), extra.cursor.selectionEnd()}, extra.format});
        return found;
    }
    QList<TextRange> markedRanges()
    {
        QList<TextRange> ranges;
        for (const Mark &mark : marks())
            ranges.append(mark.range);
        std::sort(ranges.begin(), ranges.end(),
                  [](const TextRange &a, const TextRange &b) { return a.lowerBound < b.lowerBound; });
        return ranges;
    }
    QColor markAt(const TextRange &range)
    {
        for (const Mark &mark : marks()) {
            if (mark.range == range)
                return mark.format.background().color();
        }
        return {};
    }
    // Every place of `term` in the editor's text, matched as the bar does (`cs`).
    QList<TextRange> everyPlaceOf(const QString &term, Qt::CaseSensitivity cs = Qt::CaseInsensitive)
    {
        QList<TextRange> places;
        for (qsizetype at = editor->sql().indexOf(term, 0, cs); at >= 0; at = editor->sql().indexOf(term, at + 1, cs))
            places.append({at, at + term.size()});
        return places;
    }
};

const QString kBooks = QStringLiteral("-- Books with their authors\nSELECT b.title, a.name AS author\n  FROM books b\n"
                                      "  JOIN authors a ON a.id = b.author_id");

TEST_F(FindFixture, CtrlFOpensTheBarAndSearchesAsTheUserTypes)
{
    EXPECT_FALSE(bar->isVisible());
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(bar->isVisible());
    QTest::keyClicks(search(), QStringLiteral("fr"));
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("FR"));
    EXPECT_EQ(caret(), 10);
    QTest::keyClicks(search(), QStringLiteral("om o"));
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("from O"));
    // Return goes on to the next match and wraps; Shift+Return goes back.
    search()->setText(QStringLiteral("select"));
    QTest::keyClick(search(), Qt::Key_Return);
    const int first = caret();
    QTest::keyClick(search(), Qt::Key_Return);
    EXPECT_NE(caret(), first);
    QTest::keyClick(search(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(caret(), first);
    search()->setText(QStringLiteral("nowhere"));
    QTest::keyClick(search(), Qt::Key_Return);
    EXPECT_EQ(bar->findChild<QLabel *>(QStringLiteral("status"))->text(), QStringLiteral("Not found"));
    QTest::keyClick(search(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(FindFixture, ReplaceAllIsOneUndoStep)
{
    const QString before = editor->sql();
    bar->showFind();
    search()->setText(QStringLiteral("select"));
    replacement()->setText(QStringLiteral("SELECT DISTINCT"));
    auto *replaceAll = bar->findChild<QPushButton *>(QStringLiteral("replaceAll"));
    ASSERT_TRUE(replaceAll);
    EXPECT_EQ(replaceAll->text(), QStringLiteral("Replace All")) << "says what it does beside Replace";
    QTest::mouseClick(replaceAll, Qt::LeftButton);
    EXPECT_EQ(editor->sql(), QStringLiteral("SELECT DISTINCT id FROM users;\nSELECT DISTINCT ID from Orders;\nSELECT DISTINCT 1"));
    editor->undo();
    EXPECT_EQ(editor->sql(), before);
}

// While the bar is open every match is marked, the current one (the selection) stronger
// than the rest; closing the bar takes the marks away and leaves the selection.
TEST_F(FindFixture, EveryMatchIsMarkedTheCurrentOneStronger)
{
    editor->setSQL(kBooks);
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(search(), QStringLiteral("books"));
    const QList<TextRange> both = everyPlaceOf(QStringLiteral("books"));
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(markedRanges(), both);
    EXPECT_EQ(selection(), both[0]);
    const QColor current = markAt(both[0]);
    const QColor quiet = markAt(both[1]);
    EXPECT_NE(current, quiet);

    QTest::keyClick(search(), Qt::Key_Return);
    EXPECT_EQ(selection(), both[1]);
    viewtest::settle([&] { return markAt(both[1]) == current; });
    EXPECT_EQ(markAt(both[0]), quiet);
    EXPECT_EQ(markedRanges(), both);

    QTest::keyClick(search(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(editor->extraSelections().isEmpty());
    EXPECT_EQ(selection(), both[1]);
}

// Stepping back through a term that overlaps itself can land between two marked
// matches: that one is marked as the current match over them.
TEST_F(FindFixture, ACurrentMatchBetweenTwoMarkedOnesIsMarkedToo)
{
    editor->setSQL(QStringLiteral("aaaa"));
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(search(), QStringLiteral("aa"));
    EXPECT_EQ(markedRanges(), (QList<TextRange>{{0, 2}, {2, 4}}));
    const QColor current = markAt({0, 2});
    QTest::keyClick(search(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(search(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_EQ(selection(), (TextRange{1, 3}));
    viewtest::settle([&] { return markAt({1, 3}) == current; });
    EXPECT_EQ(markedRanges(), (QList<TextRange>{{0, 2}, {1, 3}, {2, 4}}));
    EXPECT_NE(markAt({0, 2}), current);
    EXPECT_NE(markAt({2, 4}), current);
}

// The marks follow the term as it is typed and erased, the Match case box, and the text
// as the user edits it or the model pushes a new one.
TEST_F(FindFixture, TheMarksFollowTheTermTheCaseAndTheText)
{
    editor->setSQL(kBooks);
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(search(), QStringLiteral("books"));
    EXPECT_EQ(markedRanges(), everyPlaceOf(QStringLiteral("books")));

    auto *matchCase = bar->findChild<QCheckBox *>(QStringLiteral("matchCase"));
    QTest::mouseClick(matchCase, Qt::LeftButton, {}, QPoint(4, matchCase->height() / 2));
    ASSERT_TRUE(matchCase->isChecked());
    EXPECT_EQ(markedRanges(), everyPlaceOf(QStringLiteral("books"), Qt::CaseSensitive));
    QTest::mouseClick(matchCase, Qt::LeftButton, {}, QPoint(4, matchCase->height() / 2));
    EXPECT_EQ(markedRanges(), everyPlaceOf(QStringLiteral("books")));

    QTest::keyClick(search(), Qt::Key_X);
    EXPECT_TRUE(markedRanges().isEmpty());
    QTest::keyClick(search(), Qt::Key_Backspace);
    EXPECT_EQ(markedRanges().size(), 2);

    // Typed into the editor with the bar still open: a new match is marked, a broken one not.
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral(" -- BOOKS"));
    viewtest::settle([&] { return markedRanges().size() == 3; });
    EXPECT_EQ(markedRanges(), everyPlaceOf(QStringLiteral("books")));
    QTest::keyClick(editor, Qt::Key_Backspace);
    viewtest::settle([&] { return markedRanges().size() == 2; });
    EXPECT_EQ(markedRanges(), everyPlaceOf(QStringLiteral("books")));

    editor->setSQL(QStringLiteral("SELECT * FROM books;\nSELECT * FROM books;\nSELECT * FROM books;"));
    viewtest::settle([&] { return markedRanges() == everyPlaceOf(QStringLiteral("books")); });
    EXPECT_EQ(markedRanges().size(), 3);

    // An emptied term marks nothing, with the bar still open.
    search()->setFocus();
    search()->selectAll();
    QTest::keyClick(search(), Qt::Key_Backspace);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(editor->extraSelections().isEmpty());
}

// The token where a statement failed stays marked under the find marks, and is the one
// mark left when the bar closes.
TEST_F(FindFixture, TheErrorMarkStaysWithTheFindMarks)
{
    editor->setSQL(kBooks);
    const qsizetype from = kBooks.indexOf(QStringLiteral("FROM"));
    editor->setErrorPosition(from + 1);
    ASSERT_EQ(editor->errorRange(), (TextRange{from, from + 4}));
    const QColor error = markAt(*editor->errorRange());
    ASSERT_TRUE(error.isValid());

    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(search(), QStringLiteral("books"));
    QList<TextRange> expected = everyPlaceOf(QStringLiteral("books"));
    expected.insert(1, *editor->errorRange());
    EXPECT_EQ(markedRanges(), expected);
    EXPECT_EQ(markAt(*editor->errorRange()), error);

    QTest::keyClick(search(), Qt::Key_Escape);
    EXPECT_EQ(markedRanges(), (QList<TextRange>{*editor->errorRange()}));
    EXPECT_EQ(markAt(*editor->errorRange()), error);
}

// In a long script the matches on screen are marked, and those scrolled to are marked
// as they come into view; the ones off screen are not.
TEST_F(FindFixture, ALongScriptHasItsMatchesOnScreenMarked)
{
    QString script;
    for (int line = 0; line < 5000; ++line)
        script += QStringLiteral("SELECT title FROM books WHERE id = %1;\n").arg(line);
    editor->setSQL(script);
    editor->finishLoading();
    // The match of each line whose box shows in the editor.
    const auto matchesOnScreen = [&] {
        QList<TextRange> shown;
        const QRectF area = editor->viewport()->rect();
        for (QTextBlock block = editor->firstVisibleBlock(); block.isValid(); block = block.next()) {
            const qreal top = editor->blockTop(block);
            if (top >= area.bottom())
                break;
            const qsizetype at = block.text().indexOf(QStringLiteral("books"));
            if (at >= 0)
                shown.append({block.position() + at, block.position() + at + 5});
        }
        return shown;
    };

    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(search(), QStringLiteral("books"));
    const QList<TextRange> first = matchesOnScreen();
    ASSERT_GT(first.size(), 3);
    EXPECT_EQ(markedRanges(), first);

    editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->maximum());
    viewtest::settle([&] { return markedRanges() == matchesOnScreen(); });
    EXPECT_EQ(markedRanges(), matchesOnScreen());
    EXPECT_EQ(markedRanges().last().lowerBound, script.lastIndexOf(QStringLiteral("books")));
    EXPECT_LT(markedRanges().size(), 200);
}

// The other matches read in the text colour on a light tint in light and dark windows,
// and their tint is not the current match's.
TEST_F(FindFixture, TheMarksReadInLightAndDarkWindows)
{
    editor->setSQL(kBooks);
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(search(), QStringLiteral("books"));
    const QList<TextRange> both = everyPlaceOf(QStringLiteral("books"));
    for (const auto &[appearance, palette] : viewtest::lightAndDarkPalettes()) {
        pane.setPalette(palette);
        QCoreApplication::processEvents();
        const QColor base = editor->palette().color(QPalette::Base);
        QTextCharFormat quiet;
        for (const Mark &mark : marks()) {
            if (mark.range == both[1])
                quiet = mark.format;
        }
        const QColor tint = SystemColors::over(quiet.background().color(), base);
        EXPECT_GE(SystemColors::contrastRatio(quiet.foreground().color(), tint), 4.5) << appearance;
        EXPECT_NE(tint, base) << appearance;
        EXPECT_NE(quiet.background().color(), markAt(both[0])) << appearance;
    }
}

// The search field's clear mark reads on a light and on a dark window.
TEST(FindBar, TheClearMarkReadsInLightAndDarkWindows)
{
    const QPalette before = QApplication::palette();
    for (const auto &[appearance, palette] : viewtest::lightAndDarkPalettes()) {
        QApplication::setPalette(palette);
        QWidget pane;
        auto *editor = new SQLEditor(&pane);
        auto *bar = new FindBar(editor, &pane);
        auto *stack = new QVBoxLayout(&pane);
        stack->addWidget(bar);
        stack->addWidget(editor);
        pane.resize(900, 300);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
        editor->setSQL(kBooks);
        bar->showFind();
        QTest::keyClicks(bar->findChild<QLineEdit *>(QStringLiteral("search")), QStringLiteral("books"));
        EXPECT_EQ(layoutProblems(&pane), QStringList()) << appearance;
    }
    QApplication::setPalette(before);
}

} // namespace
