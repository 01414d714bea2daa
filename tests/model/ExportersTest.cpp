/*
 * Pins down the exact text that rows become as CSV, TSV, Markdown, INSERT statements and JSON.
 * Exporters::text takes a list of ResultRow and gives a QString, while Exporters::utf8 takes
 * ResultRows and gives bytes; some tests run both and demand the same result. Cells are found
 * through the index in ColumnMeta, and a BinaryCells passed along says which of them stand for
 * bytes and where those bytes are. Further tests cover how BinaryCells is derived from a query
 * result, and parseCNumber, which reads numbers as C does.
 */
#include "model/CSV.h"
#include "model/Exporters.h"
#include "model/NumberText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// index is the position of the cell within a row, not the position of the column in the list, so a
// list may skip cells of the row.
ColumnMeta column(qint64 index, const QString &name, const QString &type = QStringLiteral("text"))
{
    return ColumnMeta{index, name, type};
}

} // namespace

TEST(CSVTest, SerializeQuotesOnlyWhatNeedsIt)
{
    struct Case {
        QList<CellRow> rows;
        std::optional<QStringList> header;
        QChar delimiter;
        QString expected;
    };
    // Quotes go around a field holding the delimiter, a quote or a line end, and inner quotes are
    // doubled. The delimiter is the one in use: c,d stays bare in a tab-separated row. An empty
    // header list still writes its line end, while nullopt writes nothing.
    const QList<Case> cases = {
        {{{QStringLiteral("a"), std::nullopt, QStringLiteral("b,c")}}, std::nullopt, u',', QStringLiteral("a,,\"b,c\"\n")},
        {{{QStringLiteral("say \"hi\""), QStringLiteral("\r")}}, std::nullopt, u',', QStringLiteral("\"say \"\"hi\"\"\",\"\r\"\n")},
        {{{QStringLiteral("a\tb"), QStringLiteral("c,d")}}, std::nullopt, u'\t', QStringLiteral("\"a\tb\"\tc,d\n")},
        {{}, QStringList{QStringLiteral("x"), QStringLiteral("y")}, u',', QStringLiteral("x,y\n")},
        {{}, QStringList{}, u',', QStringLiteral("\n")},
        {{}, std::nullopt, u',', QString()},
        // NULL is an empty field, the empty string a quoted one; spaces need no quotes.
        {{{QString(), QStringLiteral(" padded "), std::nullopt}}, std::nullopt, u',', QStringLiteral("\"\", padded ,\n")},
        {{{QStringLiteral(""), std::nullopt}}, QStringList{QString(), QStringLiteral("b")}, u'\t',
         QStringLiteral("\"\"\tb\n\"\"\t\n")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CSV::serialize(c.rows, c.header, c.delimiter), c.expected) << c.expected.toStdString();
}

TEST(ExportersTest, DelimitedMarkdownAndInsertTexts)
{
    // The indexes 0 and 2 pass over the middle cell, so "skip" must not turn up in any of the
    // texts.
    const QList<ColumnMeta> columns = {column(0, QStringLiteral("id"), QStringLiteral("int4")), column(2, QStringLiteral("note"))};
    const QList<ResultRow> rows = {ResultRow{0, {QStringLiteral("1"), QStringLiteral("skip"), QStringLiteral("a|b\nc")}},
                                   ResultRow{1, {QStringLiteral("2")}}}; // short row: note missing
    const TableRef users{QStringLiteral("public"), QStringLiteral("users"), false};

    // The second row ends before index 2, and the missing cell counts as NULL: an empty field
    // here, the word NULL in Markdown and in INSERT. The last argument asks for a header line.
    EXPECT_EQ(Exporters::text(Exporters::Format::csv, columns, rows, std::nullopt, SQLDialect::postgres, true),
              QStringLiteral("id,note\n1,\"a|b\nc\"\n2,\n"));
    EXPECT_EQ(Exporters::text(Exporters::Format::tsv, columns, {}, std::nullopt, SQLDialect::postgres, true),
              QStringLiteral("id\tnote\n"));
    // A pipe would end the Markdown cell and a line end the row, so the first is escaped and the
    // second becomes a space.
    EXPECT_EQ(Exporters::text(Exporters::Format::markdown, columns, rows, std::nullopt, SQLDialect::postgres, true),
              QStringLiteral("| id | note |\n| --- | --- |\n| 1 | a\\|b c |\n| 2 | NULL |\n"));
    EXPECT_EQ(Exporters::text(Exporters::Format::markdown, columns, rows, std::nullopt, SQLDialect::postgres, false),
              QStringLiteral("| 1 | a\\|b c |\n| 2 | NULL |\n"));
    // Values are written as quoted text even for the int4 column, and the header flag adds nothing
    // to INSERT statements.
    EXPECT_EQ(Exporters::text(Exporters::Format::insert, columns, rows, users, SQLDialect::postgres, true),
              QStringLiteral("INSERT INTO \"public\".\"users\" (\"id\", \"note\") VALUES ('1', 'a|b\nc');\n"
                             "INSERT INTO \"public\".\"users\" (\"id\", \"note\") VALUES ('2', NULL);\n"));
    // MySQL identifiers are quoted with backticks, and one inside the name is doubled. With no
    // table given, the name `table` is used.
    const QList<ColumnMeta> tick = {column(0, QStringLiteral("a`b"))};
    EXPECT_EQ(Exporters::text(Exporters::Format::insert, tick, {ResultRow{0, {QStringLiteral("it's")}}}, std::nullopt,
                              SQLDialect::mysql, false),
              QStringLiteral("INSERT INTO `table` (`a``b`) VALUES ('it''s');\n"));
    // INSERT without rows gives no text at all, not even when a header is asked for.
    EXPECT_EQ(Exporters::text(Exporters::Format::insert, tick, {}, std::nullopt, SQLDialect::mysql, true), QString());
}

TEST(ExportersTest, JSONValuesFollowColumnTypes)
{
    struct Case {
        Cell value;
        QString type;
        QJsonValue expected;
    };
    // The column type picks the reading, and a value that does not fit stays a string. 4.5 in an
    // int4 column still becomes a number. An array type is not read as its element type, so json[]
    // keeps valid JSON as a string, as does a json value of 600 nested arrays. The escaped
    // surrogate pair d83e, dd8a joins into the single character U+1F98A.
    const QList<Case> cases = {
        {QStringLiteral("t"), QStringLiteral("bool"), true},
        {QStringLiteral("f"), QStringLiteral("bool"), false},
        {QStringLiteral("0"), QStringLiteral("BOOLEAN"), false},
        // Not a boolean's own spelling: written as what it is.
        {QStringLiteral("TRUE"), QStringLiteral("boolean"), QStringLiteral("TRUE")},
        {QStringLiteral("2"), QStringLiteral("BOOLEAN"), QStringLiteral("2")},
        {QStringLiteral("{t,t}"), QStringLiteral("bool[]"), QStringLiteral("{t,t}")},
        {QStringLiteral("42"), QStringLiteral("int4"), QJsonValue(qint64(42))},
        {QStringLiteral("4.5"), QStringLiteral("int4"), 4.5},
        {QStringLiteral("abc"), QStringLiteral("integer"), QStringLiteral("abc")},
        {QStringLiteral("1.50"), QStringLiteral("numeric"), 1.5},
        {QStringLiteral("{1,2}"), QStringLiteral("integer[]"), QStringLiteral("{1,2}")},
        {QStringLiteral("42"), QStringLiteral("text"), QStringLiteral("42")},
        {QStringLiteral("{\"b\":1,\"a\":[true]}"), QStringLiteral("jsonb"),
         QJsonObject{{QStringLiteral("a"), QJsonArray{true}}, {QStringLiteral("b"), qint64(1)}}},
        {QStringLiteral("\"x\""), QStringLiteral("json"), QStringLiteral("x")},
        {QStringLiteral("{nope"), QStringLiteral("jsonb"), QStringLiteral("{nope")},
        // Text that is no JSON, however close, stays a string.
        {QStringLiteral("[1,]"), QStringLiteral("json"), QStringLiteral("[1,]")},
        {QStringLiteral("01"), QStringLiteral("json"), QStringLiteral("01")},
        {QStringLiteral("1 2"), QStringLiteral("json"), QStringLiteral("1 2")},
        {QStringLiteral("\"\\x\""), QStringLiteral("json"), QStringLiteral("\"\\x\"")},
        {QStringLiteral("\"\\u00g1\""), QStringLiteral("json"), QStringLiteral("\"\\u00g1\"")},
        {QStringLiteral("\"open"), QStringLiteral("json"), QStringLiteral("\"open")},
        {QStringLiteral("-"), QStringLiteral("json"), QStringLiteral("-")},
        {QStringLiteral("1."), QStringLiteral("json"), QStringLiteral("1.")},
        {QString(600, u'[') + QString(600, u']'), QStringLiteral("json"), QString(600, u'[') + QString(600, u']')},
        {QStringLiteral("\"\\ud83e\\udd8a\""), QStringLiteral("json"), QStringLiteral("\U0001F98A")},
        {QStringLiteral("{\"a\":1,\"a\":2}"), QStringLiteral("json[]"), QStringLiteral("{\"a\":1,\"a\":2}")},
        {std::nullopt, QStringLiteral("text"), QJsonValue::Null},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Exporters::jsonValue(c.value, c.type), c.expected) << c.type.toStdString();
}

TEST(ExportersTest, JSONTextIsSortedPrettyAndKeepsSlashes)
{
    // Two columns share the name url. An object can hold a key only once in a usable way, so the
    // second becomes url_2 and both values survive; the keys are then sorted, which puts n first.
    const QList<ColumnMeta> columns = {column(0, QStringLiteral("url")), column(1, QStringLiteral("n"), QStringLiteral("int8")),
                                       column(2, QStringLiteral("url"))};
    const QList<ResultRow> rows = {ResultRow{0, {QStringLiteral("a/b"), QStringLiteral("7"), QStringLiteral("later/wins")}}};
    EXPECT_EQ(Exporters::text(Exporters::Format::json, columns, rows, std::nullopt, SQLDialect::postgres, true),
              QStringLiteral("[\n  {\n    \"n\" : 7,\n    \"url\" : \"a/b\",\n    \"url_2\" : \"later/wins\"\n  }\n]"));
    // jsonRows gives one compact object per row, with the same keys and order as the indented
    // text.
    EXPECT_EQ(Exporters::jsonRows(columns, rows, SQLDialect::postgres),
              QStringList{QStringLiteral("{\"n\":7,\"url\":\"a/b\",\"url_2\":\"later/wins\"}")});
    // A JSON value is written as stored, numbers with all their digits, nested pretty.
    const QList<ColumnMeta> doc = {column(0, QStringLiteral("j"), QStringLiteral("jsonb"))};
    const QList<ResultRow> docs = {ResultRow{0, {QStringLiteral(" {\"b\": [1e400, {}], \"a\": \"\\u00e9\\\"\"} ")}}};
    EXPECT_EQ(Exporters::text(Exporters::Format::json, doc, docs, std::nullopt, SQLDialect::postgres, true),
              QStringLiteral("[\n  {\n    \"j\" : {\n      \"a\" : \"\u00e9\\\"\",\n      \"b\" : [\n        1e400,\n"
                             "        {}\n      ]\n    }\n  }\n]"));
    EXPECT_EQ(Exporters::text(Exporters::Format::json, columns, {}, std::nullopt, SQLDialect::postgres, true),
              QStringLiteral("[]"));
    // Numbers JSON cannot hold, or only rounded, stay their text: the document is never
    // refused and reads back with the stored values.
    const QList<ColumnMeta> real = {column(0, QStringLiteral("r"), QStringLiteral("float8")),
                                    column(1, QStringLiteral("big"), QStringLiteral("numeric"))};
    // JSON has no NaN or Infinity, and the 29 digits of the first big value would be rounded by a
    // reader that uses doubles, so these become strings. 0.1 stays a number.
    const QList<ResultRow> odd = {ResultRow{0, {QStringLiteral("NaN"), QStringLiteral("12345678901234567890.123456789")}},
                                  ResultRow{1, {QStringLiteral("-Infinity"), QStringLiteral("0.1")}}};
    const QString json = Exporters::text(Exporters::Format::json, real, odd, std::nullopt, SQLDialect::postgres, true);
    const QJsonArray parsed = QJsonDocument::fromJson(json.toUtf8()).array();
    // fromJson gives an empty document for text that is no JSON, so the size check also proves
    // that the text parses, and it stops the test before the elements are indexed.
    ASSERT_EQ(parsed.size(), 2) << json.toStdString();
    EXPECT_EQ(parsed[0].toObject().value(QStringLiteral("r")), QJsonValue(QStringLiteral("NaN")));
    EXPECT_EQ(parsed[0].toObject().value(QStringLiteral("big")), QJsonValue(QStringLiteral("12345678901234567890.123456789")));
    EXPECT_EQ(parsed[1].toObject().value(QStringLiteral("r")), QJsonValue(QStringLiteral("-Infinity")));
    EXPECT_EQ(parsed[1].toObject().value(QStringLiteral("big")), QJsonValue(0.1));
    EXPECT_EQ(Exporters::jsonRows(real, odd, SQLDialect::postgres).first(),
              QStringLiteral("{\"big\":\"12345678901234567890.123456789\",\"r\":\"NaN\"}"));
}

// A number is written with the digits the engine gave (0.0000899, not 8.99e-05; 1.50,
// not 1.5), where its text is a JSON number naming the value; a MySQL BIT value is its
// number. MongoDB's numbers are written as before, PostgreSQL's bit strings as strings.
TEST(ExportersTest, JSONNumbersAreWrittenAsTheEngineSpellsThem)
{
    struct Case {
        SQLDialect::Kind dialect;
        const char *type;
        const char *value;
        // The expected JSON text of the value, with its quotes where it is written as a string.
        const char *written;
    };
    // 100000000000000000000 is 10^20, which a double holds exactly, so it stays a number, while
    // 0.1000000000000000000001 would be rounded and becomes a string. For BIT the largest signed
    // 64-bit value is still a number and 2^64 - 1 a string. 007 is no JSON number because of its
    // leading zeros and is written as 7. The MongoDB values take the form of a double, so 1.0
    // turns into 1.
    const QList<Case> cases = {
        {SQLDialect::postgres, "numeric", "0.0000899", "0.0000899"},
        {SQLDialect::postgres, "numeric", "0.0009", "0.0009"},
        {SQLDialect::postgres, "numeric", "1.50", "1.50"},
        {SQLDialect::postgres, "numeric", "0.000", "0.000"},
        {SQLDialect::postgres, "numeric", "100000000000000000000", "100000000000000000000"},
        {SQLDialect::postgres, "float8", "8.99e-05", "8.99e-05"},
        {SQLDialect::postgres, "float4", "1e+20", "1e+20"},
        {SQLDialect::postgres, "int8", "-7", "-7"},
        {SQLDialect::postgres, "numeric", "NaN", "\"NaN\""},
        {SQLDialect::postgres, "numeric", "0.1000000000000000000001", "\"0.1000000000000000000001\""},
        {SQLDialect::postgres, "bit", "101", "\"101\""},
        {SQLDialect::mysql, "decimal", "0.0000899", "0.0000899"},
        {SQLDialect::mysql, "double", "0.0009", "0.0009"},
        {SQLDialect::mysql, "bit", "165", "165"},
        {SQLDialect::mysql, "bit", "9223372036854775807", "9223372036854775807"},
        {SQLDialect::mysql, "bit", "18446744073709551615", "\"18446744073709551615\""},
        {SQLDialect::sqlite, "NUMERIC", "007", "7"},
        {SQLDialect::sqlite, "REAL", "0.30000000000000004", "0.30000000000000004"},
        {SQLDialect::mongo, "double", "1.0", "1"},
        {SQLDialect::mongo, "double", "0.0000899", "8.99e-05"},
    };
    for (const Case &c : cases) {
        const QList<ColumnMeta> columns = {column(0, QStringLiteral("n"), QString::fromLatin1(c.type))};
        const QList<ResultRow> rows = {ResultRow{0, {QString::fromLatin1(c.value)}}};
        EXPECT_EQ(Exporters::text(Exporters::Format::json, columns, rows, std::nullopt, c.dialect, true),
                  QStringLiteral("[\n  {\n    \"n\" : ") + QString::fromLatin1(c.written) + QStringLiteral("\n  }\n]"))
            << c.type << " " << c.value;
    }
}

// A Markdown row is one line: every line end, of whatever kind, becomes one space, and no
// carriage return is left to break the row in a viewer.
TEST(ExportersTest, MarkdownTurnsEachLineEndIntoOneSpace)
{
    const QList<ColumnMeta> columns = {column(0, QStringLiteral("v"))};
    // A carriage return followed by a line feed is one line end, so a\r\n\r\nb\r has three: two
    // spaces in the middle and one at the end.
    const struct {
        QString value;
        QString cell;
    } cases[] = {
        {QStringLiteral("a\r\nb"), QStringLiteral("a b")},
        {QStringLiteral("a\nb"), QStringLiteral("a b")},
        {QStringLiteral("a\rb"), QStringLiteral("a b")},
        {QStringLiteral("a\n\rb"), QStringLiteral("a  b")}, // LF then CR: two line ends
        {QStringLiteral("a\r\n\r\nb\r"), QStringLiteral("a  b ")},
        {QStringLiteral("\r\n"), QStringLiteral(" ")},
    };
    for (const auto &c : cases) {
        // Names the value in the failure message of both comparisons below.
        SCOPED_TRACE(c.value.toStdString());
        const QString expected = QStringLiteral("| ") + c.cell + QStringLiteral(" |\n");
        const QList<ResultRow> rows{ResultRow{0, {c.value}}};
        EXPECT_EQ(Exporters::text(Exporters::Format::markdown, columns, rows, std::nullopt, SQLDialect::sqlite, false),
                  expected);
        // The same value goes through the byte path as well, which must give the same line. A row
        // has to be begun before its cells are appended.
        ResultRows stored;
        stored.beginRow(0);
        stored.appendCell(c.value);
        EXPECT_EQ(Exporters::utf8(Exporters::Format::markdown, columns, stored, std::nullopt, SQLDialect::sqlite, false),
                  expected.toUtf8());
    }
    // Column names can hold line ends too, and one left in the header would break the table.
    const QList<ColumnMeta> named = {column(0, QStringLiteral("first\r\nline"))};
    EXPECT_EQ(Exporters::text(Exporters::Format::markdown, named, {}, std::nullopt, SQLDialect::sqlite, true),
              QStringLiteral("| first line |\n| --- |\n"));
}

TEST(ExportersTest, DelimitedBytesReachTheFileUnchanged)
{
    const QList<ColumnMeta> columns = {column(0, QStringLiteral("a")), column(1, QStringLiteral("b"))};
    ResultRows rows;
    rows.beginRow(0);
    // Given as bytes, not as a QString: decoding FF FE as UTF-8 would replace both with a
    // substitute character and lose them.
    rows.appendCell(QByteArrayView("caf\xC3\xA9,\xFF\xFE")); // not UTF-8 after the comma
    rows.appendNull();
    rows.beginRow(1);
    rows.appendCell(QByteArrayView("x|y\nz"));
    // An empty value, as opposed to the NULL in the row above: CSV writes it as two quotes and
    // Markdown as an empty cell, while NULL is an empty field in CSV and a word in Markdown.
    rows.appendCell(QByteArrayView(""));
    EXPECT_EQ(Exporters::utf8(Exporters::Format::csv, columns, rows, std::nullopt, SQLDialect::sqlite, true),
              QByteArray("a,b\n\"caf\xC3\xA9,\xFF\xFE\",\n\"x|y\nz\",\"\"\n")); // NULL, then ''

    EXPECT_EQ(Exporters::utf8(Exporters::Format::markdown, columns, rows, std::nullopt, SQLDialect::sqlite, false),
              QByteArray("| caf\xC3\xA9,\xFF\xFE | NULL |\n| x\\|y z |  |\n"));
    // Valid text gives the same bytes as the text path.
    ResultRows plain;
    // The quote and the tab make both delimited formats quote the field, so escaping is compared
    // between the two paths and not just plain copying.
    plain.beginRow(0);
    plain.appendCell(QStringLiteral("say \"hi\"\ttab"));
    plain.appendCell(QStringLiteral("é"));
    for (const auto format : {Exporters::Format::csv, Exporters::Format::tsv, Exporters::Format::markdown}) {
        EXPECT_EQ(Exporters::utf8(format, columns, plain, std::nullopt, SQLDialect::sqlite, true),
                  Exporters::text(format, columns, plain.toList(), std::nullopt, SQLDialect::sqlite, true).toUtf8());
    }
}

// Binary values reach every format as their bytes, read from the helper column that
// holds their hexadecimal digits, whatever the grid's notation shows; a cell whose
// helper is NULL is a text (SQLite keeps BLOBs and texts in one column).
TEST(ExportersTest, BinaryCellsAreWrittenAsTheirBytesInEachFormat)
{
    // Column b is declared INTEGER on purpose of the check: what makes a cell binary is the entry
    // in BinaryCells, not the declared type. The helper cell at index 2 has no ColumnMeta and so
    // is not exported itself.
    const QList<ColumnMeta> columns = {column(0, QStringLiteral("b"), QStringLiteral("INTEGER")), column(1, QStringLiteral("t"))};
    const QString hex70 = QStringLiteral("41").repeated(70);
    // The first two cells show what the grid displays. X'00' in column t is ordinary text that
    // only looks like a BLOB, and the 70-byte value shows its size alone, so its bytes can come
    // from nowhere but the helper.
    const ResultRows rows{
        ResultRow{0, {QStringLiteral("X'00FF7C2C'"), QStringLiteral("X'00'"), QStringLiteral("00ff7c2c")}},
        ResultRow{1, {QStringLiteral("X''"), std::nullopt, QString()}},
        ResultRow{2, {QStringLiteral("<BLOB 70 bytes>"), QString(), hex70}},
        ResultRow{3, {QStringLiteral("X'41'"), QStringLiteral("t"), std::nullopt}}, // a text, not bytes
    };
    BinaryCells binary;
    // Cells of column 0 have their bytes as hexadecimal digits in cell 2 of the same row.
    binary.add(0, BinaryCells::Encoding::hex, 2);
    const TableRef t{std::nullopt, QStringLiteral("t"), false};
    // Writes without a header line, so that the expected texts hold the four rows alone.
    const auto out = [&](Exporters::Format format, SQLDialect dialect = SQLDialect::sqlite) {
        return QString::fromUtf8(Exporters::utf8(format, columns, rows, t, dialect, false, binary));
    };
    // Bytes are written as \x and their digits. A value of no bytes is a bare \x, which keeps it
    // apart from NULL, an empty field, and from the empty string, two quotes.
    EXPECT_EQ(out(Exporters::Format::csv), QStringLiteral("\\x00ff7c2c,X'00'\n\\x,\n\\x") + hex70 + QStringLiteral(",\"\"\nX'41',t\n"));
    EXPECT_EQ(out(Exporters::Format::tsv), QStringLiteral("\\x00ff7c2c\tX'00'\n\\x\t\n\\x") + hex70 + QStringLiteral("\t\"\"\nX'41'\tt\n"));
    EXPECT_EQ(out(Exporters::Format::markdown),
              QStringLiteral("| \\x00ff7c2c | X'00' |\n| \\x | NULL |\n| \\x") + hex70 + QStringLiteral(" |  |\n| X'41' | t |\n"));
    // Bytes become a hexadecimal literal without inner quoting. The text X'41' is a quoted string
    // with its own quotes doubled, so it is inserted as five characters and not as the byte 41.
    EXPECT_EQ(out(Exporters::Format::insert),
              QStringLiteral("INSERT INTO \"t\" (\"b\", \"t\") VALUES (X'00ff7c2c', 'X''00''');\n"
                             "INSERT INTO \"t\" (\"b\", \"t\") VALUES (X'', NULL);\n"
                             "INSERT INTO \"t\" (\"b\", \"t\") VALUES (X'")
                  + hex70 + QStringLiteral("', '');\nINSERT INTO \"t\" (\"b\", \"t\") VALUES ('X''41''', 't');\n"));
    // PostgreSQL needs a cast to bytea, and within an E string a backslash escapes, so two of them
    // stand for the one in \x.
    EXPECT_TRUE(out(Exporters::Format::insert, SQLDialect::postgres)
                    .startsWith(QStringLiteral("INSERT INTO \"t\" (\"b\", \"t\") VALUES (E'\\\\x00ff7c2c'::bytea, ")));
    EXPECT_TRUE(out(Exporters::Format::insert, SQLDialect::mysql)
                    .startsWith(QStringLiteral("INSERT INTO `t` (`b`, `t`) VALUES (X'00ff7c2c', ")));

    // JSON: base64 strings, also in the row objects a file export writes page by page.
    const QJsonArray array =
        QJsonDocument::fromJson(Exporters::utf8(Exporters::Format::json, columns, rows, t, SQLDialect::sqlite, false, binary))
            .array();
    ASSERT_EQ(array.size(), 4);
    // The bytes 00 FF 7C 2C in base64. JSON does not use the \x form of the other formats.
    EXPECT_EQ(array[0].toObject()[QStringLiteral("b")], QStringLiteral("AP98LA=="));
    EXPECT_EQ(array[1].toObject()[QStringLiteral("b")], QString());
    // Decoded back, the value has to be all 70 bytes, each 41 in hexadecimal, which is the letter
    // A.
    EXPECT_EQ(QByteArray::fromBase64(array[2].toObject()[QStringLiteral("b")].toString().toLatin1()), QByteArray(70, 'A'));
    // With a NULL helper the cell is text and is written as it is, not in base64.
    EXPECT_EQ(array[3].toObject()[QStringLiteral("b")], QStringLiteral("X'41'"));
    EXPECT_EQ(Exporters::jsonRows(columns, rows, binary, SQLDialect::postgres).first(), QStringLiteral("{\"b\":\"AP98LA==\",\"t\":\"X'00'\"}"));
}

// A result as a query run left it: PostgreSQL sends the whole bytea as "\x…" (or in the
// older escape form), the other engines keep X'…' for short values and only the size of
// longer ones, whose bytes count as lost.
TEST(BinaryCellsTest, ResultsReadPostgresTextAndTheGridsNotation)
{
    const QList<ColumnMeta> columns = {column(0, QStringLiteral("b"), QStringLiteral("bytea")), column(1, QStringLiteral("t"))};
    const ResultRows rows{
        ResultRow{0, {QStringLiteral("\\x00ff"), QStringLiteral("X'00'")}},
        ResultRow{1, {QStringLiteral("a\\\\b\\000"), std::nullopt}},
        ResultRow{2, {QStringLiteral("<BLOB 70 bytes>"), QString()}},
        ResultRow{3, {std::nullopt, QString()}},
    };
    // Only the columns are set: ofResult works from their types and the storage classes, and the
    // rows are handed over later with each question about a cell.
    QueryResult result;
    result.columns = columns;
    const BinaryCells postgres = BinaryCells::ofResult(result, SQLDialect::postgres);
    // The length is given because a C string would end at the NUL, here before the first byte.
    EXPECT_EQ(postgres.bytes(rows, 0, 0), QByteArray("\x00\xff", 2));
    // In the escape form two backslashes stand for one and \000 for a NUL byte, so the cell holds
    // four bytes: a, a backslash, b and NUL.
    EXPECT_EQ(postgres.bytes(rows, 1, 0), QByteArray("a\\b\x00", 4));
    // NULL has no bytes and counts as not binary, even in a bytea column.
    EXPECT_EQ(postgres.kind(rows, 3, 0), BinaryCells::Kind::notBinary);
    // In a text column the X'…' notation is just text.
    EXPECT_EQ(postgres.kind(rows, 0, 1), BinaryCells::Kind::notBinary);

    const QList<ColumnMeta> blobColumns = {column(0, QStringLiteral("b"), QStringLiteral("blob")), column(1, QStringLiteral("t"))};
    result.columns = blobColumns;
    const BinaryCells grid = BinaryCells::ofResult(result, SQLDialect::mysql);
    const ResultRows shown{ResultRow{0, {QStringLiteral("X'00FF'"), QStringLiteral("x")}},
                           ResultRow{1, {QStringLiteral("<BLOB 70 bytes>"), QStringLiteral("y")}}};
    EXPECT_EQ(grid.bytes(shown, 0, 0), QByteArray("\x00\xff", 2));
    // The cell tells only the size, so there are no bytes to export: the kind is lost, not
    // notBinary.
    EXPECT_EQ(grid.kind(shown, 1, 0), BinaryCells::Kind::lost);
    // The pair is the row and then the column index: row 1, column 0.
    EXPECT_EQ(grid.firstLost(shown, blobColumns), std::make_optional(std::pair<qsizetype, qint64>(1, 0)));
    // SQLite finds its BLOBs value by value: none but those the run marked, in any column.
    EXPECT_TRUE(BinaryCells::ofResult(result, SQLDialect::sqlite).isEmpty());
    // As a run notes them: the class of every value that is not NULL.
    result.storageClasses.note(1, 0, StorageClasses::Class::blob);
    // note takes the column first and then the row, the reverse of bytes and kind. In column 1,
    // row 0 is thus a BLOB and row 1 a text.
    result.storageClasses.note(1, 1, StorageClasses::Class::text);
    const BinaryCells sqlite = BinaryCells::ofResult(result, SQLDialect::sqlite);
    // Column 0 is declared blob and its cell looks like one, but no class was noted for it, so
    // SQLite's answer is notBinary.
    EXPECT_EQ(sqlite.kind(shown, 0, 0), BinaryCells::Kind::notBinary);
    EXPECT_EQ(sqlite.kind(shown, 1, 0), BinaryCells::Kind::notBinary);
    // Both cells of column 1 have the same notation; only the noted class tells the BLOB X'01'
    // from the text X'02'.
    const ResultRows marked{ResultRow{0, {QStringLiteral("X'00FF'"), QStringLiteral("X'01'")}},
                            ResultRow{1, {QStringLiteral("<BLOB 70 bytes>"), QStringLiteral("X'02'")}}};
    EXPECT_EQ(sqlite.bytes(marked, 0, 1), QByteArray("\x01", 1));
    EXPECT_EQ(sqlite.kind(marked, 1, 1), BinaryCells::Kind::notBinary);
}

// Takes what strtod takes, including hexadecimal, a plus sign and infinity in any case, but only
// when the number fills the whole text. A leading space is refused although strtod itself would
// skip it.
TEST(NumberTextTest, CNumberFollowsStrtod)
{
    struct Case {
        const char *text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"1e3", 1000}, {"-0.5", -0.5}, {"0x10", 16}, {"inf", HUGE_VAL}, {"-Infinity", -HUGE_VAL}, {"+7", 7},
        {" 1", std::nullopt}, {"1 ", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt}, {"1,5", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseCNumber(QString::fromLatin1(c.text)), c.expected) << c.text;
    // NaN equals nothing, itself included, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(*parseCNumber(QStringLiteral("NaN"))));
    // An octal escape ends after three digits, so the literal is 1, NUL, 2, and the length 3 keeps
    // all of it. Read as a C string it would end at the NUL and pass for 1.
    EXPECT_FALSE(parseCNumber(QString::fromUtf16(u"1\0002", 3)));
}
