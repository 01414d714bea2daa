/*
 * Follows CSV data from text to records and from records to proposed columns, then repeats the
 * reading on real files. The parser is driven in two ways, by collecting records and by only
 * counting them, and both must agree however the text is cut into pieces. Text written by
 * serialize is read back to show that delimiters, quotes, line ends and missing values survive.
 * The file tests write into temporary folders and add what only files have: byte order marks,
 * reading in blocks, and bytes that are not UTF-8.
 */
#include "model/CSV.h"
#include "model/CSVFileReader.h"
#include "model/CSVTypeInference.h"
#include "model/DatabaseError.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

using Records = QList<QStringList>;

// Combining acute accent, so that a field may start with a mark.
const QString kAcute = QString(QChar(0x0301));

} // namespace

TEST(CSVParse, ReadsRecordsLeniently)
{
    struct Case {
        QString text;
        QChar delimiter;
        Records expected;
    };
    // A carriage return outside quotes is dropped, inside them it is data. An empty line between
    // records is a record with one empty field, but a text of nothing but "" gives no record.
    // Quotes may open in the middle of a field, so ab"c,d"e is the single field abc,de, and a
    // quote left open runs to the end of the text.
    const QList<Case> cases = {
        {QStringLiteral("x,y\n"), u',', {{"x", "y"}}},
        {QStringLiteral("x,y"), u',', {{"x", "y"}}},
        {QStringLiteral("a\r\nb"), u',', {{"a"}, {"b"}}},
        {QStringLiteral("a\rb"), u',', {{"ab"}}},
        {QStringLiteral("\"a\rb\""), u',', {{"a\rb"}}},
        {QStringLiteral("\"c,\n\"\"q\"\"\",2"), u',', {{"c,\n\"q\"", "2"}}},
        {QStringLiteral("a\n\nb\n"), u',', {{"a"}, {""}, {"b"}}},
        {QStringLiteral("\"\""), u',', {}},
        {QString(), u',', {}},
        {QStringLiteral("ab\"c,d\"e,f"), u',', {{"abc,de", "f"}}},
        {QStringLiteral("\"open,\nrest"), u',', {{"open,\nrest"}}},
        {QStringLiteral("a,b\tc"), u'\t', {{"a,b", "c"}}},
        // A delimiter or quote followed by a combining mark is still a delimiter or quote.
        {QStringLiteral("a,") + kAcute + QStringLiteral("b,c"), u',', {{"a", kAcute + "b", "c"}}},
        {QStringLiteral("\"") + kAcute + QStringLiteral("\",x"), u',', {{kAcute, "x"}}},
        {QStringLiteral("a\n") + kAcute + QStringLiteral("\n"), u',', {{"a"}, {kAcute}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CSV::parse(c.text, c.delimiter), c.expected) << c.text.toStdString();
        // Counting uses a parser of its own. The two calls are added because a last record without
        // a line end, as in "x,y", is complete only once the text is known to be over.
        CSV::Parser counter(c.delimiter);
        EXPECT_EQ(counter.count(c.text) + counter.finishCount(), c.expected.size()) << c.text.toStdString();
    }
}

TEST(CSVParse, PiecesAnywhereGiveTheSameRecords)
{
    const QString text = QStringLiteral("\"q\"\"x\",b\r\n\"multi\nline\"") + kAcute + QStringLiteral(",last");
    const Records whole = CSV::parse(text, u',');
    // Both ends are included, so either piece may be empty. In between, cuts fall inside the
    // doubled quote, between \r and \n, and just before the accent, so the parser has to carry its
    // state from one feed to the next.
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        CSV::Parser parser(u',');
        Records records;
        parser.feed(QStringView(text).first(cut), records);
        parser.feed(QStringView(text).sliced(cut), records);
        // The text has no final line end, so its last record comes out only here.
        parser.finish(records);
        EXPECT_EQ(records, whole) << "cut at " << cut;

        // Collected up to the cut, counted after it: a file's preview, then its count.
        CSV::Parser counting(u',');
        Records kept;
        // The same parser goes from collecting to counting, possibly in the middle of a quoted
        // field, and must neither lose nor repeat the record that is open at the cut.
        counting.feed(QStringView(text).first(cut), kept);
        const qint64 counted = counting.count(QStringView(text).sliced(cut)) + counting.finishCount();
        EXPECT_EQ(kept.size() + counted, whole.size()) << "cut at " << cut;
    }
}

TEST(CSVParse, SerializedHostileTextReadsBack)
{
    // Each cell holds something that could be taken for syntax or trimmed away: quotes, both
    // delimiters' neighbours, every kind of line end, leading accents, a byte order mark, a NUL
    // and outer spaces.
    const QList<CellRow> rows = {
        {QStringLiteral("say \"hi\""), QStringLiteral("a,b"), QStringLiteral("cr\rlf\ncrlf\r\n")},
        {kAcute + QStringLiteral("mark"), QStringLiteral("\"") + kAcute, QString(QChar(0xFEFF)) + QStringLiteral("bom")},
        {QStringLiteral("nul") + QChar(u'\0') + QStringLiteral("x"), QStringLiteral(" padded "), QStringLiteral("😀")},
    };
    for (const QChar delimiter : {QChar(u','), QChar(u'\t')}) {
        Records expected;
        for (const CellRow &row : rows) {
            QStringList fields;
            // Every cell above has a value, so the dereference holds.
            for (const Cell &cell : row)
                fields.append(*cell);
            expected.append(fields);
        }
        EXPECT_EQ(CSV::parse(CSV::serialize(rows, std::nullopt, delimiter), delimiter), expected);
    }
}

TEST(CSVParse, AQuotedEmptyFieldIsTheEmptyStringAndAnUnquotedOneIsMissing)
{
    // Written by serialize from NULL, '' and a value, then read back.
    const QList<CellRow> rows = {{std::nullopt, QStringLiteral(""), QStringLiteral("x")},
                                 {QStringLiteral(""), std::nullopt, std::nullopt}};
    for (const QChar delimiter : {QChar(u','), QChar(u'\t')}) {
        const Records records = CSV::parse(CSV::serialize(rows, std::nullopt, delimiter), delimiter);
        // The loops below index records and fields directly, so wrong sizes end the test first.
        ASSERT_EQ(records.size(), 2);
        for (qsizetype r = 0; r < rows.size(); ++r) {
            ASSERT_EQ(records[r].size(), 3);
            for (qsizetype i = 0; i < 3; ++i) {
                // Nullness needs a check of its own: QString compares a null string equal to an
                // empty one, so the next line would pass for either.
                EXPECT_EQ(records[r][i].isNull(), !rows[r][i].has_value()) << r << "," << i;
                EXPECT_EQ(records[r][i], rows[r][i].value_or(QString()));
            }
        }
    }
    // Quotes that open in the middle of a field, or close on text, make no empty string.
    const Records mixed = CSV::parse(QStringLiteral("\"\",,a\"\",\"\"\"\"\n"), u',');
    // The four fields are "" (empty but present), nothing (missing), a"" (the text a) and """"
    // (one quote character).
    ASSERT_EQ(mixed.size(), 1);
    EXPECT_FALSE(mixed[0][0].isNull());
    EXPECT_TRUE(mixed[0][1].isNull());
    EXPECT_EQ(mixed[0][2], QStringLiteral("a"));
    EXPECT_EQ(mixed[0][3], QStringLiteral("\""));
}

TEST(CSVTypeInference, KindsOfValues)
{
    using K = InferredKind;
    // Whole numbers move up by size: 2147483647 is integer, 2147483648 bigint, and
    // 9223372036854775808, one past the signed 64-bit range, decimal. Dates are told by their
    // shape alone, so 2024-13-45 counts as one. Spaces around a number are allowed, but a trailing
    // line end makes the value text. A blank value has no kind.
    const QList<std::pair<QString, std::optional<K>>> cases = {
        {"42", K::integer}, {"-7", K::integer}, {" 12 ", K::integer}, {"0", K::integer}, {"-0", K::integer},
        {"2147483647", K::integer}, {"2147483648", K::bigint}, {"-2147483648", K::bigint},
        {"9223372036854775807", K::bigint}, {"-9223372036854775808", K::bigint}, {"9223372036854775808", K::decimal},
        {"123456789012345678901", K::decimal}, {"1.5", K::decimal}, {".5", K::decimal}, {"1.", K::decimal},
        {"1e10", K::decimal}, {"12abc", K::text}, {"TRUE", K::boolean}, {"Yes", K::boolean}, {"F", K::boolean},
        {"y", K::text}, {"2024-13-45", K::date}, {"2024-01-02T10:00", K::timestamp},
        {"2024-01-02 10:00:05.123+02:00", K::timestamp}, {"2024-01-02 10:00Z", K::timestamp},
        {"2024-01-02\n", K::text}, {"42\n", K::text}, {"", std::nullopt}, {" \t", std::nullopt},
        // Codes: a number spelled otherwise than plainly would lose its spelling in a
        // numeric column.
        {"004", K::text}, {"-007", K::text}, {"00", K::text}, {"+5", K::text}, {"+33", K::text},
        {"00.5", K::text}, {"+1.5", K::text}, {"+.5", K::text}, {"0123456789012345678901", K::text},
        {"0.5", K::decimal}, {"-0.5", K::decimal}, {"0e5", K::decimal}, {"10", K::integer},
    };
    for (const auto &[value, kind] : cases)
        EXPECT_EQ(CSVTypeInference::kind(value), kind) << value.toStdString();
}

TEST(CSVTypeInference, KindsOfColumns)
{
    using K = InferredKind;
    // Blanks do not count, and a column of nothing else is text. Related kinds widen: integer with
    // bigint gives bigint, integer with decimal gives decimal, date with timestamp gives
    // timestamp. Unrelated ones, such as a number and a boolean, fall back to text.
    const QList<std::pair<QStringList, K>> cases = {
        {{"1", "2", ""}, K::integer},       {{"1", "3000000000"}, K::bigint},
        {{"1", "2.5"}, K::decimal},         {{"true", "no"}, K::boolean},
        {{"1", "true"}, K::text},           {{"2024-01-02", "2024-01-02 10:00"}, K::timestamp},
        {{"", " "}, K::text},               {{"2024-01-02", "x", "1"}, K::text},
        {{"true", "2024-01-02"}, K::text},
    };
    for (const auto &[values, kind] : cases)
        EXPECT_EQ(CSVTypeInference::kind(values), kind) << values.join(u'|').toStdString();
}

TEST(CSVTypeInference, NamesAreSanitisedAndUnique)
{
    // Names are lowered, other characters become underscores, and those at the ends are dropped. A
    // leading digit gets an underscore in front, a name with nothing left becomes "column", and
    // letters beyond ASCII stay.
    EXPECT_EQ(CSVTypeInference::sanitize(QStringLiteral("First Name")), QStringLiteral("first_name"));
    EXPECT_EQ(CSVTypeInference::sanitize(QStringLiteral(" Total ($) ")), QStringLiteral("total"));
    EXPECT_EQ(CSVTypeInference::sanitize(QStringLiteral("2024 sales")), QStringLiteral("_2024_sales"));
    EXPECT_EQ(CSVTypeInference::sanitize(QStringLiteral("__")), QStringLiteral("column"));
    EXPECT_EQ(CSVTypeInference::sanitize(QStringLiteral("Straße Ünïcode")), QStringLiteral("straße_ünïcode"));
    // The first use keeps the plain name and repeats count up from 2. In the second list id_2 and
    // id_3 belong to later columns, so the repeats of id become id_4 and id_5.
    EXPECT_EQ(CSVTypeInference::uniqueNames({"id", "id", "x", "id"}), (QStringList{"id", "id_2", "x", "id_3"}));
    // A repeat never takes a name another column has: the table would have two of it.
    EXPECT_EQ(CSVTypeInference::uniqueNames({"id", "id", "id_2", "id", "id_3"}),
              (QStringList{"id", "id_4", "id_2", "id_5", "id_3"}));

    // The first row is wider than the three headers and the second is shorter, so the number of
    // columns comes from the widest.
    const QList<QStringList> rows = {{"1", "a", "x", "2024-01-02"}, {"2", "b"}};
    const QList<InferredColumn> columns =
        CSVTypeInference::infer(QStringList{"Name", "", "Name"}, rows, 1000);
    ASSERT_EQ(columns.size(), 4);
    EXPECT_EQ(columns[0], (InferredColumn{0, "name", InferredKind::integer, true, {"1", "2"}}));
    // An empty or missing header is named by its position, counted from 1.
    EXPECT_EQ(columns[1].name, QStringLiteral("column2"));
    EXPECT_EQ(columns[2].name, QStringLiteral("name_2"));
    // A cell that a short row lacks shows as an empty sample.
    EXPECT_EQ(columns[2].samples, (QStringList{"x", ""}));
    EXPECT_EQ(columns[3], (InferredColumn{3, "column4", InferredKind::date, true, {"2024-01-02", ""}}));
    // Only the sample decides: the third row is never looked at.
    const QList<QStringList> late = {{"1"}, {"2"}, {"text"}};
    // With a sample of two rows, "text" does not turn the column from integer into text.
    EXPECT_EQ(CSVTypeInference::infer(std::nullopt, late, 2).first().kind, InferredKind::integer);
}

TEST(CSVFileReader, ReadsInBatchesDropsOneBomAndRefusesBytesThatAreNotUTF8)
{
    QTemporaryDir folder;
    // The file is closed when the lambda returns, so its bytes are on disk before a reader opens
    // it. Writing to a name again replaces the earlier content.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // Two marks, then a header and 3000 numbers: 3001 records in all.
    QByteArray big = "\xEF\xBB\xBF\xEF\xBB\xBFh\n";
    for (int i = 0; i < 3000; ++i)
        big += QByteArray::number(i) + "\n";
    const QString path = write(QStringLiteral("My Data.TSV"), big);
    // The ending is matched whatever its case.
    EXPECT_EQ(CSVFileReader::delimiterFor(path), QChar(u'\t'));
    CSVFileReader reader(path, u'\t');
    const QList<QStringList> first = reader.read(500);
    ASSERT_EQ(first.size(), 500);
    // One mark is the encoding's; a second one is data.
    EXPECT_EQ(first[0], QStringList{QString(QChar(0xFEFF)) + QStringLiteral("h")});
    qsizetype total = first.size();
    while (!reader.atEnd())
        total += reader.read(500).size();
    EXPECT_EQ(total, 3001);

    const CSVFileReader::Scan scan = CSVFileReader::scan(path, u'\t', 10);
    EXPECT_EQ(scan.records.size(), 10);
    // The count covers the whole file, the ten kept records included.
    EXPECT_EQ(scan.count, 3001);
    // Past the kept records the file is only counted: quoted line ends are no records,
    // and a last record without a line end is one. Blocks of 1 MiB cut it anywhere.
    QByteArray quoted;
    // A record is 21 bytes long, which does not divide 1 MiB, so the block edges land 4, 8 and 12
    // bytes into a record.
    while (quoted.size() < 3 * 1024 * 1024)
        quoted += "\"two\nlines\",\"\"\"q\"\"\"\r\n";
    // Each record has a single \r but two \n, one of them quoted, so only \r gives the true
    // number.
    const qint64 quotedRecords = quoted.count('\r');
    const CSVFileReader::Scan tail = CSVFileReader::scan(write(QStringLiteral("quoted.csv"), quoted + "\"last\""), u',', 10);
    EXPECT_EQ(tail.records.size(), 10);
    EXPECT_EQ(tail.records.first(), (QStringList{"two\nlines", "\"q\""}));
    EXPECT_EQ(tail.count, quotedRecords + 1);
    // Or read and handed over one by one, the same records as the count counts.
    QList<QStringList> later;
    // The callback gets the records after the ten kept ones.
    const CSVFileReader::Scan handed = CSVFileReader::scan(
        write(QStringLiteral("quoted.csv"), quoted + "\"last\""), u',', 10, CSVFileReader::kBlockBytes,
        [&later](const QStringList &record) { later.append(record); });
    EXPECT_EQ(handed.records, tail.records);
    EXPECT_EQ(handed.count, tail.count);
    // Must hold before first() and last(), which need a list that is not empty.
    ASSERT_EQ(later.size(), tail.count - 10);
    EXPECT_EQ(later.first(), (QStringList{"two\nlines", "\"q\""}));
    EXPECT_EQ(later.last(), QStringList{"last"});

    // 0xFF occurs nowhere in UTF-8, and 0xC3 opens a two-byte character that the file's end cuts
    // short.
    for (const QByteArray &bad : {QByteArray("a\n\xFF\xFE\n"), QByteArray("a,\xC3")}) {
        const QString badPath = write(QStringLiteral("bad.csv"), bad);
        try {
            CSVFileReader::scan(badPath, u',', 10);
            ADD_FAILURE() << "bytes that are not UTF-8 were read";
        } catch (const DatabaseError &error) {
            // The message names the file without its folder.
            EXPECT_EQ(error.message, QStringLiteral("Could not read bad.csv as UTF-8 text"));
        }
    }
}

// A character cut by the block boundary is whole UTF-8, however few of its bytes the
// last block holds; one cut off by the file's end is not.
TEST(CSVFileReader, ACharacterAcrossTheLastBlockBoundaryIsRead)
{
    QTemporaryDir folder;
    struct Case {
        QByteArray end;
        bool valid;
    };
    const QList<Case> cases{{"\xC3\xA9", true}, {"\xE2\x82\xAC", true}, {"\xF0\x9F\x98\x80", true}, {"\xF0\x9F\x98", false}};
    for (const Case &c : cases) {
        for (qsizetype inLastBlock = 1; inLastBlock < c.end.size(); ++inLastBlock) {
            // The padding puts the character across the edge. For the three bytes of the euro sign
            // with one in the last block, it is two bytes short of a block: two bytes fill that
            // block and the third starts the next.
            const QByteArray bytes = QByteArray(CSVFileReader::kBlockBytes - (c.end.size() - inLastBlock), 'a') + c.end;
            const QString path = folder.filePath(QStringLiteral("cut.csv"));
            test::writeFile(path, bytes);
            SCOPED_TRACE(c.end.toHex().toStdString() + " with " + std::to_string(inLastBlock) + " bytes in the last block");
            try {
                const CSVFileReader::Scan scan = CSVFileReader::scan(path, u',', 1);
                EXPECT_TRUE(c.valid);
                // Only the last UTF-16 unit is compared, which for the emoji is the second half of
                // its pair. value() gives an empty text if there is no record, so the check fails
                // without stopping the run.
                EXPECT_EQ(scan.records.value(0).value(0).right(1), QString::fromUtf8(c.end).right(1));
            } catch (const DatabaseError &) {
                // Reached only when the scan refuses the file, which is right just for the
                // truncated character.
                EXPECT_FALSE(c.valid);
            }
        }
    }
}
