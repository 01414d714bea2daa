/*
 * Checks PromptSheet in two ways: its static trimming function against a table of strings, and the
 * shown dialog through real key and mouse events. The fixture builds a sheet whose callback
 * records the answer and whether the sheet was still visible at that moment, so a test can tell an
 * answer from none and check that closing comes first. open() has to run before field() or ok(),
 * as both search the sheet it creates.
 */
#include "views/query/PromptSheet.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace marlox;

namespace {

TEST(PromptSheet, TrimsOnlyTabsAndSpaceSeparators)
{
    const struct {
        QString typed;
        QString answer;
    } cases[] = {
        {QStringLiteral("  users \t"), QStringLiteral("users")},
        {QStringLiteral("\u00A0new name\u2003"), QStringLiteral("new name")}, // no-break and em space
        {QStringLiteral("\nname\n"), QStringLiteral("\nname\n")},           // line breaks stay
        {QStringLiteral(" \t "), QString()},
        {QString(), QString()},
    };
    // The inputs of blanks only and of nothing both match a null QString, because QString's
    // comparison treats null and empty as equal.
    for (const auto &c : cases)
        EXPECT_EQ(PromptSheet::trimmedAnswer(c.typed), c.answer) << c.typed.toStdString();
}

struct PromptFixture : ::testing::Test {
    std::optional<QString> submitted;
    // Starts as true, so the later expectation of false holds only if the callback ran and found
    // the sheet hidden.
    bool visibleWhenSubmitted = true;
    std::unique_ptr<PromptSheet> sheet;

    void open(const QString &initial)
    {
        // Assigning destroys the sheet of an earlier open(), which lets one test open several in
        // turn; submitted is not reset between them.
        sheet = std::make_unique<PromptSheet>(QStringLiteral("Rename Table"), QStringLiteral("Name"), initial,
                                              [this](const QString &answer) {
                                                  submitted = answer;
                                                  visibleWhenSubmitted = sheet->isVisible();
                                              });
        sheet->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    }
    QLineEdit *field() { return sheet->findChild<QLineEdit *>(QStringLiteral("answer")); }
    QPushButton *ok() { return sheet->findChild<QPushButton *>(QStringLiteral("ok")); }
};

TEST_F(PromptFixture, OpensWithTheInitialTextAndHandsOverTheTrimmedAnswerAfterClosing)
{
    open(QStringLiteral("orders"));
    EXPECT_EQ(field()->text(), QStringLiteral("orders"));
    EXPECT_EQ(field()->placeholderText(), QStringLiteral("Name"));
    // With all of "orders" selected, the typed text replaces it instead of being added to it.
    field()->selectAll();
    QTest::keyClicks(field(), QStringLiteral("  invoices\t"));
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(submitted, QStringLiteral("invoices"));
    EXPECT_FALSE(visibleWhenSubmitted);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST_F(PromptFixture, ABlankAnswerIsRefused)
{
    open(QString());
    QTest::keyClicks(field(), QStringLiteral(" \t "));
    EXPECT_FALSE(ok()->isEnabled());
    // Return is tried as well as the button, since a dialog can be accepted from the keyboard
    // without its OK button being clicked.
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(submitted);
    QTest::keyClicks(field(), QStringLiteral("x"));
    EXPECT_TRUE(ok()->isEnabled());
}

TEST_F(PromptFixture, EscapeAndCancelCloseWithoutAnswering)
{
    for (const bool byEscape : {true, false}) {
        open(QStringLiteral("name"));
        if (byEscape)
            QTest::keyClick(field(), Qt::Key_Escape);
        else
            QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("cancel")), Qt::LeftButton);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(sheet->result(), QDialog::Rejected);
        EXPECT_FALSE(submitted);
    }
}

} // namespace
