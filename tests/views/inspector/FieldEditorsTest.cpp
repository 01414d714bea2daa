#include "views/inspector/InspectorTestSupport.h"

#include "views/LongTexts.h"

#include "support/EventWait.h"
#include "support/RunTask.h"
#include "views/inspector/CellEditor.h"
#include "views/inspector/FormField.h"
#include "views/shared/ExactTextArea.h"
#include "views/shared/SegmentedControl.h"
#include "views/shared/TableEditCommit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

const QString kColumns = QStringLiteral("id INTEGER PRIMARY KEY, name TEXT, note TEXT, doc TEXT");
const QString kRows = QStringLiteral("(1, 'ann', NULL, '{\"b\": 1, \"a\": [true, null], \"url\": \"x/y\"}'), "
                                     "(2, 'bob', 'x', '42')");

// A staged NULL, as `InspectedTable::staged` answers it.
const std::optional<Cell> kStagedNull = Cell();

// What Ctrl+S does in a table tab: the focused editor's commit, then the apply sheet.
void pressApply(TabModel &tab)
{
    tab.requestApply(focusedTableEditCommit());
}

QLineEdit *fieldEditor(const InspectedTable &table, const QString &name)
{
    FormField *field = table.field(name)->formField();
    return field ? field->editor() : nullptr;
}

// Cell mode on one column of the selected row.
CellEditor *openCell(InspectedTable &table, const QString &id, const QString &column)
{
    table.select(id);
    QTest::mouseClick(table.view->modeSwitch()->segment(1), Qt::LeftButton);
    table.tab().setSelectedColumn(table.fixture->column(column).index);
    QCoreApplication::processEvents(); // laid out, as before anyone can click it
    return table.view->cellEditor();
}

// Turns the event loop until the editor shows its whole value and what it says about it.
void waitSettled(const CellEditor &editor)
{
    EXPECT_TRUE(waitUntil([&] { return editor.isSettled(); }, 60'000)) << "the editor never settled";
}

} // namespace

TEST(FormFieldTest, TypingInTwoFieldsThenApplyStagesBothOnEachEngine)
{
    for (Engine engine : kEngines) {
        SCOPED_TRACE(engineName(engine));
        InspectedTable table(EditFixture::open(engine, kColumns, kRows));
        if (!table)
            continue;
        table.select(QStringLiteral("2"));
        QLineEdit *name = fieldEditor(table, QStringLiteral("name"));
        QLineEdit *note = fieldEditor(table, QStringLiteral("note"));
        QTest::mouseClick(name, Qt::LeftButton);
        ASSERT_TRUE(name->hasFocus());
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("bea"));
        // Leaving for the next field stages the first one.
        QTest::mouseClick(note, Qt::LeftButton);
        note = fieldEditor(table, QStringLiteral("note"));
        ASSERT_TRUE(note->hasFocus());
        note->selectAll();
        QTest::keyClicks(note, QStringLiteral("z"));
        pressApply(table.tab());
        EXPECT_EQ(table.staged(QStringLiteral("2"), QStringLiteral("name")), Cell(QStringLiteral("bea")));
        EXPECT_EQ(table.staged(QStringLiteral("2"), QStringLiteral("note")), Cell(QStringLiteral("z")));
        EXPECT_TRUE(table.tab().showApply());

        // Both reach the database on apply, and the fields show them after the reload.
        table.tab().setShowApply(false);
        EXPECT_FALSE(runTask(table.tab().apply(false)).has_value());
        const QList<TextRow> rows = table.fixture->dump();
        EXPECT_EQ(rows.at(1).at(1), Cell(QStringLiteral("bea")));
        EXPECT_EQ(rows.at(1).at(2), Cell(QStringLiteral("z")));
    }
}

TEST(FormFieldTest, ReturnNullButtonFocusAndUnchangedCommit)
{
    InspectedTable table(EditFixture::open(Engine::sqlite, kColumns, kRows));
    ASSERT_TRUE(table);
    table.select(QStringLiteral("1"));

    // A NULL field: placeholder, NULL button off; Apply stages nothing, Return stages "".
    FormField *note = table.field(QStringLiteral("note"))->formField();
    EXPECT_EQ(note->editor()->placeholderText(), QStringLiteral("NULL"));
    EXPECT_FALSE(note->nullButton()->isEnabled());
    QTest::mouseClick(note->editor(), Qt::LeftButton);
    EXPECT_EQ(table.tab().selectedColumn(), table.fixture->column(QStringLiteral("note")).index);
    pressApply(table.tab());
    EXPECT_EQ(table.staged(QStringLiteral("1"), QStringLiteral("note")), std::nullopt);
    QTest::keyClick(note->editor(), Qt::Key_Return);
    EXPECT_EQ(table.staged(QStringLiteral("1"), QStringLiteral("note")), Cell(QString()));
    // The new field keeps the focus and shows the staged value.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fieldEditor(table, QStringLiteral("note"))->hasFocus());
    EXPECT_TRUE(table.field(QStringLiteral("note"))->showsEdited());

    // Return with the loaded text unstages the cell.
    QLineEdit *name = fieldEditor(table, QStringLiteral("name"));
    table.tab().edit(table.fixture->row(QStringLiteral("1")), table.fixture->column(QStringLiteral("name")),
                     QStringLiteral("zed"));
    name = fieldEditor(table, QStringLiteral("name"));
    name->setFocus();
    name->setText(QStringLiteral("ann"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(table.staged(QStringLiteral("1"), QStringLiteral("name")), std::nullopt);

    // The NULL button stages NULL and the field comes back empty with the placeholder.
    QCoreApplication::processEvents();
    FormField *field = table.field(QStringLiteral("name"))->formField();
    QTest::mouseClick(field->nullButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(table.staged(QStringLiteral("1"), QStringLiteral("name")), kStagedNull);
    FormField *rebuilt = table.field(QStringLiteral("name"))->formField();
    EXPECT_TRUE(rebuilt->editor()->text().isEmpty());
    EXPECT_EQ(rebuilt->editor()->placeholderText(), QStringLiteral("NULL"));
    EXPECT_FALSE(rebuilt->nullButton()->isEnabled());
}

// A value longer than its field reads from its start, as a document does.
TEST(FormFieldTest, ALongValueShowsItsStart)
{
    const QString profile = QStringLiteral("{\"theme\": \"dark\", \"languages\": [") + QStringLiteral("\"en\", ").repeated(40)
        + QStringLiteral("\"de\"]}");
    InspectedTable table(EditFixture::open(Engine::sqlite, kColumns,
                                           QStringLiteral("(1, 'ann', NULL, '%1')").arg(profile)));
    ASSERT_TRUE(table);
    table.select(QStringLiteral("1"));
    QCoreApplication::processEvents();
    QLineEdit *doc = fieldEditor(table, QStringLiteral("doc"));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->text(), profile);
    ASSERT_GT(doc->fontMetrics().horizontalAdvance(profile), doc->width());
    EXPECT_LE(doc->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), doc->contentsRect().left() + 4) << "the field shows the end of the value";
}

TEST(CellEditorTest, NullSwitchSaveRevertAndApply)
{
    InspectedTable table(EditFixture::open(Engine::sqlite, kColumns, kRows));
    ASSERT_TRUE(table);
    CellEditor *editor = openCell(table, QStringLiteral("2"), QStringLiteral("name"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->textArea()->toPlainText(), QStringLiteral("bob"));
    EXPECT_FALSE(editor->revertButton()->isEnabled());
    EXPECT_FALSE(editor->saveButton()->isEnabled());

    // NULL on enables Save; off again with the draft unchanged disables it.
    editor->nullSwitch()->click();
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    EXPECT_FALSE(editor->nullText()->isHidden());
    editor->nullSwitch()->click();
    EXPECT_FALSE(editor->saveButton()->isEnabled());

    // With NULL on, Ctrl+S stages nothing: no text area has the focus to publish a commit.
    editor->nullSwitch()->click();
    pressApply(table.tab());
    EXPECT_EQ(table.staged(QStringLiteral("2"), QStringLiteral("name")), std::nullopt);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    EXPECT_EQ(table.staged(QStringLiteral("2"), QStringLiteral("name")), kStagedNull);
    // The editor reloads from the staged NULL; Copy puts "NULL" on the clipboard.
    EXPECT_TRUE(editor->nullSwitch()->isChecked());
    EXPECT_TRUE(editor->revertButton()->isEnabled());
    QTest::mouseClick(editor->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("NULL"));

    QTest::mouseClick(editor->revertButton(), Qt::LeftButton);
    EXPECT_EQ(table.staged(QStringLiteral("2"), QStringLiteral("name")), std::nullopt);
    EXPECT_FALSE(editor->nullSwitch()->isChecked());
    EXPECT_EQ(editor->textArea()->toPlainText(), QStringLiteral("bob"));

    // Typed text is staged by Ctrl+S while the text area has the focus.
    editor->textArea()->setFocus();
    editor->textArea()->selectAll();
    QTest::keyClicks(editor->textArea(), QStringLiteral("bo"));
    editor->textArea()->insertPlainText(QStringLiteral("😀"));
    EXPECT_EQ(editor->characterCount()->text(), QStringLiteral("3 characters"));
    pressApply(table.tab());
    EXPECT_EQ(table.staged(QStringLiteral("2"), QStringLiteral("name")), Cell(QStringLiteral("bo😀")));
}

TEST(CellEditorTest, PrettyJSONCountAndReadOnly)
{
    InspectedTable table(EditFixture::open(Engine::sqlite, kColumns, kRows));
    ASSERT_TRUE(table);
    CellEditor *editor = openCell(table, QStringLiteral("1"), QStringLiteral("doc"));
    ASSERT_NE(editor, nullptr);
    ASSERT_FALSE(editor->prettySwitch()->isHidden());
    editor->prettySwitch()->click();
    EXPECT_EQ(editor->prettyView()->toPlainText(),
              QStringLiteral("{\n  \"a\" : [\n    true,\n    null\n  ],\n  \"b\" : 1,\n  \"url\" : \"x/y\"\n}"));
    // The pretty text is a view: the draft stays as loaded and nothing is staged.
    EXPECT_FALSE(editor->saveButton()->isEnabled());

    // A bare number offers no pretty view.
    editor = openCell(table, QStringLiteral("2"), QStringLiteral("doc"));
    EXPECT_TRUE(editor->prettySwitch()->isHidden());
    editor->textArea()->selectAll();
    editor->textArea()->insertPlainText(QStringLiteral("👩‍👩‍👧"));
    EXPECT_EQ(editor->characterCount()->text(), QStringLiteral("1 characters"));

    // Without editing, the switch and the buttons are gone; Copy still works.
    table.tab().setRowIdentifier(RowIdentifier());
    editor = table.view->cellEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->nullSwitch()->isHidden());
    EXPECT_EQ(editor->saveButton(), nullptr);
    EXPECT_EQ(editor->revertButton(), nullptr);
    EXPECT_FALSE(editor->textArea()->isEnabled());
    QTest::mouseClick(editor->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("42"));
}

TEST(CellEditorTest, RevertOfAStagedInsertSetsNull)
{
    InspectedTable table(EditFixture::open(Engine::sqlite, kColumns, kRows));
    ASSERT_TRUE(table);
    table.tab().addRow();
    table.tab().setSelection({-1});
    QTest::mouseClick(table.view->modeSwitch()->segment(1), Qt::LeftButton);
    table.tab().setSelectedColumn(table.fixture->column(QStringLiteral("name")).index);
    QCoreApplication::processEvents();
    CellEditor *editor = table.view->cellEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->revertButton()->isEnabled()); // always, for a staged insert
    EXPECT_TRUE(editor->nullSwitch()->isChecked());
    editor->nullSwitch()->click();
    editor->textArea()->insertPlainText(QStringLiteral("new"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    EXPECT_EQ(table.tab().pending().inserts.first().values.value(QStringLiteral("name")), Cell(QStringLiteral("new")));
    editor = table.view->cellEditor();
    QTest::mouseClick(editor->revertButton(), Qt::LeftButton);
    EXPECT_FALSE(table.tab().pending().inserts.first().values.value(QStringLiteral("name")).has_value());
}

// A Qt line field keeps 32,767 characters unless told otherwise: a longer value must come
// out of the field whole. Looking (a click and Tab) stages nothing, an edit stages the
// value with the edit, and the engine holds it. A value too long to lay out at once is
// shown by its start and read only, so that showing it keeps the window free.
TEST(FormFieldTest, LongTextsAreNeverCutByLookingOrEditingOnEachEngine)
{
    for (Engine engine : kEngines) {
        for (const auto &[value, editable] : {std::pair(k100KB, true), std::pair(k10MBLine, false)}) {
            SCOPED_TRACE(std::string(engineName(engine)) + ", " + value.name);
            InspectedTable table(openLongText(engine, value));
            if (!table)
                continue;
            const QString text = value.text();
            table.select(QStringLiteral("1"));
            QCoreApplication::processEvents();
            QLineEdit *big = fieldEditor(table, QStringLiteral("big"));
            ASSERT_TRUE(big);
            QTest::mouseClick(big, Qt::LeftButton);
            ASSERT_TRUE(big->hasFocus());
            QTest::keyClick(big, Qt::Key_Tab);
            QCoreApplication::processEvents();
            EXPECT_TRUE(table.tab().pending().isEmpty()) << "clicking in and leaving staged a change";
            EXPECT_FALSE(table.field(QStringLiteral("big"))->showsEdited());

            big = fieldEditor(table, QStringLiteral("big"));
            QTest::mouseClick(big, Qt::LeftButton);
            QTest::keyClick(big, Qt::Key_End);
            QTest::keyClicks(big, QStringLiteral("Z"));
            QTest::keyClick(big, Qt::Key_Tab);
            QCoreApplication::processEvents();
            if (editable) {
                EXPECT_TRUE(table.staged(QStringLiteral("1"), QStringLiteral("big")) == Cell(text + u'Z'))
                    << "the edit staged another text";
            } else {
                EXPECT_TRUE(big->isReadOnly());
                EXPECT_TRUE(big->text().startsWith(QStringLiteral("long long")));
                EXPECT_TRUE(big->toolTip().contains(QStringLiteral("10,000,000 characters"))) << big->toolTip().toStdString();
                EXPECT_TRUE(table.tab().pending().isEmpty()) << "a value shown by its start staged its start";
            }
            expectHeldAfterApply(table.tab(), *table.fixture, editable ? text + u'Z' : text);
        }
    }
}

// A JSON value too long to work out at every key offers its pretty view once the editor
// has read it beside the window.
TEST(CellEditorTest, ALongJSONValueOffersItsPrettyView)
{
    // "[1, 1, … 1]": 300,003 characters.
    InspectedTable table(EditFixture::open(Engine::sqlite, kColumns,
                                           QStringLiteral("(1, 'ann', NULL, '[' || replace(hex(zeroblob(100000)), "
                                                          "'00', '1, ') || '1]')")));
    ASSERT_TRUE(table);
    CellEditor *editor = openCell(table, QStringLiteral("1"), QStringLiteral("doc"));
    ASSERT_NE(editor, nullptr);
    waitSettled(*editor);
    EXPECT_EQ(editor->characterCount()->text(), QStringLiteral("300003 characters"));
    ASSERT_FALSE(editor->prettySwitch()->isHidden());
    editor->prettySwitch()->click();
    ASSERT_TRUE(waitUntil([&] { return !editor->prettyView()->isLoading(); }));
    EXPECT_TRUE(editor->prettyView()->value() == u'[' + QStringLiteral("\n  1,").repeated(100000) + QStringLiteral("\n  1\n]"))
        << "the pretty view shows another text";
    EXPECT_FALSE(editor->saveButton()->isEnabled());
}

// The cell editor holds any value whole, editable, however long its lines: the engine
// holds an edit at the end of the value as the value with the edit, and Copy gives the
// value. Looking (a click into the text and Ctrl+S) stages nothing. The text area turns
// line ends into its own marks, and an edit must not write those back.
TEST(CellEditorTest, LongTextsAreNeverCutByLookingOrEditingOnEachEngine)
{
    struct Case {
        std::string name;
        // The table on an engine; nothing where the case does not run.
        std::function<std::unique_ptr<EditFixture>(Engine)> open;
    };
    const auto longText = [](const LongText &text) {
        return Case{text.name, [text](Engine engine) { return openLongText(engine, text); }};
    };
    const QList<Case> cases = {
        longText(k100KB),
        longText(k10MBLines),
        longText(k10MBLine),
        // A million hexadecimal digits on one line, as SQLite writes a random blob.
        {"1,000,000 hexadecimal digits",
         [](Engine engine) {
             return engine == Engine::sqlite
                 ? EditFixture::open(engine, QStringLiteral("id INTEGER PRIMARY KEY, big TEXT"),
                                     QStringLiteral("(1, hex(randomblob(500000)))"))
                 : nullptr;
         }},
    };
    for (Engine engine : kEngines) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(engineName(engine)) + ", " + c.name);
            InspectedTable table(c.open(engine));
            if (!table)
                continue;
            const QString text = table.fixture->dump().first().at(1).value_or(QString());
            CellEditor *editor = openCell(table, QStringLiteral("1"), QStringLiteral("big"));
            ASSERT_NE(editor, nullptr);
            waitSettled(*editor);
            EXPECT_FALSE(editor->textArea()->isReadOnly());
            // A CR LF is one character to the user.
            const qsizetype characters = text.size() - text.count(QStringLiteral("\r\n"));
            EXPECT_EQ(editor->characterCount()->text(), QString::number(characters) + QStringLiteral(" characters"));
            QTest::mouseClick(editor->copyButton(), Qt::LeftButton);
            EXPECT_TRUE(QApplication::clipboard()->text() == text) << "Copy gave another text";

            // Looking: a click into the text and Ctrl+S.
            QTest::mouseClick(editor->textArea()->viewport(), Qt::LeftButton);
            ASSERT_TRUE(editor->textArea()->hasFocus());
            pressApply(table.tab());
            EXPECT_TRUE(table.tab().pending().isEmpty()) << "looking staged a change";
            table.tab().setShowApply(false);

            QTest::keyClick(editor->textArea(), Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(editor->textArea(), QStringLiteral("Z"));
            pressApply(table.tab());
            EXPECT_TRUE(table.staged(QStringLiteral("1"), QStringLiteral("big")) == Cell(text + u'Z'))
                << "the edit staged another text";
            table.tab().setShowApply(false);
            expectHeldAfterApply(table.tab(), *table.fixture, text + u'Z');
        }
    }
}

// While a row change of the session runs (another tab's apply), the cell cannot be
// changed: the editor stays with what was typed, and saves it once the change is over.
TEST(CellEditorTest, WhatWasTypedStaysWhileARowChangeRuns)
{
    InspectedTable table(EditFixture::open(Engine::sqlite, kColumns, kRows));
    ASSERT_TRUE(table);
    const QPointer<CellEditor> editor = openCell(table, QStringLiteral("2"), QStringLiteral("name"));
    ASSERT_TRUE(editor);
    QTest::keyClick(editor->textArea(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor->textArea(), QStringLiteral("ette"));

    Session &session = *table.tab().session();
    session.setChangingRows(true);
    QCoreApplication::processEvents();
    ASSERT_EQ(table.view->cellEditor(), editor.data()) << "the editor was made afresh";
    EXPECT_FALSE(editor->textArea()->isEnabled());
    EXPECT_EQ(editor->saveButton(), nullptr);
    session.setChangingRows(false);
    QCoreApplication::processEvents();
    ASSERT_EQ(table.view->cellEditor(), editor.data()) << "the editor was made afresh";
    EXPECT_TRUE(editor->textArea()->isEnabled());
    EXPECT_EQ(editor->textArea()->value(), QStringLiteral("bobette"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    EXPECT_EQ(table.staged(QStringLiteral("2"), QStringLiteral("name")), Cell(QStringLiteral("bobette")));
}

// What the text area cannot keep as it is (CR, CR LF, U+2028, U+2029) and what its plain
// text changes (a no-break space): looking stages nothing, and an edit in one place leaves
// the rest of the value as it was.
TEST(CellEditorTest, LookingStagesNothingAndAnEditKeepsTheRestOfTheValue)
{
    struct Case {
        const char *name;
        QString value;
        int caretFromEnd; // where "Z" is typed, in text-area characters from the end
        QString edited;
    };
    const QList<Case> cases = {
        {"no-break space", QStringLiteral("a\u00A0b"), 0, QStringLiteral("a\u00A0bZ")},
        {"CR LF", QStringLiteral("one\r\ntwo\r\n"), 0, QStringLiteral("one\r\ntwo\r\nZ")},
        {"CR LF, edit between", QStringLiteral("one\r\ntwo\r\nend"), 4, QStringLiteral("one\r\ntwoZ\r\nend")},
        {"lone CR", QStringLiteral("a\rb"), 1, QStringLiteral("a\rZb")},
        {"line and paragraph separators", QStringLiteral("a\u2028b\u2029c"), 0, QStringLiteral("a\u2028b\u2029cZ")},
        {"frame marks of a text document", QStringLiteral("a\uFDD0b\uFDD1c"), 2, QStringLiteral("a\uFDD0bZ\uFDD1c")},
        {"mixed line ends, edit between", QStringLiteral("a\r\nb\nc\r\nd"), 2, QStringLiteral("a\r\nb\ncZ\r\nd")},
    };
    InspectedTable table(EditFixture::open(Engine::sqlite, kColumns, kRows));
    ASSERT_TRUE(table);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        table.tab().discard();
        table.fixture->outside(QStringLiteral("UPDATE ") + table.fixture->name + QStringLiteral(" SET note = ")
                               + SQLDialect::forKind(DatabaseKind::sqlite).quoteLiteral(c.value)
                               + QStringLiteral(" WHERE id = 2"));
        table.fixture->loadPage();
        CellEditor *editor = openCell(table, QStringLiteral("2"), QStringLiteral("note"));
        ASSERT_NE(editor, nullptr);
        EXPECT_FALSE(editor->saveButton()->isEnabled());
        QTest::mouseClick(editor->textArea()->viewport(), Qt::LeftButton);
        pressApply(table.tab());
        EXPECT_EQ(table.staged(QStringLiteral("2"), QStringLiteral("note")), std::nullopt);
        table.tab().setShowApply(false);

        QTest::keyClick(editor->textArea(), Qt::Key_End, Qt::ControlModifier);
        for (int i = 0; i < c.caretFromEnd; ++i)
            QTest::keyClick(editor->textArea(), Qt::Key_Left);
        QTest::keyClicks(editor->textArea(), QStringLiteral("Z"));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        EXPECT_EQ(table.staged(QStringLiteral("2"), QStringLiteral("note")), Cell(c.edited));
    }
}

