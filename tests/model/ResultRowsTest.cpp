/*
 * Checks a compact store of result rows against plain lists holding the same rows. Cells enter
 * either as whole rows or through beginRow() followed by appendCell() or appendNull(), and come
 * back as text, as UTF-8 bytes or as rebuilt rows. Large inputs, copies taken midway and rows that
 * break a regular pattern exercise the places where the storage has to change its layout or stop
 * being shared. In each case the content read back must equal the content given, whatever the
 * layout.
 */
#include "model/ResultRows.h"
#include "model/Utf8Text.h"

#include <gtest/gtest.h>

using namespace marlox;

TEST(ResultRows, KeepsNullsEmptyTextsAndUnicodeApart)
{
    // Column 0 is a null QString inside a set optional, which is an empty text; column 1 is an
    // unset optional, which is NULL. Mixing the two up would turn empty strings into NULLs.
    const ResultRow row{0, {QString(), std::nullopt, QStringLiteral(""), QStringLiteral("é😀"), QStringLiteral("x")}};
    ResultRows rows{row};
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], row);
    EXPECT_FALSE(rows.isNull(0, 0));
    EXPECT_TRUE(rows.isNull(0, 1));
    EXPECT_EQ(rows.value(0, 2), QString());
    EXPECT_EQ(rows.value(0, 3), QStringLiteral("é😀"));
    EXPECT_EQ(rows.value(0, 9), std::nullopt) << "a column the row lacks reads as NULL";
}

// Qt's stateful UTF-8 decoding treats a leading byte order mark as a signature and drops it. In a
// cell those three bytes are data, so losing them would change the value.
TEST(ResultRows, AValueStartingWithAByteOrderMarkKeepsIt)
{
    const QChar bom(0xFEFF);
    struct Case {
        QByteArray utf8;
        QString text;
    };
    // The literals are split after \xBF because a hex escape takes as many hex digits as follow,
    // and the "b" of "bom" is one. The last row shows that an invalid byte after the mark is
    // replaced without losing the mark.
    const Case cases[] = {
        {"\xEF\xBB\xBF", QString(bom)},
        {"\xEF\xBB\xBF" "bom", bom + QStringLiteral("bom")},
        {"\xEF\xBB\xBF\xEF\xBB\xBF", QString(bom) + bom},
        {"a\xEF\xBB\xBF", QStringLiteral("a") + bom},
        {"", QString()},
        {"\xEF\xBB\xBF\xFF", QString(bom) + QChar(QChar::ReplacementCharacter)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(utf8Text(c.utf8), c.text) << c.utf8.toHex().toStdString();
        ResultRows rows;
        // A row has to be begun before cells can be added to it. This checks the stored path
        // beside the direct call to utf8Text(), both through value() and through the rebuilt row.
        rows.beginRow(0);
        rows.appendCell(QByteArrayView(c.utf8));
        EXPECT_EQ(rows.value(0, 0), c.text) << c.utf8.toHex().toStdString();
        EXPECT_EQ(rows.at(0).values.first(), c.text);
    }
    // And back: a row built from texts stores the mark's bytes.
    const ResultRows built{ResultRow{0, {bom + QStringLiteral("x")}}};
    EXPECT_EQ(built.utf8(0, 0), QByteArrayView("\xEF\xBB\xBF" "x"));
}

TEST(ResultRows, RoundTripsRowsAcrossStorageBlocks)
{
    // Enough rows and bytes to cross many blocks of every internal array, with cells
    // larger than a text block and NULLs at block boundaries.
    QList<ResultRow> expected;
    // Row 13 has an empty text in its second cell and row 14 has NULL there, so both kinds of
    // empty cell occur close together. Rows 5, 10005, 20005 and 30005 hold a cell of 300 KiB. Rows
    // divisible by 3 have four cells and the others three, so the widths vary from the start.
    for (int i = 0; i < 40000; ++i) {
        ResultRow row{i, {}};
        row.values.append(QString::number(i));
        row.values.append(i % 7 == 0 ? std::optional<QString>() : QString(i % 13, QLatin1Char('a' + i % 26)));
        row.values.append(i % 10000 == 5 ? QString(300 * 1024, QLatin1Char('z')) : QStringLiteral("ü%1").arg(i));
        if (i % 3 == 0)
            row.values.append(std::nullopt);
        expected.append(row);
    }
    const ResultRows rows(expected);
    ASSERT_EQ(rows.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        ASSERT_EQ(rows.at(i), expected[i]) << "row " << i;
    EXPECT_EQ(rows.toList(), expected);
    // Ids equal positions here, so one counter checks both that iteration is in order and that it
    // stops after the last row.
    qsizetype iterated = 0;
    for (const ResultRow &row : rows)
        EXPECT_EQ(row.id, iterated++);
    EXPECT_EQ(iterated, expected.size());
}

TEST(ResultRows, BuildsFromUtf8AndKeepsIllFormedBytesReadable)
{
    ResultRows rows;
    rows.beginRow(0);
    rows.appendCell(QByteArrayView("plain"));
    // Neither byte can occur in UTF-8, and each becomes a replacement character of its own, so the
    // cell reads as two of them instead of failing or vanishing.
    rows.appendCell(QByteArrayView("\xff\xfe", 2));
    rows.appendNull();
    EXPECT_EQ(rows.cellCount(0), 3);
    EXPECT_EQ(rows.value(0, 0), QStringLiteral("plain"));
    EXPECT_EQ(rows.value(0, 1), QStringLiteral("\uFFFD\uFFFD"));
    EXPECT_EQ(rows.utf8(0, 0), QByteArrayView("plain"));
    EXPECT_EQ(rows.utf8(0, 2), std::nullopt);
}

TEST(ResultRows, CopiesAreIndependentValues)
{
    ResultRows original{ResultRow{0, {QStringLiteral("a")}}};
    // The append and the clear below act on the copy; the original must still have its one row
    // afterwards, even if the two share storage until one is changed.
    ResultRows copy = original;
    copy.append(ResultRow{1, {QStringLiteral("b")}});
    EXPECT_EQ(original.size(), 1);
    EXPECT_EQ(copy.size(), 2);
    EXPECT_NE(original, copy);
    copy.clear();
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(original[0].values.first(), QStringLiteral("a"));
}

TEST(ResultRows, CopiesTakenPartWayThroughABlockGrowApart)
{
    // A copy taken at a block's edge, inside a small block, and inside the huge blocks a
    // large result fills: original and copy then each add their own rows, and each must
    // read back exactly what it was given.
    const auto cell = [](int row, char tag) { return QByteArray::number(row) + tag; };
    for (const int copyAt : {64, 100, 600000}) {
        ResultRows original;
        for (int row = 0; row < copyAt; ++row) {
            original.beginRow(row);
            // The view points into a temporary that dies at the end of this statement, so
            // appendCell() has to copy the bytes before it returns.
            original.appendCell(QByteArrayView(cell(row, 'a')));
        }
        ResultRows copy = original;
        // The writes alternate so that both objects extend the same starting point at the same
        // time. If they still shared the space after it, one would overwrite the other. With a
        // copy at 100, row 100 must read "100o" in the original and "100c" in the copy, and row
        // 102 "102o" and NULL.
        for (int row = copyAt; row < copyAt + 300000; ++row) {
            original.beginRow(row);
            original.appendCell(QByteArrayView(cell(row, 'o')));
            copy.beginRow(row);
            if (row % 3 == 0)
                copy.appendNull();
            else
                copy.appendCell(QByteArrayView(cell(row, 'c')));
        }
        ASSERT_EQ(original.size(), copyAt + 300000);
        ASSERT_EQ(copy.size(), original.size());
        for (int row = 0; row < original.size(); ++row) {
            const bool shared = row < copyAt;
            ASSERT_EQ(original.utf8(row, 0), QByteArrayView(cell(row, shared ? 'a' : 'o'))) << copyAt << " row " << row;
            if (!shared && row % 3 == 0)
                ASSERT_TRUE(copy.isNull(row, 0)) << copyAt << " row " << row;
            else
                ASSERT_EQ(copy.utf8(row, 0), QByteArrayView(cell(row, shared ? 'a' : 'c'))) << copyAt << " row " << row;
        }
    }
}

TEST(ResultRows, EqualityComparesContentNotStorage)
{
    const ResultRow row{4, {QStringLiteral("x"), std::nullopt}};
    EXPECT_EQ(ResultRows{row}, ResultRows{row});
    // NULL and an empty text differ, and so do equal cells under another id. The extra parentheses
    // keep the commas inside the braces from being read as separators of macro arguments.
    EXPECT_NE((ResultRows{row}), (ResultRows{ResultRow{4, {QStringLiteral("x"), QStringLiteral("")}}}));
    EXPECT_NE((ResultRows{row}), (ResultRows{ResultRow{5, row.values}}));
    EXPECT_EQ(qHash(row), qHash(ResultRow{row}));
}

TEST(ResultRows, KeepsIdsAndWidthsThatStopFollowingThePattern)
{
    // Rows whose ids are their positions and whose widths equal the first row's, until a
    // row breaks either rule part way: earlier rows must read as before, later rows as
    // given, also in a copy taken before the break.
    struct Case {
        const char *name;
        qint64 breakingId;
        int breakingWidth;
    };
    const Case cases[] = {
        {"id out of sequence", 70000, 3},
        {"narrower row", 500, 2},
        {"wider row", 500, 4},
        {"empty row and negative id", -1, 0},
    };
    for (const Case &c : cases) {
        QList<ResultRow> expected;
        ResultRows rows;
        ResultRows beforeBreak;
        // Adds the same row to the store and to the plain list it is checked against. A second
        // cell is NULL where the id divides by 5; otherwise a cell is id * 10 + column, so id 7
        // gives "70", "71", "72".
        const auto add = [&](qint64 id, int width) {
            ResultRow row{id, {}};
            for (int column = 0; column < width; ++column)
                row.values.append(column == 1 && id % 5 == 0 ? std::optional<QString>() : QString::number(id * 10 + column));
            rows.append(row);
            expected.append(row);
        };
        for (int i = 0; i < 500; ++i)
            add(i, 3);
        // Taken while all 500 rows still follow the pattern. It must keep reading them that way
        // after the original has given the pattern up.
        beforeBreak = rows;
        add(c.breakingId, c.breakingWidth);
        // The ids match their positions again and the width is back to 3, so row 500 is the sole
        // exception and must not shift the cells of the rows after it.
        for (int i = 501; i < 1200; ++i)
            add(i, 3);
        EXPECT_EQ(rows.toList(), expected) << c.name;
        EXPECT_EQ(beforeBreak.toList(), expected.mid(0, 500)) << c.name;
        EXPECT_EQ(rows.cellCount(500), c.breakingWidth) << c.name;
        EXPECT_EQ(rows.cellCount(1199), 3) << c.name;
        EXPECT_EQ(rows.rowId(500), c.breakingId) << c.name;
    }
}
