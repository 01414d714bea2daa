/*
 * Checks how editedValue() carries an edit of a text area's raw text back to the value behind it.
 * The raw text has one paragraph mark for CR LF, CR and line feed alike, so the value's own line
 * ends must come from the old value wherever the edit did not touch them. shownBy() builds the raw
 * text from before the edit, and each case supplies the text after it. The second test passes a
 * text from before the edit that does not match the value.
 */
#include "model/TextAreaEdit.h"

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// What a text area's raw text holds for a value: one paragraph mark per CR LF, lone CR
// or line feed.
QString shownBy(QString value)
{
    // CR LF has to go first: the single replacements below would otherwise turn it into two marks,
    // and the shown text would no longer line up with the value.
    value.replace(QStringLiteral("\r\n"), QString(QChar::ParagraphSeparator));
    value.replace(u'\r', QChar::ParagraphSeparator);
    value.replace(u'\n', QChar::ParagraphSeparator);
    return value;
}

} // namespace

TEST(TextAreaEditTest, AnEditReplacesOnlyTheChangedStretch)
{
    const QChar mark = QChar::ParagraphSeparator;
    struct Case {
        const char *name;
        QString value;
        QString shownAfter; // the area's raw text after the edit
        QString expected;
    };
    // For "a removed CR LF" the raw text goes from "a|b|c" to "ab|c", with "|" for the mark. The
    // start "a" and the end "b|c" are shared, so only the first mark is gone, and both units of
    // its CR LF leave the value. A newly typed mark has no line end in the old value and becomes a
    // line feed. A U+2029 that was already in the value looks just like a mark, yet must stay as
    // it is.
    const QList<Case> cases = {
        {"nothing changed", QStringLiteral("a\r\nb\rc\nd"), shownBy(QStringLiteral("a\r\nb\rc\nd")),
         QStringLiteral("a\r\nb\rc\nd")},
        {"typed at the end after CR LF", QStringLiteral("one\r\ntwo\r\n"), shownBy(QStringLiteral("one\ntwo\nZ")),
         QStringLiteral("one\r\ntwo\r\nZ")},
        {"typed between two lines", QStringLiteral("one\r\ntwo\r\nend"), shownBy(QStringLiteral("one\ntwoZ\nend")),
         QStringLiteral("one\r\ntwoZ\r\nend")},
        {"typed at a line's start", QStringLiteral("a\r\nb"), QStringLiteral("a") + mark + QStringLiteral("Zb"),
         QStringLiteral("a\r\nZb")},
        {"a typed line break is a line feed", QStringLiteral("a\r\nbc"),
         QStringLiteral("a") + mark + QStringLiteral("b") + mark + QStringLiteral("c"), QStringLiteral("a\r\nb\nc")},
        {"a removed CR LF", QStringLiteral("a\r\nb\r\nc"), QStringLiteral("ab") + mark + QStringLiteral("c"),
         QStringLiteral("ab\r\nc")},
        {"lone CR kept", QStringLiteral("a\rb"), QStringLiteral("a") + mark + QStringLiteral("Zb"),
         QStringLiteral("a\rZb")},
        {"separators of the value kept", QStringLiteral("a\u2028b\u2029c"), QStringLiteral("a\u2028b\u2029cZ"),
         QStringLiteral("a\u2028b\u2029cZ")},
        {"no-break space kept", QStringLiteral("a\u00A0b"), QStringLiteral("a\u00A0bZ"), QStringLiteral("a\u00A0bZ")},
        {"everything replaced", QStringLiteral("x\r\ny"), QStringLiteral("new"), QStringLiteral("new")},
        {"emptied", QStringLiteral("x\r\ny"), QString(), QString()},
        {"from empty", QString(), QStringLiteral("a") + mark + QStringLiteral("b"), QStringLiteral("a\nb")},
        {"the same letter typed twice", QStringLiteral("aa\r\n"), QStringLiteral("aaa") + mark,
         QStringLiteral("aaa\r\n")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(editedValue(c.value, shownBy(c.value), c.shownAfter), c.expected) << c.name;
}

// When the area did not show the value as expected, its own text is all there is.
TEST(TextAreaEditTest, AnotherRenderingFallsBackToTheAreasText)
{
    const QChar mark = QChar::ParagraphSeparator;
    // The three calls cover a text from before the edit that differs from the value at the same
    // length, is longer, and is shorter. The old value cannot be lined up with it, so the result
    // is the text after the edit, with marks read as line feeds.
    EXPECT_EQ(editedValue(QStringLiteral("abc"), QStringLiteral("xbc"), QStringLiteral("xbcd")), QStringLiteral("xbcd"));
    EXPECT_EQ(editedValue(QStringLiteral("ab"), QStringLiteral("abc"), QStringLiteral("abc") + mark),
              QStringLiteral("abc\n"));
    EXPECT_EQ(editedValue(QStringLiteral("abcd"), QStringLiteral("ab"), QStringLiteral("abZ")), QStringLiteral("abZ"));
}
