#include "model/TextPreview.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace marlox;
using TextPreview::Head;

namespace {

const QString kSmile = QString::fromUtf8("\xF0\x9F\x98\x80");      // one character, a surrogate pair
const QString kFlag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"); // two pairs, one character
const QString kAcute = QString::fromUtf8("e\xCC\x81");           // a letter and its mark

} // namespace

TEST(TextPreview, ATextWithinTheBoundIsWholeAndALongerOneEndsAtTheBound)
{
    const QString bound(TextPreview::kCharacters, u'a');
    const struct {
        const char *name;
        QString text;
        Head head;
    } cases[] = {
        {"empty", QString(), {QString(), false}},
        {"short", QStringLiteral("SELECT 1"), {QStringLiteral("SELECT 1"), false}},
        {"exactly at the bound", bound, {bound, false}},
        {"one past the bound", bound + u'b', {bound, true}},
        {"10 MB", QString(10'000'000, u'x'), {QString(TextPreview::kCharacters, u'x'), true}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TextPreview::head(c.text), c.head) << c.name;
        EXPECT_EQ(TextPreview::of(c.text), c.head.text + (c.head.shortened ? QStringLiteral("…") : QString())) << c.name;
    }
}

TEST(TextPreview, TheCutFallsBetweenCharactersNeverInsideOne)
{
    const struct {
        const char *name;
        QString text;
        qsizetype characters;
        Head head;
    } cases[] = {
        {"a surrogate pair last", QStringLiteral("ab") + kSmile + u'c', 3, {QStringLiteral("ab") + kSmile, true}},
        {"a surrogate pair next", QStringLiteral("ab") + kSmile + u'c', 2, {QStringLiteral("ab"), true}},
        {"a flag of two pairs", kFlag + kFlag, 1, {kFlag, true}},
        {"a letter and its mark", QStringLiteral("ab") + kAcute + u'c', 3, {QStringLiteral("ab") + kAcute, true}},
        {"pairs up to the bound", kSmile.repeated(3), 3, {kSmile.repeated(3), false}},
        {"CR LF is one character", QStringLiteral("a\r\nb"), 2, {QStringLiteral("a\r\n"), true}},
        {"a lone CR", QStringLiteral("a\rb"), 2, {QStringLiteral("a\r"), true}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextPreview::head(c.text, c.characters, TextPreview::kAnyLines), c.head) << c.name;

    // At the real bound: the pair that is the last character shown stays whole.
    const QString pairLast = QString(TextPreview::kCharacters - 1, u'a') + kSmile + u'b';
    EXPECT_EQ(TextPreview::head(pairLast), (Head{pairLast.chopped(1), true}));
}

TEST(TextPreview, LinesPastTheLastAllowedAreLeftOut)
{
    const struct {
        const char *name;
        QString text;
        qsizetype lines;
        Head head;
    } cases[] = {
        {"LF", QStringLiteral("a\nb\nc"), 2, {QStringLiteral("a\nb"), true}},
        {"CR LF", QStringLiteral("a\r\nb\r\nc"), 2, {QStringLiteral("a\r\nb"), true}},
        {"CR", QStringLiteral("a\rb\rc"), 2, {QStringLiteral("a\rb"), true}},
        {"exactly the lines allowed", QStringLiteral("a\r\nb"), 2, {QStringLiteral("a\r\nb"), false}},
        {"a line break last starts another line", QStringLiteral("a\n"), 1, {QStringLiteral("a"), true}},
        {"empty lines count", QStringLiteral("\n\n\n"), 2, {QStringLiteral("\n"), true}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextPreview::head(c.text, TextPreview::kCharacters, c.lines), c.head) << c.name;

    // A long text of short lines stops at the line bound before the character bound.
    const Head lines = TextPreview::head(QStringLiteral("x\n").repeated(10'000));
    EXPECT_EQ(lines.text, QStringLiteral("x\n").repeated(TextPreview::kLines - 1) + u'x');
    EXPECT_TRUE(lines.shortened);
}

TEST(TextPreview, OnlyTheStartIsReadEvenOfOneEndlessCharacter)
{
    // A letter under a hundred thousand marks is one character: the view gets the start
    // of it, cut between code points, never all of it.
    const QString marks = u'a' + QString::fromUtf8("\xCC\x81").repeated(100'000);
    const Head one = TextPreview::head(marks, 10);
    EXPECT_TRUE(one.shortened);
    EXPECT_FALSE(one.text.isEmpty());
    EXPECT_LE(one.text.size(), 80);
    EXPECT_TRUE(marks.startsWith(one.text));

    // Marks over a pair: the cut never leaves half of it.
    const QString pairs = kSmile + QString::fromUtf8("\xF0\x9D\x85\xA5").repeated(100); // U+1D165, a mark beyond the first plane
    const Head start = TextPreview::head(pairs, 3);
    ASSERT_FALSE(start.text.isEmpty());
    EXPECT_FALSE(start.text.back().isHighSurrogate());
    EXPECT_TRUE(start.shortened);
}

TEST(TextPreview, BytesGiveTheSameStartAsTheirText)
{
    // One-, two-, three- and four-byte characters, and a line break, cut at every bound
    // around a sequence.
    const QString unit = QStringLiteral("aé€") + kSmile + QStringLiteral("\r\n");
    const QString bom = QString(QChar(0xFEFF));
    for (const QString &text : {unit.repeated(20'000), bom + unit.repeated(3), unit.repeated(3), QString()}) {
        const QByteArray utf8 = text.toUtf8();
        for (const qsizetype characters : {qsizetype(0), qsizetype(1), qsizetype(4), qsizetype(5), qsizetype(7), qsizetype(512), TextPreview::kCharacters}) {
            for (const qsizetype lines : {qsizetype(1), qsizetype(3), TextPreview::kAnyLines})
                EXPECT_EQ(TextPreview::head(QByteArrayView(utf8), characters, lines), TextPreview::head(text, characters, lines))
                    << text.size() << " units, " << characters << " characters, " << lines << " lines";
        }
    }
    // A byte order mark at the start of a value is data, and stays.
    EXPECT_TRUE(TextPreview::head(QByteArrayView("\xEF\xBB\xBFx")).text.startsWith(QChar(0xFEFF)));
}

TEST(TextPreview, OneLineJoinsLinesWithOneSpaceAndMarksTheCut)
{
    const struct {
        const char *name;
        QString text;
        qsizetype characters;
        QString shown;
    } cases[] = {
        {"indented SQL", QStringLiteral("SELECT a,\r\n       b\n  FROM t\r\rWHERE x"), 100, QStringLiteral("SELECT a, b FROM t WHERE x")},
        {"one line", QStringLiteral("SELECT 1"), 100, QStringLiteral("SELECT 1")},
        {"empty", QString(), 100, QString()},
        {"shortened", QStringLiteral("SELECT\n1234"), 9, QStringLiteral("SELECT 12…")},
        {"a value of 10 MB", QStringLiteral("ab\n").repeated(3'500'000), 4, QStringLiteral("ab a…")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextPreview::oneLine(c.text, c.characters), c.shown) << c.name;
}
