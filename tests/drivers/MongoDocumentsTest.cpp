#include "drivers/mongo/MongoDocuments.h"

#include "model/DatabaseError.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace marlox;

namespace {

BsonPtr bson(const char *json)
{
    return MongoDocuments::bsonFrom(QString::fromUtf8(json));
}

MongoDocument fieldsOf(const char *json)
{
    const BsonPtr document = bson(json);
    return MongoDocuments::fields(document.get());
}

MongoField field(const char *key, const char *type, std::optional<const char *> value)
{
    return MongoField{QString::fromUtf8(key), QString::fromUtf8(type),
                      value ? std::optional<QString>(QString::fromUtf8(*value)) : std::nullopt};
}

} // namespace

// Every BSON type keeps its identity through the display text, built with libbson alone
// (the shared test server changes numeric types).
TEST(MongoDocumentFields, TypeNamesAndDisplayTexts)
{
    const MongoDocument fields = fieldsOf(R"({
        "_id": {"$oid": "64b7f0c2a1b2c3d4e5f60718"},
        "name": "Ann \"A\"",
        "tags": ["x"],
        "n": {"$numberDouble": "1.0"},
        "when": {"$date": {"$numberLong": "1704164645678"}},
        "i": 42,
        "big": {"$numberLong": "9223372036854775807"},
        "neg": {"$numberLong": "-5"},
        "dec": {"$numberDecimal": "1.10"},
        "ok": true,
        "no": false,
        "nothing": null,
        "undef": {"$undefined": true},
        "sub": {"a": 1, "b": {"c": "d"}},
        "re": {"$regularExpression": {"pattern": "^a/b", "options": "i"}},
        "bin": {"$binary": {"base64": "AQI=", "subType": "00"}},
        "ts": {"$timestamp": {"t": 1700000000, "i": 2}},
        "min": {"$minKey": 1},
        "code": {"$code": "function() {}"}
    })");
    const MongoDocument expected{
        field("_id", "objectId", R"(ObjectId("64b7f0c2a1b2c3d4e5f60718"))"),
        field("name", "string", R"(Ann "A")"),
        field("tags", "array", R"([ "x" ])"),
        field("n", "double", "1.0"),
        field("when", "date", R"(ISODate("2024-01-02T03:04:05.678Z"))"),
        field("i", "int", "42"),
        field("big", "long", "9223372036854775807"),
        field("neg", "long", "-5"),
        field("dec", "decimal", R"({ "$numberDecimal" : "1.10" })"),
        field("ok", "bool", "true"),
        field("no", "bool", "false"),
        field("nothing", "null", std::nullopt),
        field("undef", "other", std::nullopt),
        field("sub", "object", R"({ "a" : 1, "b" : { "c" : "d" } })"),
        field("re", "regex", R"({ "$regularExpression" : { "pattern" : "^a/b", "options" : "i" } })"),
        field("bin", "binData", R"({ "$binary" : { "base64" : "AQI=", "subType" : "00" } })"),
        field("ts", "timestamp", R"({ "$timestamp" : { "t" : 1700000000, "i" : 2 } })"),
        field("min", "other", R"({ "$minKey" : 1 })"),
        field("code", "other", R"({ "$code" : "function() {}" })"),
    };
    ASSERT_EQ(fields.size(), expected.size());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].key, expected[i].key);
        EXPECT_EQ(fields[i].type, expected[i].type) << fields[i].key.toStdString();
        EXPECT_EQ(fields[i].value, expected[i].value) << fields[i].key.toStdString();
    }
}

TEST(MongoDocumentFields, StringIdKeepsItsQuotesOtherStringsDoNot)
{
    EXPECT_EQ(fieldsOf(R"({"_id": "abc", "s": "abc"})"),
              (MongoDocument{field("_id", "string", R"("abc")"), field("s", "string", "abc")}));
    EXPECT_EQ(fieldsOf(R"({"_id": "a\"b\\c/d"})"), (MongoDocument{field("_id", "string", R"("a\"b\\c/d")")}));
    EXPECT_TRUE(MongoDocuments::fields(nullptr).isEmpty());
    EXPECT_TRUE(fieldsOf("{}").isEmpty());
}

TEST(MongoDocumentFields, DoublesReadBackExactly)
{
    struct Case {
        double value;
        const char *text;
    };
    const Case cases[] = {
        {1.0, "1.0"},
        {3.0, "3.0"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {100000.0, "100000.0"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {-0.000015, "-1.5e-05"},
        {9007199254740992.0, "9007199254740992.0"},
        {1e16, "1e+16"},
        {1.5e300, "1.5e+300"},
        {5e-324, "5e-324"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MongoDocuments::doubleText(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(MongoDocumentText, InvalidJsonNamesTheReader)
{
    try {
        bson(R"({"a": {"$oid": "zz"}})");
        FAIL() << "accepted";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.message.startsWith(u"Invalid JSON: ")) << error.message.toStdString();
        EXPECT_GT(error.message.size(), 14);
    }
}

TEST(MongoDocumentText, PrettyPrintsSortedAndLeavesOtherTextAlone)
{
    EXPECT_EQ(MongoDocuments::pretty(u"{ \"b\" : 1, \"a\" : { \"d\" : \"x/y\", \"c\" : [1, 2] } }"_qs),
              u"{\n    \"a\": {\n        \"c\": [\n            1,\n            2\n        ],\n        \"d\": \"x/y\"\n    },\n    \"b\": 1\n}"_qs);
    EXPECT_EQ(MongoDocuments::pretty(u"42"_qs), u"42"_qs);
    EXPECT_EQ(MongoDocuments::pretty(u"\"a/b\""_qs), u"\"a/b\""_qs);
    EXPECT_EQ(MongoDocuments::pretty(u"{not json"_qs), u"{not json"_qs);
    EXPECT_EQ(MongoDocuments::pretty(u"{\"n\": 9007199254740993}"_qs), u"{\n    \"n\": 9007199254740993\n}"_qs);
}

TEST(MongoDocumentResult, ColumnsInFirstSeenOrderIdFirstTypeFirstNonNull)
{
    QElapsedTimer started;
    started.start();
    const QList<MongoDocument> documents{
        fieldsOf(R"({"a": null, "b": 1, "_id": 1})"),
        fieldsOf(R"({"a": 5, "c": "x"})"),
        fieldsOf(R"({"b": 2, "b": 3, "_id": 2})"),
    };
    const QueryResult result = MongoDocuments::result(u"db.c.find()"_qs, documents, started, true);
    ASSERT_EQ(result.columns.size(), 4);
    const char *names[] = {"_id", "a", "b", "c"};
    const char *types[] = {"int", "int", "int", "string"};
    for (qsizetype i = 0; i < 4; ++i) {
        EXPECT_EQ(result.columns[i].index, i);
        EXPECT_EQ(result.columns[i].name, QLatin1String(names[i]));
        EXPECT_EQ(result.columns[i].typeName, QLatin1String(types[i]));
    }
    ASSERT_EQ(result.rows.size(), 3);
    using Row = QList<std::optional<QString>>;
    EXPECT_EQ(result.rows[0].values, (Row{u"1"_qs, std::nullopt, u"1"_qs, std::nullopt}));
    EXPECT_EQ(result.rows[1].values, (Row{std::nullopt, u"5"_qs, std::nullopt, u"x"_qs}));
    EXPECT_EQ(result.rows[2].values, (Row{u"2"_qs, std::nullopt, u"3"_qs, std::nullopt})); // the last "b" wins
    EXPECT_EQ(result.rows[2].id, 2);
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(result.statement, u"db.c.find()"_qs);
    EXPECT_FALSE(result.affectedRows);
    EXPECT_FALSE(result.error);
    EXPECT_GE(result.duration, 0);

    const QueryResult allNull = MongoDocuments::result(u"x"_qs, {fieldsOf(R"({"a": null})")}, started, false);
    EXPECT_EQ(allNull.columns.first().typeName, u"null"_qs);
    EXPECT_TRUE(MongoDocuments::result(u"x"_qs, {}, started, false).columns.isEmpty());
}

// A field typed differently in some documents keeps each value's own type beside the
// column's (the first type met); NULLs and values of the column's type are not listed.
TEST(MongoDocumentResult, ValuesOfAnotherTypeThanTheirColumnKeepTheirOwn)
{
    QElapsedTimer started;
    started.start();
    const QList<MongoDocument> documents{
        fieldsOf(R"({"_id": 42, "p": 1.5})"),
        fieldsOf(R"({"_id": "42", "p": 2, "q": null})"),
        fieldsOf(R"({"_id": {"$oid": "65a0b1c2d3e4f5a6b7c8d9e0"}, "p": null, "q": true})"),
    };
    const QueryResult result = MongoDocuments::result(u"x"_qs, documents, started, false);
    ASSERT_EQ(result.columns.size(), 3);
    QStringList types;
    for (qint64 row = 0; row < 3; ++row) {
        QStringList cells;
        for (const ColumnMeta &column : result.columns)
            cells.append(result.valueType(row, column));
        types.append(cells.join(u' '));
    }
    EXPECT_EQ(types, (QStringList{u"int double bool"_qs, u"string int bool"_qs, u"objectId double bool"_qs}));
    EXPECT_EQ(result.valueTypes.value(0), (QHash<qint64, QString>{{1, u"string"_qs}, {2, u"objectId"_qs}}));
    EXPECT_EQ(result.valueTypes.value(1), (QHash<qint64, QString>{{1, u"int"_qs}}));
    EXPECT_FALSE(result.valueTypes.contains(2)) << "a null is no value of another type";
}
