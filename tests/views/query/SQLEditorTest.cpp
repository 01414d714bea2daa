/*
 * Drives a shown SQL editor through pushed texts and simulated keys, then checks its text, undo
 * steps, colours, completion popup, error mark and line numbers. The fixture logs the text of each
 * sqlEdited signal in `edits`, which tests clear just before the step they judge. Colour tests
 * compare two helpers: one reads the colours out of the document's layouts, the other computes
 * them from a single tokenizer pass over the whole text. Big scripts load and take their colours
 * over several event loop turns, so those tests wait with settle() or press a key that has to act
 * on the complete text.
 */
#include "views/query/SQLEditor.h"

#include "views/query/LineNumberRuler.h"
#include "views/query/SQLCompletion.h"
#include "views/query/SQLHighlighter.h"
#include "views/shared/Fonts.h"
#include "views/shared/SystemColors.h"
#include "views/ViewTestSupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QStringListModel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace marlox;
using Flavour = SQLText::Flavour;
using marlox::viewtest::settle;

namespace {

// GoogleTest builds a new fixture for each test, so the editor starts empty and no undo step or
// logged edit carries over.
struct EditorFixture : ::testing::Test {
    std::unique_ptr<SQLEditor> editor = std::make_unique<SQLEditor>();
    QStringList edits;

    EditorFixture()
    {
        // The connection has no context object and captures `this`, so it lasts until the editor
        // is destroyed. The fixture therefore has to outlive the editor, also in a test that gives
        // the editor away.
        QObject::connect(editor.get(), &SQLEditor::sqlEdited, [this](const QString &text) { edits << text; });
        // The width decides where long lines wrap, which the ruler test relies on for its rows of
        // 400 and 4000 letters.
        editor->resize(600, 400);
        editor->show();
        editor->setFocus();
    }
};

TEST_F(EditorFixture, KeepsTheExactTextAndTurnsCarriageReturnsIntoLineFeedsWrittenBackOnce)
{
    // A carriage return with its line feed becomes one line feed and a lone carriage return
    // another, so the first row ends with two breaks, not three. The next two rows hold characters
    // that QTextDocument's plain text would change: U+00A0 into a space and U+2028 into a line
    // feed. They have to come back exact, and without a write-back.
    const struct {
        QString model;
        QString shown;
        bool writtenBack;
    } cases[] = {
        {QStringLiteral("SELECT 1;\r\nSELECT 2;\rSELECT 3"), QStringLiteral("SELECT 1;\nSELECT 2;\nSELECT 3"), true},
        {QStringLiteral("SELECT '\u00A0a\u00A0'"), QStringLiteral("SELECT '\u00A0a\u00A0'"), false},
        {QStringLiteral("SELECT 'a\u2028b'\n"), QStringLiteral("SELECT 'a\u2028b'\n"), false},
        {QString(), QString(), false},
    };
    for (const auto &c : cases) {
        edits.clear();
        editor->setSQL(c.model);
        EXPECT_EQ(editor->sql(), c.shown) << c.model.toStdString();
        EXPECT_EQ(edits, c.writtenBack ? QStringList{c.shown} : QStringList{}) << c.model.toStdString();
        // Pushing the written-back text changes nothing and writes nothing.
        edits.clear();
        editor->setSQL(c.shown);
        EXPECT_TRUE(edits.isEmpty());
    }
}

TEST_F(EditorFixture, KeysInsertWhatTheUserMeans)
{
    // With the caret between "b" and "c", Tab adds four spaces. Shift+Return has to give a plain
    // line feed, where Qt's text widgets by default insert the line separator U+2028. The two Ctrl
    // rows expect unchanged text, because those keys are meant for the window's shortcuts.
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString expected;
    } cases[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier, QStringLiteral("ab    c")},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("ab\nc")},
        {"Return", Qt::Key_Return, Qt::NoModifier, QStringLiteral("ab\nc")},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, QStringLiteral("abc")},
        {"Ctrl+K", Qt::Key_K, Qt::ControlModifier, QStringLiteral("abc")},
    };
    for (const auto &c : cases) {
        editor->setSQL(QStringLiteral("abc"));
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(2);
        editor->setTextCursor(cursor);
        edits.clear();
        QTest::keyClick(editor.get(), c.key, c.modifiers);
        EXPECT_EQ(editor->sql(), c.expected) << c.name;
    }
    // Tab replaces a selection.
    editor->setSQL(QStringLiteral("abcd"));
    QTextCursor cursor = editor->textCursor();
    // The anchor at 1 and the position at 3 select "bc", so Tab leaves "a", four spaces and "d".
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    QTest::keyClick(editor.get(), Qt::Key_Tab);
    EXPECT_EQ(editor->sql(), QStringLiteral("a    d"));
    EXPECT_EQ(edits.last(), QStringLiteral("a    d"));
}

TEST_F(EditorFixture, CtrlReturnAndCtrlKReachTheWindowsActions)
{
    QMainWindow window;
    editor->setParent(&window);
    // The window takes ownership of its central widget, so the fixture releases the editor to
    // avoid deleting it twice. From here on `editor` is null, and the test reaches the widget
    // through the window.
    window.setCentralWidget(editor.release());
    auto *run = new QAction(&window);
    run->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    auto *assistant = new QAction(&window);
    assistant->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    window.addAction(run);
    window.addAction(assistant);
    QSignalSpy runs(run, &QAction::triggered);
    QSignalSpy asks(assistant, &QAction::triggered);
    window.show();
    // Qt matches these shortcuts only in the active window, so keys sent earlier could miss the
    // actions.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *sqlEditor = static_cast<SQLEditor *>(window.centralWidget());
    sqlEditor->setSQL(QStringLiteral("SELECT 1"));
    sqlEditor->setFocus();
    QTest::keyClick(sqlEditor, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(sqlEditor, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(runs.count(), 1);
    EXPECT_EQ(asks.count(), 1);
    // The keys have to fire the actions and still leave no line break or deletion in the text.
    EXPECT_EQ(sqlEditor->sql(), QStringLiteral("SELECT 1"));
}

TEST_F(EditorFixture, ALoadedTextSuchAsAFormatCanBeUndone)
{
    editor->setSQL(QStringLiteral("select 1"));
    editor->setSQL(SQLText::format(QStringLiteral("select 1")));
    // Were the formatted text equal to the input, the undo below would have no format step to take
    // back and would prove nothing.
    ASSERT_NE(editor->sql(), QStringLiteral("select 1"));
    edits.clear();
    QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->sql(), QStringLiteral("select 1"));
    EXPECT_EQ(edits.last(), QStringLiteral("select 1"));
}

// A script of `count` lines: statements and comments, no line longer than a few words.
QString script(int count)
{
    QString text;
    // Every line ends in a line feed, so the document gets one more block than `count`:
    // script(50'000) makes 50'001, the last one empty.
    for (int i = 0; i < count; ++i)
        text += i % 5 == 0 ? QStringLiteral("-- line %1\n").arg(i)
                           : QStringLiteral("SELECT %1, 'text', \"Name\" FROM t WHERE x = %1;\n").arg(i);
    return text;
}

// The document's text, as the user sees it.
QString shownText(const SQLEditor &editor)
{
    // The raw text keeps characters such as U+00A0 as they are and separates blocks with U+2029,
    // so only that one needs replacing. Reading the document rather than sql() shows what has
    // really been loaded, since sql() already answers with the whole script while loading goes on.
    return editor.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

TEST_F(EditorFixture, ABigScriptLoadsWholeAsOneUndoStepAndKeysWaitForIt)
{
    editor->setSQL(QStringLiteral("SELECT 0;"));
    const QString big = script(50'000);
    const QString other = script(40'000) + QStringLiteral("SELECT 'other';");
    // The wait polls the cheap block count and compares the full text only once, after the count
    // fits. A text with n line feeds has n + 1 blocks.
    const auto loaded = [&](const QString &text) {
        return settle([&] { return editor->document()->blockCount() == text.count(u'\n') + 1; }, 60'000)
               && shownText(*editor) == text;
    };
    edits.clear();

    editor->setSQL(big);
    EXPECT_EQ(editor->sql(), big) << "the editor's text is the whole script from the start";
    ASSERT_TRUE(loaded(big));
    EXPECT_TRUE(edits.isEmpty()) << "a pushed text is not written back";
    // However many pieces the load took, one undo has to return to "SELECT 0;". Undo counts as an
    // edit, so unlike the push it is reported, and exactly once.
    QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shownText(*editor), QStringLiteral("SELECT 0;"));
    EXPECT_EQ(edits, QStringList{QStringLiteral("SELECT 0;")});
    QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shownText(*editor), big);
    EXPECT_EQ(editor->sql(), big);

    // A key pressed while a script loads acts on the whole of it, at the caret.
    editor->setSQL(QStringLiteral("SELECT 0;"));
    editor->setSQL(big);
    // There is no wait between the push and this key. If Ctrl+End acted on a partly loaded
    // document, the "x" would land in the middle of the script instead of after its last line.
    QTest::keyClick(editor.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor.get(), QStringLiteral("x"));
    EXPECT_EQ(shownText(*editor), big + u'x');
    EXPECT_EQ(editor->sql(), big + u'x');
    EXPECT_EQ(edits.last(), big + u'x');

    // A push while another loads: each one is its own undo step.
    editor->setSQL(big);
    editor->setSQL(other);
    ASSERT_TRUE(loaded(other));
    // The undo stack now ends with the script plus "x", then `big`, then `other`. The first undo
    // has to stop at `big`, although its load was overtaken by the next push, and the second at
    // the text with the typed "x".
    QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shownText(*editor), big);
    QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shownText(*editor), big + u'x');
}

TEST_F(EditorFixture, PushedTextKeepsTheCaretOffsetOrTheNewEnd)
{
    editor->setSQL(QStringLiteral("SELECT 12345"));
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(9);
    editor->setTextCursor(cursor);
    // The new text is also 12 units long, so offset 9 stays valid. "SEL" has only 3, so there the
    // caret moves to its end, 3.
    editor->setSQL(QStringLiteral("SELECT 98765"));
    EXPECT_EQ(editor->textCursor().position(), 9);
    editor->setSQL(QStringLiteral("SEL"));
    EXPECT_EQ(editor->textCursor().position(), 3);
    EXPECT_FALSE(editor->textCursor().hasSelection());
}

TEST_F(EditorFixture, ReportsTheSelectionStartAsTheCaret)
{
    editor->setSQL(QStringLiteral("SELECT 1"));
    QSignalSpy moves(editor.get(), &SQLEditor::caretMoved);
    QTextCursor cursor = editor->textCursor();
    // The selection is made backwards, with the anchor at 6 and the position at 2, on a copy of
    // the cursor that the editor sees only when it is set. The signal carries the lower end as
    // caret and the range in ascending order.
    cursor.setPosition(6);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    ASSERT_FALSE(moves.isEmpty());
    EXPECT_EQ(moves.last().at(0).toLongLong(), 2);
    EXPECT_EQ(moves.last().at(1).value<std::optional<TextRange>>(), (TextRange{2, 6}));
}

// The colour of every unit, as the document shows it.
QList<std::optional<QColor>> shownColours(const SQLEditor &editor)
{
    QList<std::optional<QColor>> colours;
    // The result has one entry per UTF-16 unit of the text, so it can be compared index by index.
    // For "a\nb" the two blocks give one entry each and the break between them one more, three in
    // all; nothing is added after the last block.
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
        // A block's length includes its separator, hence the minus one. Entries start without a
        // colour, and units outside the layout's format ranges stay that way.
        QList<std::optional<QColor>> line(block.length() - 1);
        // A syntax highlighter puts its formats in the block layouts, not in the document's
        // character formats, so this is the place to read them.
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            for (int i = range.start; i < range.start + range.length; ++i)
                line[i] = range.format.foreground().color();
        }
        colours += line;
        if (block.next().isValid())
            colours.append(std::nullopt); // the line break
    }
    return colours;
}

QList<std::optional<QColor>> wholeTextColours(const SQLEditor &editor, const QString &text)
{
    // This is the reference the line-by-line colouring has to match. Units outside any token keep
    // no colour, as in shownColours().
    QList<std::optional<QColor>> colours(text.size());
    for (const SQLText::Token &token : SQLText::tokens(text, editor.flavour())) {
        const std::optional<QColor> colour = editor.highlighter()->colourOf(text, token);
        // A token may span lines, as in 'a\nb' within quotes. Its line feed is left without a
        // colour because shownColours() has none for a break; otherwise every multi-line string or
        // comment would differ there.
        for (qsizetype i = token.range.lowerBound; i < token.range.upperBound; ++i)
            colours[i] = text[i] == u'\n' ? std::nullopt : colour;
    }
    return colours;
}

TEST_F(EditorFixture, LineColoursEqualAWholeTextPass)
{
    // Each text has a token that crosses a line break: nested comments, strings, quoted names,
    // dollar-quoted bodies or strings with an escaped quote. A highlighter working line by line
    // gets these right only if it carries the open token over to the next line.
    const struct {
        const char *text;
        Flavour flavour;
    } cases[] = {
        {"SELECT 1 /* a\nb /* nested\n*/ c\n*/ FROM \"Users\"", Flavour::standard},
        {"SELECT 'one\ntwo' AS \"multi\nline\", 42", Flavour::standard},
        {"CREATE FUNCTION f() RETURNS int AS $fn$\nSELECT 'x';\n$fn$ LANGUAGE sql;\nSELECT $$a\nb$$", Flavour::standard},
        {"SELECT 'it\\'s\nstill' , `col\nname` # note\nFROM t", Flavour::mySQL},
        {"SELECT E'a\\'\nb' -- c\n, 1.5e3", Flavour::standard},
    };
    for (const auto &c : cases) {
        // The flavour is set before the text because the expected colours are computed with
        // editor.flavour() too, and both sides have to read the text by the same rules.
        editor->setFlavour(c.flavour);
        const QString text = QString::fromUtf8(c.text);
        editor->setSQL(text);
        EXPECT_EQ(shownColours(*editor), wholeTextColours(*editor, text)) << c.text;
    }
}

TEST_F(EditorFixture, TypingACommentOpenerAtTheTopRecoloursTheLinesBelow)
{
    editor->setSQL(QStringLiteral("SELECT 1;\nSELECT 'a';\nSELECT 2"));
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(0);
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor.get(), QStringLiteral("/*"));
    // The typed opener changes only the first line, but the expected colours come from the whole
    // new text, so lines below that kept their old colours would show up here. Removing it has to
    // bring the old colours back in the same way.
    EXPECT_EQ(shownColours(*editor), wholeTextColours(*editor, editor->sql()));
    QTest::keyClick(editor.get(), Qt::Key_Backspace);
    QTest::keyClick(editor.get(), Qt::Key_Backspace);
    EXPECT_EQ(editor->sql(), QStringLiteral("SELECT 1;\nSELECT 'a';\nSELECT 2"));
    EXPECT_EQ(shownColours(*editor), wholeTextColours(*editor, editor->sql()));
}

TEST_F(EditorFixture, ALongScriptColouredInSlicesEndsAsAWholeTextPass)
{
    QString text;
    // Every seventh entry, from 0 on, spans three lines with a comment and a string that each
    // cross a break. That makes 2858 such entries and 25716 line feeds, so slice borders have many
    // open tokens to fall into.
    for (int i = 0; i < 20000; ++i)
        text += i % 7 == 0 ? QStringLiteral("/* note %1\n*/ SELECT 'a\nb';\n").arg(i)
                           : QStringLiteral("SELECT %1, \"Name\" FROM t; -- x\n").arg(i);
    editor->setSQL(text);
    // Both conditions are needed: the comparison is valid only when the whole text is in the
    // document and no line still waits for its colours.
    ASSERT_TRUE(marlox::viewtest::settle(
        [&] { return !editor->isLoading() && !editor->highlighter()->isPending(); }, 60000));
    EXPECT_EQ(shownColours(*editor), wholeTextColours(*editor, text));

    // A comment opened at the top recolours everything below, slice by slice, while the
    // user goes on typing; the end state is the whole-text one.
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(0);
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor.get(), QStringLiteral("/*"));
    QTest::keyClick(editor.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor.get(), QStringLiteral("x"));
    ASSERT_TRUE(marlox::viewtest::settle([&] { return !editor->highlighter()->isPending(); }, 60000));
    EXPECT_EQ(shownColours(*editor), wholeTextColours(*editor, editor->sql()));
}

TEST_F(EditorFixture, CompletionReadsAliasesFromTheWholeTextAsItIsEdited)
{
    const QHash<QString, QStringList> columns{{QStringLiteral("users"), {QStringLiteral("id"), QStringLiteral("name")}},
                                              {QStringLiteral("orders"), {QStringLiteral("total")}}};
    // The word list is empty and "orders" is known only by its columns, so a list of exactly the
    // columns of one table shows which table the alias was resolved to.
    editor->setCompletionLists(std::make_shared<const CompletionLists>(
        QStringList(), columns, QList<TableRef>{{std::nullopt, QStringLiteral("users"), false}}, SQLDialect::sqlite));
    // A hidden popup counts as no offer, whatever its model holds. The popup is closed again
    // afterwards so that the next call and the keys typed in between start without it.
    const auto listAtEnd = [&] {
        QTextCursor cursor = editor->textCursor();
        cursor.movePosition(QTextCursor::End);
        editor->setTextCursor(cursor);
        editor->complete();
        const QStringList shown = editor->completer()->popup()->isVisible()
                                      ? static_cast<QStringListModel *>(editor->completer()->model())->stringList()
                                      : QStringList();
        editor->completer()->popup()->hide();
        return shown;
    };
    // Semicolons inside strings and comments, across lines, end no statement; the alias
    // of another statement counts.
    editor->setSQL(QStringLiteral("SELECT ';' FROM users x /* ;\n; */ WHERE a = ';\n';\nSELECT x."));
    const QStringList users{QStringLiteral("id"), QStringLiteral("name")};
    EXPECT_EQ(listAtEnd(), users);

    // Typed in the first statement: "x" now names orders.
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(int(editor->sql().indexOf(QStringLiteral("users x"))));
    editor->setTextCursor(cursor);
    // Moving to the next word also takes the space after "users", so the typed replacement "orders
    // " needs its own trailing space to keep "x" a separate word.
    cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor.get(), QStringLiteral("orders "));
    EXPECT_EQ(listAtEnd(), QStringList{QStringLiteral("total")});
    // Undone, users again.
    for (int i = 0; i < 10 && !editor->sql().contains(QStringLiteral("users x")); ++i)
        QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier);
    // The loop does not assume how the editor groups typed letters into undo steps; it stops as
    // soon as the old text is back, after ten undos at the latest. This check tells whether that
    // was enough.
    ASSERT_TRUE(editor->sql().contains(QStringLiteral("users x"))) << editor->sql().toStdString();
    EXPECT_EQ(listAtEnd(), users);
    // A quote opened before the table hides it in a string to the end.
    cursor.setPosition(int(editor->sql().indexOf(QStringLiteral("FROM users"))));
    editor->setTextCursor(cursor);
    // The new quote pairs with the one after "a = ", which swallows the table and its alias. The
    // last quote in the text then opens a string that never closes, so the caret after "x." sits
    // inside a string as well.
    QTest::keyClicks(editor.get(), QStringLiteral("'"));
    EXPECT_EQ(listAtEnd(), QStringList());
    EXPECT_TRUE(SQLText::aliases(editor->sql()).isEmpty());
}

TEST_F(EditorFixture, TheErrorMarkCoversTheTokenAtThePosition)
{
    // Positions count from 1 while ranges count from 0 and exclude their end. Position 8 is index
    // 7, the second space, so the mark goes to "nope" at 8 to 12; position 9 is the "n" itself.
    // The text has 19 units, so position 40 ends as the empty range at 19.
    const QString text = QStringLiteral("SELECT  nope FROM t");
    const struct {
        std::optional<qint64> position;
        std::optional<TextRange> marked;
    } cases[] = {
        {1, TextRange{0, 6}},       // the first token
        {8, TextRange{8, 12}},      // on white space: the next token
        {9, TextRange{8, 12}},      // inside a token
        {-4, TextRange{0, 6}},      // before the start: clamped
        {19, TextRange{18, 19}},    // the last unit
        {40, TextRange{19, 19}},    // past the end: nothing visible
        {std::nullopt, std::nullopt},
    };
    editor->setSQL(text);
    for (const auto &c : cases) {
        editor->setErrorPosition(c.position);
        // The -99 only labels the row without a position in a failure message.
        EXPECT_EQ(editor->errorRange(), c.marked) << c.position.value_or(-99);
    }
    editor->setErrorPosition(9);
    EXPECT_EQ(editor->extraSelections().size(), 1);
    // An edit clears the mark; the next report marks it again.
    QTest::keyClick(editor.get(), Qt::Key_End);
    QTest::keyClicks(editor.get(), QStringLiteral(" "));
    EXPECT_EQ(editor->errorRange(), std::nullopt);
    EXPECT_TRUE(editor->extraSelections().isEmpty());
    // This is the same position as before the edit. It has to be applied again and not skipped as
    // unchanged, since a statement run twice can report the same error.
    editor->setErrorPosition(9);
    EXPECT_EQ(editor->errorRange(), (TextRange{8, 12}));
}

TEST_F(EditorFixture, SelectionRequestsApplyOncePerToken)
{
    editor->setSQL(QStringLiteral("SELECT 1; SELECT 2;"));
    // The number is the request's token. The first range selects "SELECT 2" and uses up 5, so the
    // second request with 5 is ignored and the selection stays.
    editor->applySelectionRequest(TextRange{10, 18}, 5);
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("SELECT 2"));
    editor->applySelectionRequest(TextRange{0, 8}, 5);
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("SELECT 2"));
    // A token without a request is not used up.
    editor->applySelectionRequest(std::nullopt, 6);
    // Token 6 came before without a range and is therefore still free. The end 100 lies past the
    // text and is cut to its length, 19.
    editor->applySelectionRequest(TextRange{0, 100}, 6);
    EXPECT_EQ(editor->textCursor().selectionStart(), 0);
    EXPECT_EQ(editor->textCursor().selectionEnd(), 19);
}

TEST_F(EditorFixture, TheRulerNumbersEveryLineAndTheEmptyLastOne)
{
    const struct {
        QString text;
        QList<int> numbers;
    } cases[] = {
        {QString(), {1}},
        {QStringLiteral("a\nb"), {1, 2}},
        {QStringLiteral("a\nb\n"), {1, 2, 3}},
        {QString(400, u'x') + QStringLiteral("\nb"), {1, 2}}, // one number for a wrapped line
    };
    for (const auto &c : cases) {
        editor->setSQL(c.text);
        // The drawn numbers are recorded while painting, so grab() forces a paint before they are
        // read.
        editor->ruler()->grab();
        EXPECT_EQ(editor->ruler()->drawnNumbers(), c.numbers);
    }

    // A wrapped line whose start is scrolled above the view keeps its number, on the
    // first line shown.
    editor->setSQL(QString(4000, u'x') + QStringLiteral("\nb"));
    QScrollBar *scroll = editor->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 3);
    // A plain text edit scrolls by wrapped lines, so 3 hides the first three rows of the long
    // first line while the rest of it stays in view. The check above makes sure there is that much
    // to scroll.
    scroll->setValue(3);
    editor->ruler()->grab();
    const QList<LineNumberRuler::DrawnLabel> labels = editor->ruler()->drawnLabels();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first().number, 1);
    EXPECT_GE(labels.first().area.top(), editor->viewport()->geometry().top());
    EXPECT_LE(labels.first().area.bottom(), editor->ruler()->height());

    // Size 13 gives labels of 11 points, but size 10 gives 9 and not 8, so small sizes are reduced
    // less.
    EXPECT_EQ(LineNumberRuler::labelFont(13).pointSizeF(), Fonts::fixed(11).pointSizeF());
    EXPECT_EQ(LineNumberRuler::labelFont(10).pointSizeF(), Fonts::fixed(9).pointSizeF());
}

// The numbers are the faintest text of the editor, yet read at 4.5:1 in either palette;
// drawn at 30 % of the text colour they stood at 2:1.
TEST_F(EditorFixture, TheRulerNumbersAreReadableInBothPalettes)
{
    editor->setSQL(QStringLiteral("SELECT 1;\nSELECT 11;\nSELECT 111;"));
    QPalette dark = editor->palette();
    dark.setColor(QPalette::Window, QColor(42, 46, 50));
    dark.setColor(QPalette::WindowText, QColor(239, 240, 241));
    for (const QPalette &palette : {editor->palette(), dark}) {
        editor->ruler()->setPalette(palette);
        // The grab comes first because it both takes the picture and records the label areas
        // searched below, so the two belong to the same paint.
        const QImage shot = editor->ruler()->grab().toImage();
        const QRgb background = palette.color(QPalette::Window).rgb();
        double strongest = 1.0;
        // Smoothed glyph edges blend into the background, so the pixel with the highest contrast
        // stands for the text colour. The search starts at 1.0, the ratio of two equal colours, so
        // a ruler that draws no labels fails too.
        for (const LineNumberRuler::DrawnLabel &label : editor->ruler()->drawnLabels()) {
            for (int y = label.area.top(); y <= label.area.bottom(); ++y) {
                for (int x = label.area.left(); x <= label.area.right(); ++x) {
                    // A label area may reach beyond the picture, and pixelColor() is valid only
                    // inside it.
                    if (shot.rect().contains(x, y))
                        strongest = std::max(strongest, SystemColors::contrastRatio(shot.pixelColor(x, y), QColor(background)));
                }
            }
        }
        EXPECT_GE(strongest, 4.5) << palette.color(QPalette::Window).name().toStdString();
    }
}

} // namespace
