/*
 * Exercises the reading of Mongo shell text from small pieces up to whole commands: method names,
 * the cutting of scripts and argument lists, complete commands, and the messages of rejected ones.
 * The last tests go the other way round: they take text written by SQLDialect, FilterSQL and
 * PendingChanges, parse it again and compare the parts with what went in. The arguments found in
 * that text are also handed to libbson, so a command that parses but carries no readable Extended
 * JSON still fails. Much of it runs over tables of cases, with the command streamed into the
 * failure message to tell them apart.
 */
#include "model/MongoCommandParser.h"

#include "model/Filter.h"
#include "model/PendingChanges.h"
#include "model/SQLDialect.h"

#include <QUuid>
#include <bson/bson.h>
#include <gtest/gtest.h>

using namespace marlox;
using Method = MongoCommand::Method;

namespace {

// Decoding as UTF-8 lets the case tables hold "städte" or a flag as plain char literals.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// Turns both outcomes into a string, so one comparison catches a wrong message as well as a
// command that parsed against expectation. Only ParseError is caught; an exception of another type
// escapes and fails the test.
std::string parseFailure(const char *command)
{
    try {
        MongoCommandParser::parse(q(command));
    } catch (const MongoCommandParser::ParseError &error) {
        return error.message.toStdString();
    }
    return "(parsed)";
}

} // namespace

TEST(MongoCommandMethods, RawNamesOrderAndWrites)
{
    // The order counts: the loop below pairs this list with allMethods() by index, so a method
    // added in the middle there needs the same place here.
    const QStringList names{"find", "findOne", "aggregate", "countDocuments", "estimatedDocumentCount", "distinct",
                            "insertOne", "insertMany", "updateOne", "updateMany", "replaceOne", "deleteOne",
                            "deleteMany", "createIndex", "dropIndex", "getIndexes", "drop", "stats", "runCommand"};
    const QStringList writes{"insertOne", "insertMany", "updateOne",   "updateMany", "replaceOne",
                             "deleteOne", "deleteMany", "createIndex", "dropIndex",  "drop"};
    // ASSERT and not EXPECT, because the loop indexes allMethods() by the size of names and would
    // run past the end of a shorter list.
    ASSERT_EQ(MongoCommand::allMethods().size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const Method method = MongoCommand::allMethods()[i];
        EXPECT_EQ(toString(method), names[i]);
        EXPECT_EQ(mongoMethodFromString(names[i]), method);
        // Checks both directions: a method absent from writes has to report false, as aggregate
        // and runCommand do.
        EXPECT_EQ(isWrite(method), writes.contains(names[i])) << names[i].toStdString();
    }
    // Raw names are case-sensitive, and the older spelling "count" is no raw name either. The
    // parser accepts it and turns it into countDocuments, but this lookup does not.
    EXPECT_FALSE(mongoMethodFromString(u"Find"));
    EXPECT_FALSE(mongoMethodFromString(u"count"));
}

TEST(MongoScriptSplit, CutsOnlyAtTopLevelSemicolons)
{
    struct Case {
        const char *script;
        QStringList commands;
    };
    // A semicolon cuts only outside quotes and at bracket depth zero. In the second case the one
    // inside ';' stays, the two at top level cut, the empty piece between them is dropped and the
    // blanks and newlines around the commands are trimmed, which leaves two commands.
    const Case cases[] = {
        {R"(db.a.find(); db.b.insertOne({x: ";"});)", {"db.a.find()", R"(db.b.insertOne({x: ";"}))"}},
        {"db.a.find({a: ';'}) ;; \n db.b.drop()\n", {"db.a.find({a: ';'})", "db.b.drop()"}},
        {R"(db.a.insertOne({s: 'it\'s; fine'}); db.b.find())", {R"(db.a.insertOne({s: 'it\'s; fine'}))", "db.b.find()"}},
        {"db.a.aggregate([{$match: {a: 1}}; {$limit: 1}]); x", {"db.a.aggregate([{$match: {a: 1}}; {$limit: 1}])", "x"}},
        // A stray closer does not push the depth below zero.
        {"db.a.find()); db.b.find()", {"db.a.find())", "db.b.find()"}},
        // An unterminated string swallows the rest.
        {"db.a.find({a: 'x}); db.b.find()", {"db.a.find({a: 'x}); db.b.find()"}},
        {"  ; ;\n", {}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MongoCommandParser::splitCommands(q(c.script)), c.commands) << c.script;
}

TEST(MongoArgumentSplit, PiecesAndUnquoting)
{
    // The empty piece between the two commas is dropped, not kept as an empty argument, so [2, 3]
    // moves up to second place.
    EXPECT_EQ(MongoCommandParser::splitArgs(u"{a: 1}, , [2, 3]"_qs), (QStringList{"{a: 1}", "[2, 3]"}));
    // Commas inside quotes or brackets do not split, and an escaped quote does not end its string.
    // The pieces keep their quotes and backslashes.
    EXPECT_EQ(MongoCommandParser::splitArgs(u" 'a,b' , \"c,\\\"d\" ,{x: [1,2]}"_qs),
              (QStringList{"'a,b'", "\"c,\\\"d\"", "{x: [1,2]}"}));
    EXPECT_EQ(MongoCommandParser::splitArgs(u"  "_qs), QStringList());

    // The text is trimmed first, then one pair of quotes goes, provided both ends carry the same
    // kind: 'abc" comes back whole.
    EXPECT_EQ(MongoCommandParser::unquote(u"  'abc' "_qs), u"abc"_qs);
    EXPECT_EQ(MongoCommandParser::unquote(u"\"order items\""_qs), u"order items"_qs);
    EXPECT_EQ(MongoCommandParser::unquote(u"'abc\""_qs), u"'abc\""_qs);
    // A lone quote is the first and the last character at once and must not count as a pair.
    EXPECT_EQ(MongoCommandParser::unquote(u"'"_qs), u"'"_qs);
    // QString treats null and empty as equal, so this does not settle which of the two comes back.
    EXPECT_EQ(MongoCommandParser::unquote(u"''"_qs), QString());
    EXPECT_EQ(MongoCommandParser::unquote(u" plain "_qs), u"plain"_qs);

    EXPECT_EQ(MongoCommandParser::unquoteName(u"\"a\\\"b\\\\c\\u00e9\\n\""_qs), u"a\"b\\c\u00e9\n"_qs);
    EXPECT_EQ(MongoCommandParser::unquoteName(u"'it\\'s'"_qs), u"it's"_qs);
    EXPECT_EQ(MongoCommandParser::unquoteName(u" plain\\name "_qs), u"plain\\name"_qs);
}

namespace {

// The expected side is a whole MongoCommand, so a case also speaks for the fields it leaves alone:
// they have to keep their defaults.
struct ParseCase {
    const char *command;
    MongoCommand expected;
};

// Without it GoogleTest prints the case's bytes, padding included.
void PrintTo(const ParseCase &c, std::ostream *out)
{
    *out << c.command;
}

// Leaves sort, skip, limit, projection and explain at their defaults. A case built with this alone
// therefore also claims that no cursor option was read, as for limit(abc), which is passed over
// without an error.
MongoCommand command(std::optional<QString> database, std::optional<QString> collection, Method method,
                     QStringList args = {})
{
    MongoCommand c;
    c.database = std::move(database);
    c.collection = std::move(collection);
    c.method = method;
    c.args = std::move(args);
    return c;
}

// Works on a copy, so it can be wrapped around command(). Mind the order of the two numbers: skip
// comes before limit, and swapping them still compiles.
MongoCommand withCursor(MongoCommand c, std::optional<QString> sort, std::optional<qint64> skip,
                        std::optional<qint64> limit, std::optional<QString> projection = {}, bool explain = false)
{
    c.sort = std::move(sort);
    c.skip = skip;
    c.limit = limit;
    c.projection = std::move(projection);
    c.explain = explain;
    return c;
}

} // namespace

class MongoCommandParse : public testing::TestWithParam<ParseCase> {};

// The parts are compared one by one, so that a failure names the part that differs. Arguments have
// to match to the character, including the blanks the parser leaves in place.
TEST_P(MongoCommandParse, Reads)
{
    const ParseCase &c = GetParam();
    // Declared outside the macro because the assertion wraps its statement in a block of its own,
    // and the comparisons below need the result.
    MongoCommand parsed;
    ASSERT_NO_THROW(parsed = MongoCommandParser::parse(q(c.command))) << c.command;
    EXPECT_EQ(parsed.database, c.expected.database) << c.command;
    EXPECT_EQ(parsed.collection, c.expected.collection) << c.command;
    // Compared by name so that a failure prints the method and not the bytes of an enum value.
    EXPECT_EQ(toString(parsed.method), toString(c.expected.method)) << c.command;
    EXPECT_EQ(parsed.args, c.expected.args) << c.command;
    EXPECT_EQ(parsed.sort, c.expected.sort) << c.command;
    EXPECT_EQ(parsed.projection, c.expected.projection) << c.command;
    EXPECT_EQ(parsed.skip, c.expected.skip) << c.command;
    EXPECT_EQ(parsed.limit, c.expected.limit) << c.command;
    EXPECT_EQ(parsed.explain, c.expected.explain) << c.command;
}

// The older names are mapped: insert becomes insertMany for an array and insertOne otherwise, even
// without an argument; count, remove and update become countDocuments, deleteMany and updateOne.
// Only the last name before the brackets is the method, so db.logs.archive.find() reads the
// collection "logs.archive". A later chained call wins: limit(5).limit(7) gives 7. A number too
// large for qint64 leaves its field unset, while skip(-2) is kept. A chained projection goes to
// its own field; the second argument of find stays in args. Chained count, pretty and toArray
// leave no trace.
INSTANTIATE_TEST_SUITE_P(
    Cases, MongoCommandParse,
    testing::Values(
        ParseCase{"db.users.find({age: {$gt: 30}, name: 'Ann'})",
                  command({}, "users", Method::find, {R"({"age": {"$gt": 30}, "name": "Ann"})"})},
        ParseCase{"db['order items'].find()", command({}, "order items", Method::find)},
        ParseCase{"db.getCollection(\"order items\").find()", command({}, "order items", Method::find)},
        ParseCase{"db.getSiblingDB('shop').getCollection('orders').countDocuments({})",
                  command("shop", "orders", Method::countDocuments, {"{}"})},
        ParseCase{R"(db.getSiblingDB("test").getCollection("users").find({}).sort({"age": -1}).skip(20).limit(10))",
                  withCursor(command("test", "users", Method::find, {"{}"}), R"({"age": -1})", 20, 10)},
        ParseCase{"db.logs.archive.find()", command({}, "logs.archive", Method::find)},
        ParseCase{"db.users.insert([{a: 1}, {a: 2}])",
                  command({}, "users", Method::insertMany, {R"([{"a": 1}, {"a": 2}])"})},
        ParseCase{"db.users.insert({a: 1})", command({}, "users", Method::insertOne, {R"({"a": 1})"})},
        ParseCase{"db.users.insert()", command({}, "users", Method::insertOne)},
        ParseCase{"db.users.count({})", command({}, "users", Method::countDocuments, {"{}"})},
        ParseCase{"db.users.remove({})", command({}, "users", Method::deleteMany, {"{}"})},
        ParseCase{"db.users.update({a: 1}, {$set: {b: 2}})",
                  command({}, "users", Method::updateOne, {R"({"a": 1})", R"({"$set": {"b": 2}})"})},
        ParseCase{"db.users.find({}).count()", command({}, "users", Method::find, {"{}"})},
        ParseCase{"db.users.find().limit(abc)", command({}, "users", Method::find)},
        ParseCase{"db.users.find().limit(5).limit(7).skip(+3)",
                  withCursor(command({}, "users", Method::find), {}, 3, 7)},
        ParseCase{"db.users.find().skip(-2).limit(99999999999999999999)",
                  withCursor(command({}, "users", Method::find), {}, -2, {})},
        ParseCase{"  db.x.find() ;; ", command({}, "x", Method::find)},
        ParseCase{"db.runCommand({ping: 1})", command({}, {}, Method::runCommand, {R"({"ping": 1})"})},
        ParseCase{"db.getSiblingDB('admin').runCommand({buildInfo: 1})",
                  command("admin", {}, Method::runCommand, {R"({"buildInfo": 1})"})},
        ParseCase{"db.c.find({}, {name: 1}).projection({b: 1}).sort({a: 1}).explain('executionStats').pretty()",
                  withCursor(command({}, "c", Method::find, {"{}", R"({"name": 1})"}), R"({"a": 1})", {}, {},
                             R"({"b": 1})", true)},
        ParseCase{"db.c.aggregate([{$match: {a: 1}}, {$group: {_id: '$a', n: {$sum: 1}}}]).toArray()",
                  command({}, "c", Method::aggregate,
                          {R"([{"$match": {"a": 1}}, {"$group": {"_id": "$a", "n": {"$sum": 1}}}])"})},
        ParseCase{"db.c . find ( { } ) . project ( {a: 0} )",
                  withCursor(command({}, "c", Method::find, {"{ }"}), {}, {}, {}, R"({"a": 0})")},
        ParseCase{"db.c.distinct('city', {a: 1})", command({}, "c", Method::distinct, {R"("city")", R"({"a": 1})"})},
        ParseCase{"db.c.find().pretty", command({}, "c", Method::find)},
        ParseCase{"db.$x-y_1.find()", command({}, "$x-y_1", Method::find)},
        ParseCase{R"(db.getSiblingDB("a\"b").getCollection('it\'s').find())", command("a\"b", "it's", Method::find)},
        ParseCase{"db.städte.find({name: 'Zürich'})", command({}, "städte", Method::find, {R"({"name": "Zürich"})"})}));

TEST(MongoCommandParseErrors, FailuresNameTheProblem)
{
    struct Case {
        const char *command;
        const char *message;
    };
    // Positions count from one. In db.users.find({a: 1) the closing parenthesis ends the brace,
    // since any closer matches any opener, so the bracket left open is the parenthesis at position
    // 14, not the brace at 15. A known method called directly on db, older names included, is
    // reported as a missing collection.
    const Case cases[] = {
        {"users.find()", "MongoDB commands look like db.<collection>.find({ … }) or db.runCommand({ … })"},
        {"db", "MongoDB commands look like db.<collection>.find({ … }) or db.runCommand({ … })"},
        {"db.", "Missing collection and method"},
        {"db.users", "Missing method call, for example .find({})"},
        {"db.getSiblingDB('x')", "Missing method call, for example .find({})"},
        {"db.users.runCommand({ping: 1})", "runCommand is called on db, not on a collection"},
        {"db.find()", "Missing collection name before .find()"},
        {"db.count()", "Missing collection name before .count()"},
        {"db.users.find({a: 1)", "Unbalanced brackets: missing closing bracket for the one at position 14"},
        {"db['users'.find()", "Unbalanced brackets: missing closing bracket for the one at position 3"},
        {"db.users.find({}).each()", "Unsupported chained call .each()"},
        {"db.users.find({}).sort({a: 1}).toArray().forEach(printjson).bogus", "Unsupported chained call .bogus()"},
        {"db.users.watch()", ".watch() is not supported yet; use updateOne / deleteOne / aggregate"},
        {"db.users.findOneAndUpdate({}, {})", ".findOneAndUpdate() is not supported yet; use updateOne / deleteOne / aggregate"},
        {"db.users.mapReduce()", ".mapReduce() is not supported yet; use updateOne / deleteOne / aggregate"},
        {"db.users.frobnicate()", "Unknown method .frobnicate()"},
        {"db.users.find()#", "Unexpected character '#' at position 16"},
        {"db.users:find()", "Unexpected character ':' at position 9"},
        // Positions count what the user sees: the flag is one character, not four code units.
        {"db.🇨🇭.find()", "Unexpected character '🇨🇭' at position 4"},
        {"db['users'](x)", "Unexpected character '(' at position 12"},
    };
    // A std::string compared with a char pointer compares contents, here UTF-8 bytes on both
    // sides, which the "…" in some messages depends on.
    for (const Case &c : cases)
        EXPECT_EQ(parseFailure(c.command), c.message) << c.command;
}

TEST(MongoCommandParseErrors, ErrorDescriptionIsTheMessage)
{
    // The same message has to be reachable as a QString and through what(), which returns a bare
    // pointer, so the error itself must keep the encoded text alive.
    const MongoCommandParser::ParseError error(u"Unknown method .x()"_qs);
    EXPECT_EQ(error.localizedDescription(), u"Unknown method .x()"_qs);
    EXPECT_STREQ(error.what(), "Unknown method .x()");
}

namespace {

// libbson's reader is what the driver hands every argument to.
bool readsAsExtendedJson(const QString &json)
{
    // Kept in a local because the call needs the pointer and the length of the same buffer. The
    // length is in UTF-8 bytes: "Zürich" has six QString units but seven bytes, and would be cut
    // short by the former.
    const QByteArray utf8 = json.toUtf8();
    bson_error_t error;
    // Returns a document the caller owns, or null when the text cannot be read.
    bson_t *document = bson_new_from_json(reinterpret_cast<const uint8_t *>(utf8.constData()), utf8.size(), &error);
    if (document)
        bson_destroy(document);
    return document != nullptr;
}

// The ASSERT inside leaves only this helper, not the calling test. A caller that parses the same
// text again meets the exception itself.
void expectRunnable(const QString &text, Method method)
{
    MongoCommand command;
    ASSERT_NO_THROW(command = MongoCommandParser::parse(text)) << text.toStdString();
    EXPECT_EQ(toString(command.method), toString(method)) << text.toStdString();
    // Each argument is read on its own, so this suits commands whose arguments are documents.
    for (const QString &arg : command.args)
        EXPECT_TRUE(readsAsExtendedJson(arg)) << text.toStdString() << "\n  argument: " << arg.toStdString();
    if (command.sort) {
        EXPECT_TRUE(readsAsExtendedJson(*command.sort)) << text.toStdString();
    }
}

} // namespace

// Paging and counting of a table tab reach the driver as text from the dialect, with
// the filter bar's documents inside.
TEST(MongoGeneratedCommands, PagingAndCountingTextsParse)
{
    const SQLDialect mongo(SQLDialect::mongo);
    // One table with a schema and one without. The second name holds both kinds of quotes, a
    // backslash, a semicolon and an unclosed bracket, which would upset the splitting and the
    // bracket count if it were written without escaping.
    const TableRef tables[] = {
        TableRef{QStringLiteral("shop"), QStringLiteral("order items"), false},
        TableRef{std::nullopt, QStringLiteral("weird \"name\" \\ 'q'; (x"), false},
    };
    // Numbers, words and constructors, plus text that merely resembles them. Unquoted, the last
    // value would close the find call and begin a second command.
    const char *values[] = {"42", "-1.5", "Ann", "it's \"quoted\" \\ ; )", "", "true", "null",
                            "ObjectId(\"64b7f0c2a1b2c3d4e5f60718\")", "ISODate(\"2024-01-02T03:04:05.678Z\")",
                            "{\"a\": 1}", "[1, 2]", "a, b, 3", "{broken", "ObjectId(\"x\")); db.x.drop("};
    // No filter and a blank one both have to end up as {}.
    QList<std::optional<QString>> filters{std::nullopt, QStringLiteral("  ")};
    // Fourteen values for each operator, and each resulting filter runs against both tables below.
    for (const FilterOp op : allFilterOps()) {
        for (const char *value : values) {
            // The field name contains a quote, so keys need escaping as well as values. The fixed
            // condition on age gives the group a second member to be joined by and_.
            const FilterGroup group{QUuid::createUuid(), Conjunction::and_,
                                    {Filter{QUuid::createUuid(), QStringLiteral("na\"me"), op, QString::fromUtf8(value), true},
                                     Filter{QUuid::createUuid(), QStringLiteral("age"), FilterOp::gte, QStringLiteral("30"), true}}};
            filters.append(FilterSQL::mongoFilter({group}, Conjunction::or_, QString()));
        }
    }
    // A filter typed as raw text in shell spelling, with bare keys and a regular expression, takes
    // the place of the groups.
    filters.append(FilterSQL::mongoFilter({}, Conjunction::and_, QStringLiteral("{age: {$gt: 30}, name: /^A/i}")));

    for (const TableRef &table : tables) {
        for (const auto &filter : filters) {
            // The last two numbers are page size and offset: 50 has to come back as limit and 100
            // as skip. The flag of a SortTerm means ascending, so false becomes -1 and true
            // becomes 1.
            const QString page = mongo.pageSQL(table, {}, {}, filter,
                                               {SortTerm{QStringLiteral("age"), false}, SortTerm{QStringLiteral("na\"me"), true}},
                                               50, 100);
            expectRunnable(page, Method::find);
            const MongoCommand paged = MongoCommandParser::parse(page);
            // A table without a schema is addressed in the database "test".
            EXPECT_EQ(paged.database, table.schema.value_or(QStringLiteral("test"))) << page.toStdString();
            EXPECT_EQ(paged.collection, table.name);
            EXPECT_EQ(paged.sort, QStringLiteral(R"({"age": -1, "na\"me": 1})"));
            EXPECT_EQ(paged.skip, 100);
            EXPECT_EQ(paged.limit, 50);
            // The parser rewrites arguments to Extended JSON, so the filter takes the same route
            // before the comparison; the raw {age: {$gt: 30}} would never equal its quoted form.
            const QString expectedFilter = filter && !filter->trimmed().isEmpty()
                ? MongoCommandParser::normalizeJSON(filter->trimmed()) : QStringLiteral("{}");
            // Comparing the whole list also shows that no second argument slipped in.
            EXPECT_EQ(paged.args, QStringList{expectedFilter});

            const QString count = mongo.countSQL(table, filter);
            expectRunnable(count, Method::countDocuments);
            const MongoCommand counted = MongoCommandParser::parse(count);
            EXPECT_EQ(counted.collection, table.name) << count.toStdString();
            // The count has to carry the same filter as the page, or the total would not fit the
            // rows shown.
            EXPECT_EQ(counted.args, QStringList{expectedFilter});
        }
    }
}

// The row editor writes one command per staged change, addressing rows by the _id
// display value the driver produced.
TEST(MongoGeneratedCommands, RowEditTextsParse)
{
    const TableRef table{QStringLiteral("db1"), QStringLiteral("people"), false};
    // The column "unknown" edited below has no entry here, which covers a field whose type is not
    // known.
    const QHash<QString, QString> types{
        {QStringLiteral("_id"), QStringLiteral("objectId")}, {QStringLiteral("name"), QStringLiteral("string")},
        {QStringLiteral("n"), QStringLiteral("long")},       {QStringLiteral("when"), QStringLiteral("date")},
        {QStringLiteral("tags"), QStringLiteral("array")},   {QStringLiteral("sub"), QStringLiteral("object")},
        {QStringLiteral("ok"), QStringLiteral("bool")},
    };
    // These are display texts, so a string _id carries its own quotes: "abc" is a string, 42 a
    // number.
    const char *ids[] = {"ObjectId(\"64b7f0c2a1b2c3d4e5f60718\")", "\"abc\"", "\"a\\\"b\"", "42",
                         "ISODate(\"2024-01-02T03:04:05.678Z\")", "{ \"a\" : 1 }"};
    PendingChanges changes;
    for (const char *id : ids) {
        const RowKey key{{QString::fromUtf8(id)}};
        // Same value as key, so one row is staged for deletion and for editing at once. Both are
        // expected to yield a command.
        changes.deletes.insert(RowKey{{QString::fromUtf8(id) + QString()}});
        // The seven changes from here on share one key and have to end up in a single updateOne.
        // This value holds quotes, a semicolon and closing brackets that must stay inside the
        // string.
        changes.set(key, QStringLiteral("name"), QStringLiteral("O'Brien \"Bob\" ; })"));
        // The largest qint64, which would lose digits on a detour through double.
        changes.set(key, QStringLiteral("n"), QStringLiteral("9223372036854775807"));
        changes.set(key, QStringLiteral("when"), QStringLiteral("ISODate(\"2024-01-02T03:04:05.678Z\")"));
        changes.set(key, QStringLiteral("tags"), QStringLiteral("[ \"x\", \"y\" ]"));
        changes.set(key, QStringLiteral("sub"), QStringLiteral("{ \"a\" : { \"$oid\" : \"64b7f0c2a1b2c3d4e5f60718\" } }"));
        // An empty optional stands for null, not for an empty string.
        changes.set(key, QStringLiteral("ok"), std::nullopt);
        changes.set(key, QStringLiteral("unknown"), QStringLiteral("plain text"));
    }
    // A row whose _id is null is still deleted by a command of its own.
    changes.deletes.insert(RowKey{{std::nullopt}});
    InsertRow row;
    row.values.insert(QStringLiteral("name"), QStringLiteral("x"));
    row.values.insert(QStringLiteral("n"), QStringLiteral("-1.5e3"));
    row.values.insert(QStringLiteral("ok"), QStringLiteral("true"));
    changes.inserts.append(row);

    const QStringList commands = changes.mongoCommands(table, SQLDialect::mongo, MongoTypes{types, {}});
    // Six ids give six deletes and six updates; the null key and the inserted row add one each, 14
    // in all.
    ASSERT_EQ(commands.size(), qsizetype(std::size(ids)) * 2 + 2);
    qsizetype deletes = 0, updates = 0, inserts = 0;
    for (const QString &text : commands) {
        const MongoCommand command = MongoCommandParser::parse(text);
        // The method passed in is the one just read, so the call is here for the arguments; the
        // kinds are counted below.
        expectRunnable(text, command.method);
        EXPECT_EQ(command.database, u"db1"_qs);
        EXPECT_EQ(command.collection, u"people"_qs);
        // A comparison adds as 0 or 1.
        deletes += command.method == Method::deleteOne;
        updates += command.method == Method::updateOne;
        inserts += command.method == Method::insertOne;
        if (command.method == Method::updateOne) {
            // The filter that finds the row, then the document with its changes.
            EXPECT_EQ(command.args.size(), 2) << text.toStdString();
        }
    }
    EXPECT_EQ(deletes, qsizetype(std::size(ids)) + 1);
    EXPECT_EQ(updates, qsizetype(std::size(ids)));
    EXPECT_EQ(inserts, 1);
}
