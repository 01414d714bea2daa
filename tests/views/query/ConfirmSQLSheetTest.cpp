/*
 * Runs ConfirmSQLSheet with operations whose outcome the test decides, to see the sheet before,
 * during and after a run. The fixture's operations note their name in `calls` and then wait on the
 * shared Gate. A test can thus inspect the running sheet, call gate.release() with an error or
 * with nothing, and let settle() wait for the reaction. No error closes the sheet as accepted,
 * while an error keeps it open for another try. The last test works without the gate and follows
 * one very long statement through the text box and the clipboard.
 */
#include "views/query/ConfirmSQLSheet.h"

#include "model/TextAreaBlocks.h"
#include "views/shared/ErrorBanner.h"
#include "views/shared/ExactTextArea.h"
#include "views/ViewTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTest>

#include <QCoroSignal>

#include <gtest/gtest.h>

#include <memory>

using namespace marlox;
using marlox::viewtest::settle;

namespace {

// Holds an operation's answer back until the test releases it.
class Gate : public QObject {
    Q_OBJECT
public:
    void release(std::optional<DatabaseError> answer)
    {
        // Stored before the signal goes out, because a waiting coroutine may resume inside the
        // emit and read answer() right there.
        m_answer = std::move(answer);
        Q_EMIT released();
    }
    std::optional<DatabaseError> answer() const { return m_answer; }
Q_SIGNALS:
    // A release is not remembered for later waiters: an operation that starts afterwards waits for
    // the next one. Run therefore has to be pressed before release() is called.
    void released();

private:
    std::optional<DatabaseError> m_answer;
};

struct ConfirmFixture : ::testing::Test {
    Gate gate;
    QStringList calls;
    // Declared last and so destroyed first, while the gate and the call list that its operations
    // use still exist.
    std::unique_ptr<ConfirmSQLSheet> sheet;

    // The captures live in the lambda object, not in the coroutine's frame, and `this` is used
    // again after the wait. The Operation object therefore has to outlive the run it started.
    ConfirmSQLSheet::Operation operation(QString name)
    {
        return [this, name]() -> QCoro::Task<std::optional<DatabaseError>> {
            // Noted before the wait, so `calls` lists the operations that were started, whether or
            // not they have finished.
            calls << name;
            co_await qCoro(&gate, &Gate::released);
            co_return gate.answer();
        };
    }

    // Returns void because ASSERT_TRUE requires it; a failure there leaves only this helper, and
    // the calling test goes on.
    void open(bool destructive, bool withCascade)
    {
        ConfirmSQLSheet::Content content;
        content.title = QStringLiteral("Drop Table");
        content.message = QStringLiteral("This cannot be undone.");
        content.sql = QStringLiteral("DROP TABLE \"public\".\"users\"");
        content.destructive = destructive;
        content.perform = operation(QStringLiteral("perform"));
        // Without these four fields the sheet has no cascade checkbox at all, so cascade() gives
        // null.
        if (withCascade) {
            content.cascadeSQL = QStringLiteral("DROP TABLE \"public\".\"users\" CASCADE");
            content.cascadeLabel = QStringLiteral("Include dependent objects (CASCADE)");
            content.cascadeMessage = QStringLiteral("Dependent views go too.");
            content.cascadeAction = operation(QStringLiteral("cascade"));
        }
        sheet = std::make_unique<ConfirmSQLSheet>(std::move(content));
        sheet->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    }

    // The lookup goes by object name and gives null when there is no such child, so renaming a
    // widget in the sheet breaks these tests.
    QPushButton *button(const char *name) { return sheet->findChild<QPushButton *>(QString::fromLatin1(name)); }
    QCheckBox *cascade() { return sheet->findChild<QCheckBox *>(QStringLiteral("cascade")); }
    QString boxText() { return sheet->findChild<QPlainTextEdit *>(QStringLiteral("sql"))->toPlainText(); }
    ErrorBanner *banner() { return sheet->findChild<ErrorBanner *>(); }
};

TEST_F(ConfirmFixture, WithoutACascadeVariantReturnRunsThePlainStatementAndSuccessCloses)
{
    open(false, false);
    EXPECT_EQ(cascade(), nullptr);
    EXPECT_EQ(button("run")->text(), QStringLiteral("OK"));
    EXPECT_EQ(sheet->findChild<QWidget *>(QStringLiteral("heading"))->findChild<QLabel *>(QStringLiteral("symbol"))
                  ->property("symbol").toString(),
              QStringLiteral("terminal"));
    // Sent to the sheet itself rather than to a button, so it is the dialog's default button that
    // has to answer.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_EQ(calls, QStringList{QStringLiteral("perform")});
    // The gate is still closed here, which keeps the sheet in its running state long enough to
    // read the label.
    EXPECT_EQ(button("run")->text(), QStringLiteral("Running…"));
    gate.release(std::nullopt);
    ASSERT_TRUE(settle([&] { return !sheet->isVisible(); }));
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

// "Copy SQL" is the framed button with the copy symbol that the apply sheet shows, not a
// line of flat text.
TEST_F(ConfirmFixture, CopySQLIsTheFramedButtonOfEverySheet)
{
    open(true, false);
    QPushButton *copy = button("copySQL");
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isFlat());
    EXPECT_EQ(copy->property("symbol").toString(), QStringLiteral("doc.on.doc"));
    EXPECT_FALSE(copy->icon().isNull());
    EXPECT_FALSE(copy->isDefault());
}

TEST_F(ConfirmFixture, ReturnNeverRunsADestructiveStatement)
{
    open(true, true);
    // focusWidget() only means something in the active window, so the sheet has to be active
    // before it is asked.
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    EXPECT_EQ(QApplication::focusWidget(), button("cancel")) << "the keyboard starts on the safe answer";
    // click() toggles the box without moving the keyboard focus, so Return still lands on Cancel,
    // even with the cascade variant chosen.
    cascade()->click();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(calls, QStringList());
    ASSERT_TRUE(settle([&] { return !sheet->isVisible(); }));
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
}

TEST_F(ConfirmFixture, TheCascadeToggleSwitchesTheSQLTheMessageTheLabelAndTheAction)
{
    open(true, true);
    auto *message = sheet->findChild<QLabel *>(QStringLiteral("cascadeMessage"));
    EXPECT_EQ(button("run")->text(), QStringLiteral("Run"));
    EXPECT_TRUE(message->isHidden());
    cascade()->click();
    EXPECT_EQ(boxText(), QStringLiteral("DROP TABLE \"public\".\"users\" CASCADE"));
    EXPECT_FALSE(message->isHidden());
    EXPECT_EQ(button("run")->text(), QStringLiteral("Run with Cascade"));
    // Copy has to follow the variant on show, not the statement the sheet was opened with.
    button("copySQL")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("DROP TABLE \"public\".\"users\" CASCADE"));
    // Switching off must bring back all of the plain wording. The third click then leaves the
    // cascade on, so Run has to start that operation and not `perform`.
    cascade()->click();
    EXPECT_EQ(boxText(), QStringLiteral("DROP TABLE \"public\".\"users\""));
    EXPECT_TRUE(message->isHidden());
    EXPECT_EQ(button("run")->text(), QStringLiteral("Run"));
    cascade()->click();
    button("run")->click();
    EXPECT_EQ(calls, QStringList{QStringLiteral("cascade")});
    gate.release(std::nullopt);
    ASSERT_TRUE(settle([&] { return !sheet->isVisible(); }));
}

TEST_F(ConfirmFixture, WhileRunningNothingClosesItAndAnErrorKeepsItOpenUntilASuccess)
{
    open(true, true);
    button("run")->click();
    EXPECT_FALSE(button("run")->isEnabled());
    EXPECT_FALSE(button("cancel")->isEnabled());
    EXPECT_FALSE(cascade()->isEnabled());
    // Escape and close() are separate ways out of a dialog, and both must be refused while the
    // operation is pending.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    sheet->close();
    EXPECT_TRUE(sheet->isVisible());
    button("copySQL")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("DROP TABLE \"public\".\"users\""));

    DatabaseError dependent(QStringLiteral("cannot drop table users because other objects depend on it"));
    dependent.sqlState = QStringLiteral("2BP01");
    gate.release(dependent);
    // Waits for the run to end, since visibility does not change after an error and would tell
    // nothing.
    ASSERT_TRUE(settle([&] { return !sheet->isRunning(); }));
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_NE(banner(), nullptr);
    // Compares the whole error, so the banner has to carry the one the operation returned and not
    // a rewritten message.
    EXPECT_EQ(banner()->error(), dependent);
    EXPECT_TRUE(button("run")->isEnabled());

    // The old error stays while the next attempt runs, and a success closes the sheet.
    button("run")->click();
    EXPECT_NE(banner(), nullptr);
    // Overwrites the stored error, so the second attempt reads an empty answer and succeeds.
    gate.release(std::nullopt);
    ASSERT_TRUE(settle([&] { return !sheet->isVisible(); }));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("perform"), QStringLiteral("perform")}));
}

TEST_F(ConfirmFixture, EscapeCancelsWithoutRunning)
{
    open(true, false);
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    // With nothing running, Escape takes effect at once, so no settle() is needed.
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    EXPECT_TRUE(calls.isEmpty());
}

} // namespace

#include "ConfirmSQLSheetTest.moc"

// A statement of 10 MB to confirm: the box shows it whole a block at a time, never one line
// of it laid out at once, and Copy SQL and a copy of the box give all of it.
TEST(ConfirmSQLSheetText, ATenMegabyteStatementIsShownAndCopiedWhole)
{
    ConfirmSQLSheet::Content content;
    content.title = QStringLiteral("Delete Rows");
    // Five characters 2,000,000 times, plus 32 before and 1 after, make 10,000,033 characters
    // without a single line break.
    content.sql = QStringLiteral("DELETE FROM notes WHERE body = '") + QStringLiteral("long ").repeated(2'000'000)
        + QStringLiteral("'");
    content.destructive = true;
    // Needed to fill the content, but the test never presses Run and ends with reject().
    content.perform = []() -> QCoro::Task<std::optional<DatabaseError>> { co_return std::nullopt; };
    ConfirmSQLSheet sheet(content);
    auto *box = qobject_cast<ExactTextArea *>(sheet.findChild<QPlainTextEdit *>(QStringLiteral("sql")));
    ASSERT_NE(box, nullptr) << "a text box that lays out the whole statement at once";
    sheet.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_TRUE(settle([&] { return !box->isLoading(); }, 60'000));
    // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both huge strings on a failure.
    EXPECT_TRUE(box->value() == content.sql);
    qsizetype longest = 0;
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next())
        longest = std::max<qsizetype>(longest, block.length());
    // QTextBlock::length() counts the block separator too, hence the one character above the block
    // limit.
    EXPECT_LE(longest, TextAreaBlocks::kBlockLength + 1);

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    sheet.findChild<QPushButton *>(QStringLiteral("copySQL"))->click();
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == content.sql) << "Copy SQL gives the whole statement";
    // Resets the clipboard, which already holds the statement from Copy SQL; otherwise the next
    // check would pass even if copy() did nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    box->selectAll();
    // The box splits the statement into blocks that its text does not have, so the copy must not
    // bring those breaks along.
    box->copy();
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == content.sql) << "a copy of the box gives the whole statement";
    sheet.reject();
}
