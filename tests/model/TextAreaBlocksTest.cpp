/*
 * Splits values into blocks with a Splitter and checks the result by rebuilding each value from
 * its blocks. blocksOf() drains the splitter into a list, and joined() turns that list back into
 * text from each block's breakBefore, shown text and marks. A table pins the exact blocks for
 * chosen values, and a random run checks the length bound and the round trip. Both helpers must
 * get the same usual line end, because a line mark with no entry in marks stands for it.
 */
#include "model/TextAreaBlocks.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::TextAreaBlocks;

namespace {

// Blocks come out in the order of the text. An empty value must still give one empty block, so
// atEnd() has to be false until next() has been called once.
QList<Block> blocksOf(const QString &value, const QString &usual, qsizetype blockLength)
{
    Splitter splitter(value, usual, blockLength);
    QList<Block> blocks;
    while (!splitter.atEnd())
        blocks.append(splitter.next());
    return blocks;
}

// The value the blocks stand for, read back as the text area reads its document.
QString joined(const QList<Block> &blocks, const QString &usual)
{
    QString value;
    for (const Block &block : blocks) {
        value += block.breakBefore;
        // Positions in marks count from the start of their own block, so the index restarts here.
        // The marks must be sorted by position: one out of order would never match, and the line
        // marks from there on would read as the usual line end.
        qsizetype mark = 0;
        for (qsizetype at = 0; at < block.shown.size(); ++at) {
            if (block.shown.at(at) != kLineMark) {
                value += block.shown.at(at);
            } else if (mark < block.marks.size() && block.marks.at(mark).first == at) {
                // With "\r\n" as the usual end, shown "ab|cd" and the mark {2, "\n"}, position 2
                // matches and gives "ab\ncd". The next block then adds its breakBefore "\r\n" and
                // "ef".
                value += block.marks.at(mark++).second;
            } else {
                value += usual;
            }
        }
    }
    return value;
}

// A block's shown text written with "|" for each line mark.
QString shown(QString text)
{
    text.replace(u'|', kLineMark);
    return text;
}

} // namespace

// CR LF counts as one line end, not also as a line feed: otherwise the second text would have
// three line feeds against two CR LF. A tie goes to the line feed, as in the last text with one of
// each, and so does a text without line ends.
TEST(TextAreaBlocksTest, UsualLineEndIsTheOneUsedMost)
{
    EXPECT_EQ(usualLineEnd(u""), QStringLiteral("\n"));
    EXPECT_EQ(usualLineEnd(u"a\r\nb\r\nc\n"), QStringLiteral("\r\n"));
    EXPECT_EQ(usualLineEnd(u"a\rb\rc\r\n"), QStringLiteral("\r"));
    EXPECT_EQ(usualLineEnd(u"a\nb\r\n"), QStringLiteral("\n"));
}

TEST(TextAreaBlocksTest, BlocksEndAtLineEndsOrCutLongLinesBetweenCharacters)
{
    struct Case {
        const char *name;
        QString value;
        QString usual;
        qsizetype blockLength;
        QList<Block> expected;
    };
    // The first "ab\ncd\r\nef" is 9 units long, one over the block length, so it splits at the CR
    // LF, although with a single mark for that line end it would show as 8. In the emoji case a
    // cut at 8 would fall inside the first surrogate pair, so the block stops at 7. The line end
    // at a split moves into the next block's breakBefore, which is why "abcdefgh\n" needs an empty
    // last block to keep it.
    const QList<Case> cases = {
        {"empty", QString(), QStringLiteral("\n"), 8, {Block{}}},
        {"lines share a block; it ends at the last line end that fits", QStringLiteral("ab\ncd\r\nef"),
         QStringLiteral("\n"), 8, {Block{{}, shown(QStringLiteral("ab|cd")), {}}, Block{QStringLiteral("\r\n"), QStringLiteral("ef"), {}}}},
        {"a line end other than the usual one is marked", QStringLiteral("ab\ncd\r\nef"), QStringLiteral("\r\n"), 8,
         {Block{{}, shown(QStringLiteral("ab|cd")), {{2, QStringLiteral("\n")}}}, Block{QStringLiteral("\r\n"), QStringLiteral("ef"), {}}}},
        {"what a document cannot hold in a block is a marked line end",
         QStringLiteral("a\rb\u2028c\u2029d\uFDD0e\uFDD1"), QStringLiteral("\n"), 64,
         {Block{{},
                shown(QStringLiteral("a|b|c|d|e|")),
                {{1, QStringLiteral("\r")},
                 {3, QStringLiteral("\u2028")},
                 {5, QStringLiteral("\u2029")},
                 {7, QStringLiteral("\uFDD0")},
                 {9, QStringLiteral("\uFDD1")}}}}},
        {"a long line is cut after a space near the block's end", QStringLiteral("aaaaaa bcccc"), QStringLiteral("\n"), 8,
         {Block{{}, QStringLiteral("aaaaaa "), {}}, Block{QString(""), QStringLiteral("bcccc"), {}}}},
        {"a long line is never cut inside a character", QStringLiteral("aaaaaaa👍🏽bb"), QStringLiteral("\n"), 8,
         {Block{{}, QStringLiteral("aaaaaaa"), {}}, Block{QString(""), QStringLiteral("👍🏽bb"), {}}}},
        {"a value that ends where a block does ends in an empty block", QStringLiteral("abcdefgh\n"),
         QStringLiteral("\n"), 8, {Block{{}, QStringLiteral("abcdefgh"), {}}, Block{QStringLiteral("\n"), QString(), {}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Block> blocks = blocksOf(c.value, c.usual, c.blockLength);
        EXPECT_EQ(blocks, c.expected);
        // This also checks the table: the expected blocks must themselves stand for the value.
        EXPECT_EQ(joined(blocks, c.usual), c.value);
    }
}

// Random texts of line ends, spaces, emoji and combining marks: the blocks are never
// longer than asked, and they stand for the text exactly.
TEST(TextAreaBlocksTest, AnyTextComesBackFromItsBlocks)
{
    const QStringList pieces = {QStringLiteral("a"),      QStringLiteral(" "),      QStringLiteral("\r"),
                                QStringLiteral("\n"),     QStringLiteral("\r\n"),   QStringLiteral("\u2028"),
                                QStringLiteral("\u2029"), QStringLiteral("👍"),     QStringLiteral("🏽"),
                                QStringLiteral("e\u0301"), QStringLiteral("\uFDD0"), QString(QChar(0))};
    // The fixed seed makes a failing round come back on the next run. Pieces also join up by
    // chance: a lone CR before a line feed becomes a CR LF, and a thumb before a skin tone becomes
    // one character of four units.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 2000; ++round) {
        QString value;
        const int count = random.bounded(0, 60);
        for (int i = 0; i < count; ++i)
            value += pieces.at(random.bounded(int(pieces.size())));
        const QString usual = usualLineEnd(value);
        const qsizetype blockLength = random.bounded(4, 17);
        const QList<Block> blocks = blocksOf(value, usual, blockLength);
        // Without this, an empty list for an empty value would pass unseen, since the loop below
        // would check nothing and joined() would return an empty text too.
        ASSERT_FALSE(blocks.isEmpty());
        for (const Block &block : blocks)
            ASSERT_LE(block.shown.size(), blockLength) << value.toStdString();
        ASSERT_EQ(joined(blocks, usual), value) << "block length " << blockLength;
    }
}
