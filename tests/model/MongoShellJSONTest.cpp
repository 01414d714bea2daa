#include "model/MongoCommandParser.h"

#include <QDateTime>
#include <QRegularExpression>
#include <bson/bson.h>
#include <gtest/gtest.h>

using namespace marlox;

namespace {

struct Rewrite {
    const char *shell;
    const char *json;
};

// libbson's reader is what finally reads the rewritten text in the driver.
bool extendedJsonReads(const QString &json)
{
    const QByteArray utf8 = json.toUtf8();
    bson_error_t error;
    bson_t *document = bson_new_from_json(reinterpret_cast<const uint8_t *>(utf8.constData()), utf8.size(), &error);
    if (!document)
        return false;
    bson_destroy(document);
    return true;
}

} // namespace

class ShellJsonRewrite : public testing::TestWithParam<Rewrite> {};

TEST_P(ShellJsonRewrite, BecomesExtendedJson)
{
    const Rewrite &c = GetParam();
    const QString out = MongoCommandParser::normalizeJSON(QString::fromUtf8(c.shell));
    EXPECT_EQ(out, QString::fromUtf8(c.json)) << c.shell;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellJsonRewrite,
    testing::Values(
        Rewrite{"{age: {$gt: 30}, name: 'Ann'}", R"({"age": {"$gt": 30}, "name": "Ann"})"},
        Rewrite{"{a: 1, b: [1, 2, ], }", R"({"a": 1, "b": [1, 2 ] })"},
        Rewrite{R"({name: /^ab\/c/i})", R"({"name": {"$regex": "^ab\\/c", "$options": "i"}})"},
        Rewrite{"{name: /x/}", R"({"name": {"$regex": "x"}})"},
        Rewrite{"{_id: ObjectId('64b7f0c2a1b2c3d4e5f60718'), n: NumberLong(5), t: Timestamp(1700000000, 2)}",
                R"({"_id": {"$oid": "64b7f0c2a1b2c3d4e5f60718"}, "n": {"$numberLong": "5"}, "t": {"$timestamp": {"t": 1700000000, "i": 2}}})"},
        Rewrite{"{v: undefined, w: NaN, x: Infinity}", R"({"v": null, "w": null, "x": null})"},
        Rewrite{R"('say "hi"')", R"("say \"hi\"")"},
        Rewrite{R"('it\'s')", R"("it's")"},
        // An escape pair in a double-quoted string stays as written.
        Rewrite{R"({"a\"b": "c\\d"})", R"({"a\"b": "c\\d"})"},
        // Already escaped double quotes in single quotes are not escaped twice.
        Rewrite{R"('a\"b')", R"("a\"b")"},
        Rewrite{"{status: active, ok: true, no: false, none: null}",
                R"({"status": "active", "ok": true, "no": false, "none": null})"},
        Rewrite{"{n: -1.5, m: 2e10, k: 42}", R"({"n": -1.5, "m": 2e10, "k": 42})"},
        Rewrite{"{a: NumberInt(\"5\"), b: NumberInt(), c: NumberLong(), d: NumberDecimal('1.10'), e: NumberDecimal()}",
                R"({"a": 5, "b": 0, "c": {"$numberLong": "0"}, "d": {"$numberDecimal": "1.10"}, "e": {"$numberDecimal": "0"}})"},
        Rewrite{"{d: ISODate(\"2024-01-02T03:04:05.678Z\"), e: new Date('2020-01-01T00:00:00Z')}",
                R"({"d": {"$date": "2024-01-02T03:04:05.678Z"}, "e": {"$date": "2020-01-01T00:00:00Z"}})"},
        Rewrite{"{t: Timestamp(5)}", R"({"t": {"$timestamp": {"t": 5, "i": 0}}})"},
        Rewrite{"{t: Timestamp()}", R"({"t": {"$timestamp": {"t": 0, "i": 0}}})"},
        // Space between a constructor and its argument list is allowed.
        Rewrite{"{x: ObjectId ( 'aa' )}", R"({"x": {"$oid": "aa"}})"},
        // "new" before something that is no constructor is a plain word.
        Rewrite{"{x: new thing}", R"({"x": "new" "thing"})"},
        Rewrite{"[{a: 1}, {b: 'x'}]", R"([{"a": 1}, {"b": "x"}])"},
        Rewrite{"{$set: {'a.b': 1}}", R"({"$set": {"a.b": 1}})"},
        // Keys only where an object expects one: array members are values.
        Rewrite{"[a, b]", R"(["a", "b"])"},
        // Unterminated pieces run to the end; nothing fails.
        Rewrite{"{a: 'open", R"({"a": "open")"},
        Rewrite{"{a: /open", R"({"a": {"$regex": "open"})"},
        // Any closer ends a constructor's argument list.
        Rewrite{"{a: ObjectId('x'}", R"({"a": {"$oid": "x"})"},
        Rewrite{"{a: ObjectId('x'", R"({"a": {"$oid": ""}("x")"},
        // Punctuation that is no JSON passes through for the reader to reject.
        Rewrite{"{a: 1 ; b}", R"({"a": 1 ; "b"})"},
        Rewrite{"", ""},
        // Display values written by the driver come back unchanged in meaning.
        Rewrite{R"({"_id": ObjectId("64b7f0c2a1b2c3d4e5f60718")})", R"({"_id": {"$oid": "64b7f0c2a1b2c3d4e5f60718"}})"},
        Rewrite{R"({"$set": {"n": 9223372036854775807, "s": "x"}})", R"({"$set": {"n": 9223372036854775807, "s": "x"}})"},
        // Non-ASCII keys and values are kept as they are.
        Rewrite{"{städte: 'Zürich 🇨🇭'}", R"({"städte": "Zürich 🇨🇭"})"}));

TEST(ShellJsonRewriteChecks, EmptyDateIsNowInUtcWithoutFraction)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const QString out = MongoCommandParser::normalizeJSON(QStringLiteral("{at: new Date()}"));
    const QRegularExpression shape(QStringLiteral(R"re(^\{"at": \{"\$date": "(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"\}\}$)re"));
    const auto match = shape.match(out);
    ASSERT_TRUE(match.hasMatch()) << out.toStdString();
    const QDateTime at = QDateTime::fromString(match.captured(1), Qt::ISODate);
    EXPECT_GE(at, before.addSecs(-1));
    EXPECT_LE(at, QDateTime::currentDateTimeUtc().addSecs(1));
}

TEST(ShellJsonRewriteChecks, ShellDocumentsBecomeReadableExtendedJson)
{
    const char *documents[] = {
        "{_id: ObjectId('64b7f0c2a1b2c3d4e5f60718'), n: NumberLong(5), t: Timestamp(1700000000, 2)}",
        "{name: /^ab\\/c/i, when: ISODate('2024-01-02T03:04:05.678Z'), d: NumberDecimal('1.5')}",
        "{a: 1, b: [1, 2, ], c: {d: 'it\\'s', e: \"q\"}, }",
        "{v: undefined, i: NumberInt('7'), at: new Date()}",
    };
    for (const char *shell : documents) {
        const QString json = MongoCommandParser::normalizeJSON(QString::fromUtf8(shell));
        EXPECT_TRUE(extendedJsonReads(json)) << shell << " -> " << json.toStdString();
    }
    EXPECT_FALSE(extendedJsonReads(MongoCommandParser::normalizeJSON(QStringLiteral("{a: ObjectId('zz')}"))));
}
