#include "views/query/FindBar.h"

#include "views/query/SQLEditor.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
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
};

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
    EXPECT_EQ(bar->replaceAll(), 3);
    EXPECT_EQ(editor->sql(), QStringLiteral("SELECT DISTINCT id FROM users;\nSELECT DISTINCT ID from Orders;\nSELECT DISTINCT 1"));
    editor->undo();
    EXPECT_EQ(editor->sql(), before);
}

} // namespace
