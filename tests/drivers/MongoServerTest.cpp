// The MongoDB driver against the shared MongoDB-wire test server. Every test works in a
// database of its own and drops it at the end.

#include "drivers/mongo/MongoConnection.h"
#include "model/ConnectionString.h"
#include "support/RunTask.h"
#include "support/TestServices.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace marlox;
using marlox::test::runTask;

namespace {

// Drives a MongoConnection with small shell-style scripts and checks the results and catalog
// records that come back. SetUp turns the configured address into a config, puts a fresh database
// name in it and opens the connection; tests then send scripts through run, runOne or errorOf and
// read single values with cell. The config and the connection are the state shared by those steps.
// MongoReadOnly adds a second connection to the same database that may not write, while the
// writable one seeds the data and inspects it afterwards. The writable connection must stay open
// until TearDown, or be reset by the test that closed it.
class MongoServer : public testing::Test {
protected:
    // gtest calls TearDown even when this method stops early, so each early exit leaves
    // `connection` null and TearDown has to cope with that.
    void SetUp() override
    {
        const auto uri = test::mongoUri();
        MARLOX_REQUIRE_SERVICE(uri, "MARLOX_TEST_MONGO");
        const auto parsed = ConnectionString::parse(*uri);
        ASSERT_TRUE(parsed);
        config = parsed->config;
        // Id128 prints the UUID as 32 hex digits without braces or dashes. The first 16 are kept,
        // which makes a 23-character name. MongoDB creates a database on its first write, so no
        // create command is needed.
        config.database = u"marlox_"_qs + QUuid::createUuid().toString(QUuid::Id128).left(16);
        connection = runTask(MongoConnection::open(config, std::nullopt, std::nullopt));
    }

    void TearDown() override
    {
        // Null when SetUp stopped early, or when a test closed the connection itself and reset the
        // pointer.
        if (!connection)
            return;
        // Has to run before close, because the drop travels over the same connection. It goes
        // through run rather than runOne, so a failed drop is not reported as a test failure.
        run(u"db.runCommand({dropDatabase: 1})"_qs);
        connection->close();
    }

    // A failing command comes back as a result with `error` set, not as an exception, so callers
    // must look at that field. Leaving out the row limit reads all rows.
    QList<QueryResult> run(const QString &script, std::optional<qint64> rowLimit = std::nullopt)
    {
        return runTask(connection->execute(script, rowLimit));
    }

    // The one result of a one-command script, which must have succeeded.
    QueryResult runOne(const QString &script, std::optional<qint64> rowLimit = std::nullopt)
    {
        const QList<QueryResult> results = run(script, rowLimit);
        // ADD_FAILURE marks the test failed but does not end it, so the caller goes on with an
        // empty result. Checks that index into rows should therefore assert the size first.
        if (results.size() != 1) {
            ADD_FAILURE() << script.toStdString() << " gave " << results.size() << " results";
            return {};
        }
        if (results.first().error)
            ADD_FAILURE() << script.toStdString() << ": " << results.first().error->message.toStdString();
        return results.first();
    }

    // Looks at the last result only, which is enough because a script stops at its first failing
    // command. A script that succeeds or yields no result gives an empty string, so a comparison
    // with an expected message then fails.
    QString errorOf(const QString &script)
    {
        const QList<QueryResult> results = run(script);
        if (results.isEmpty() || !results.last().error)
            return QString();
        return results.last().error->message;
    }

    // Inserts n = 0 to count - 1, so 150 documents end at n = 149. The single arg call fills both
    // %1 markers.
    void insertNumbered(const char *collection, int count)
    {
        QStringList documents;
        for (int i = 0; i < count; ++i)
            documents.append(QStringLiteral("{n: %1, name: 'doc%1'}").arg(i));
        runOne(u"db."_qs + QLatin1String(collection) + u".insertMany(["_qs + documents.join(u", "_qs) + u"])"_qs);
    }

    // Finds the column by name, since its position depends on the fields and projection of the
    // query. A missing value reads as NULL and an unknown column as "(no column)", which lets a
    // failed comparison show which of the two happened.
    static QString cell(const QueryResult &result, qsizetype row, const char *column)
    {
        for (const ColumnMeta &meta : result.columns) {
            if (meta.name == QLatin1String(column))
                return result.rows.value(row, meta.index).value_or(u"NULL"_qs);
        }
        return u"(no column)"_qs;
    }

    // Keeps the generated database name, which tests need for getSiblingDB scripts and for
    // TableRef values.
    ConnectionConfig config;
    std::shared_ptr<MongoConnection> connection;
};

} // namespace

TEST_F(MongoServer, ServerInfoNamesMongoDBAndItsVersion)
{
    EXPECT_TRUE(connection->serverInfo().startsWith(u"MongoDB "));
    // "MongoDB " is 8 characters long, so a longer string proves that something follows the prefix
    // without pinning a server version.
    EXPECT_GT(connection->serverInfo().size(), 8);
    EXPECT_EQ(connection->kind(), DatabaseKind::mongo);
    EXPECT_EQ(connection->dialect(), SQLDialect(SQLDialect::mongo));
    EXPECT_EQ(connection->defaultDatabase(), config.database);
}

TEST_F(MongoServer, RowLimitStopsTheReadAndMarksItTruncated)
{
    insertNumbered("c", 150);
    const QueryResult limited = runOne(u"db.c.find()"_qs, 100);
    EXPECT_EQ(limited.rows.size(), 100);
    EXPECT_TRUE(limited.truncated);

    // The limit equals the number of documents. All 150 rows arrive and nothing is left, so
    // reaching the limit alone must not set `truncated`.
    const QueryResult exact = runOne(u"db.c.find()"_qs, 150);
    EXPECT_EQ(exact.rows.size(), 150);
    EXPECT_FALSE(exact.truncated);
    EXPECT_EQ(runOne(u"db.c.find()"_qs).rows.size(), 150);

    // The server stops at the command's own limit; nothing more existed for the read.
    const QueryResult twenty = runOne(u"db.c.find().limit(20)"_qs, 100);
    EXPECT_EQ(twenty.rows.size(), 20);
    EXPECT_FALSE(twenty.truncated);

    // Paging as the table tab writes it.
    const QueryResult page = runOne(
        u"db.getSiblingDB(\""_qs + config.database + u"\").getCollection(\"c\").find({}).sort({\"n\": -1}).skip(10).limit(5)"_qs);
    // Sorted downwards, n runs from 149 to 0. Skipping 10 leaves 139 at the front, and five rows
    // end at 135.
    ASSERT_EQ(page.rows.size(), 5);
    EXPECT_EQ(cell(page, 0, "n"), u"139"_qs);
    EXPECT_EQ(cell(page, 4, "n"), u"135"_qs);
    EXPECT_EQ(page.columns.first().name, u"_id"_qs);
    EXPECT_EQ(page.columns.first().typeName, u"objectId"_qs);
    // The id is shown in shell syntax, so the text of a cell can be pasted into a later filter as
    // it stands.
    EXPECT_TRUE(cell(page, 0, "_id").startsWith(u"ObjectId(\""));

    const QueryResult count = runOne(u"db.getSiblingDB(\""_qs + config.database
                                     + u"\").getCollection(\"c\").countDocuments({\"n\": {\"$gte\": 100}})"_qs);
    ASSERT_EQ(count.columns.size(), 1);
    EXPECT_EQ(count.columns.first().name, u"count"_qs);
    EXPECT_EQ(count.columns.first().typeName, u"long"_qs);
    // Of n = 0 to 149, the values 100 to 149 match, which makes 50.
    EXPECT_EQ(cell(count, 0, "count"), u"50"_qs);
}

TEST_F(MongoServer, ScriptStopsAtTheFirstBadCommand)
{
    const QList<QueryResult> results = run(u"db.s.insertOne({a: 1}); db.s.frobnicate({a: 1}); db.s.insertOne({a: 2})"_qs);
    // One result for the insert and one for the unknown method. The command after the failure
    // leaves no result of its own.
    ASSERT_EQ(results.size(), 2);
    EXPECT_FALSE(results[0].error);
    EXPECT_EQ(results[0].affectedRows, 1);
    ASSERT_TRUE(results[1].error);
    EXPECT_EQ(results[1].error->message.toStdString(), "Unknown method .frobnicate()");
    EXPECT_EQ(results[1].statement.toStdString(), "db.s.frobnicate({a: 1})");
    EXPECT_TRUE(results[1].columns.isEmpty());
    // A mistake in the script must not look like a broken connection.
    EXPECT_FALSE(results[1].error->connectionLost);
    EXPECT_EQ(cell(runOne(u"db.s.countDocuments()"_qs), 0, "count"), u"1"_qs); // the third never ran

    // Blank text and bare semicolons hold no command, so the list is empty instead of holding an
    // error.
    EXPECT_TRUE(run(u"  ;; "_qs).isEmpty());
    // The first 14 characters are exactly "Invalid JSON: ". What follows is left unchecked, so the
    // test does not depend on the wording of the detail.
    EXPECT_EQ(errorOf(u"db.s.find({a: ObjectId('zz')})"_qs).left(14), u"Invalid JSON: "_qs);
    EXPECT_EQ(errorOf(u"show dbs"_qs), u"MongoDB commands look like db.<collection>.find({ … }) or db.runCommand({ … })"_qs);
}

TEST_F(MongoServer, WritesReportTheRowsTheyTouched)
{
    EXPECT_EQ(runOne(u"db.w.insertMany([{a: 1}, {a: 2}])"_qs).affectedRows, 2);
    EXPECT_EQ(errorOf(u"db.w.insertMany({a: 1})"_qs), u"insertMany expects an array of documents"_qs);
    // One element that is not a document rejects the whole array. Had {a: 1} been stored anyway,
    // the updateMany below would touch three documents, not two.
    EXPECT_EQ(errorOf(u"db.w.insertMany([{a: 1}, 5])"_qs), u"insertMany expects an array of documents"_qs);

    const QString id = u"ObjectId('64b7f0c2a1b2c3d4e5f60718')"_qs;
    // No document has this id yet, so the upsert inserts one, and that insert counts as one
    // affected row.
    EXPECT_EQ(runOne(u"db.w.updateOne({_id: "_qs + id + u"}, {$set: {a: 7}}, {upsert: true})"_qs).affectedRows, 1);
    EXPECT_EQ(runOne(u"db.w.updateOne({_id: "_qs + id + u"}, {$set: {a: 8}})"_qs).affectedRows, 1);
    // Matches a = 1 and a = 2. The upserted document holds a = 8 by now and is left out.
    EXPECT_EQ(runOne(u"db.w.updateMany({a: {$lt: 3}}, {$set: {b: true}})"_qs).affectedRows, 2);
    EXPECT_EQ(runOne(u"db.w.replaceOne({a: 8}, {a: 9})"_qs).affectedRows, 1);
    EXPECT_EQ(runOne(u"db.w.deleteOne({a: 1})"_qs).affectedRows, 1);
    // After a = 1 is deleted, a = 2 and the replaced document with a = 9 remain, hence 2.
    EXPECT_EQ(runOne(u"db.w.deleteMany({})"_qs).affectedRows, 2);
    EXPECT_EQ(runOne(u"db.w.insertOne({a: 1})"_qs).affectedRows, 1);
    // Dropping a collection reports no row count at all, which differs from a count of zero.
    EXPECT_FALSE(runOne(u"db.w.drop()"_qs).affectedRows);
    EXPECT_EQ(cell(runOne(u"db.w.countDocuments({})"_qs), 0, "count"), u"0"_qs);
}

// Fifty documents; the 43rd holds text where the others hold a number.
QString fiftyWithTextAtThe43rd()
{
    QStringList documents;
    // k doubles as the position, and n equals k except in document 43. An $inc on n therefore
    // works up to 42 and fails on the text.
    for (int k = 1; k <= 50; ++k)
        documents.append(k == 43 ? QStringLiteral("{k: 43, n: 'text'}") : QStringLiteral("{k: %1, n: %1}").arg(k));
    return u"["_qs + documents.join(u", "_qs) + u"]"_qs;
}

// A write over many documents that fails part-way changed some of them, which stay
// changed: the error says how many, from the server's own counts.
TEST_F(MongoServer, AManyWriteThatFailsPartWaySaysWhatItChangedBeforeTheFailure)
{
    runOne(u"db.m.insertMany("_qs + fiftyWithTextAtThe43rd() + u")"_qs);
    const QList<QueryResult> updated = run(u"db.m.updateMany({}, {$inc: {n: 1}})"_qs);
    ASSERT_EQ(updated.size(), 1);
    ASSERT_TRUE(updated[0].error);
    EXPECT_FALSE(updated[0].error->message.isEmpty());
    EXPECT_EQ(updated[0].error->detail, u"42 documents were modified before the failure; they stay modified."_qs);
    const QueryResult after = runOne(u"db.m.find({}).sort({k: 1})"_qs);
    ASSERT_EQ(after.rows.size(), 50);
    int incremented = 0;
    // A document counts when n is k + 1. Document 43 does not, as its text converts to 0, and
    // documents 44 to 50 still have n equal to k.
    for (qsizetype row = 0; row < after.rows.size(); ++row)
        incremented += cell(after, row, "n").toDouble() == cell(after, row, "k").toDouble() + 1 ? 1 : 0;
    EXPECT_EQ(incremented, 42) << "what the detail says is what the collection holds";

    const QString id = u"ObjectId('64b7f0c2a1b2c3d4e5f60719')"_qs;
    // Occupies the id that document 43 of the next insertMany reuses, so that insert breaks on a
    // duplicate key after 42 documents.
    runOne(u"db.i.insertOne({_id: "_qs + id + u"})"_qs);
    QStringList documents;
    for (int k = 1; k <= 50; ++k)
        documents.append(k == 43 ? u"{_id: "_qs + id + u"}"_qs : QStringLiteral("{k: %1}").arg(k));
    const QList<QueryResult> inserted = run(u"db.i.insertMany(["_qs + documents.join(u", "_qs) + u"])"_qs);
    ASSERT_EQ(inserted.size(), 1);
    ASSERT_TRUE(inserted[0].error);
    EXPECT_EQ(inserted[0].error->detail, u"42 documents were inserted before the failure; they stay inserted."_qs);
    // The 42 documents inserted before the failure plus the one that was there already.
    EXPECT_EQ(cell(runOne(u"db.i.countDocuments({})"_qs), 0, "count"), u"43"_qs);

    // The filter starts at the text document, so the very first change fails and the detail uses
    // its wording for none.
    const QList<QueryResult> noneFirst = run(u"db.m.updateMany({k: {$gte: 43}}, {$inc: {n: 1}})"_qs);
    // value(0) returns a default result when the list is empty, so the assertion fails cleanly and
    // guards the plain index on the next line.
    ASSERT_TRUE(noneFirst.value(0).error);
    EXPECT_EQ(noneFirst[0].error->detail, u"No document was modified before the failure."_qs);
}

TEST_F(MongoServer, RowEditsRoundTripThroughDisplayValues)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; a detour through one would show
    // ...992. The date carries milliseconds so that losing them would be noticed too.
    runOne(u"db.e.insertOne({name: 'Ann', when: ISODate('2024-01-02T03:04:05.678Z'), "
           "big: NumberLong('9007199254740993'), sub: {a: 'x/y'}})"_qs);
    const QueryResult before = runOne(u"db.e.find()"_qs);
    ASSERT_EQ(before.rows.size(), 1);
    EXPECT_EQ(cell(before, 0, "when"), u"ISODate(\"2024-01-02T03:04:05.678Z\")"_qs);
    EXPECT_EQ(cell(before, 0, "big"), u"9007199254740993"_qs);
    EXPECT_EQ(cell(before, 0, "sub"), u"{ \"a\" : \"x/y\" }"_qs);
    const QString id = cell(before, 0, "_id");

    const QString collection = u"db.getSiblingDB(\""_qs + config.database + u"\").getCollection(\"e\")"_qs;
    // The id and date go into the script exactly as the cells displayed them. This works only
    // while display text is also valid script syntax, so a change to the display format has to
    // keep that.
    EXPECT_EQ(runOne(collection + u".updateOne({\"_id\": "_qs + id + u"}, {\"$set\": {\"name\": \"Bo\", \"when\": "_qs
                     + cell(before, 0, "when") + u"}})"_qs)
                  .affectedRows,
              1);
    const QueryResult after = runOne(collection + u".find({\"_id\": "_qs + id + u"})"_qs);
    ASSERT_EQ(after.rows.size(), 1);
    EXPECT_EQ(cell(after, 0, "name"), u"Bo"_qs);
    // The date was written back from its own display text, so equal cells mean that no precision
    // or type was lost on the way.
    EXPECT_EQ(cell(after, 0, "when"), cell(before, 0, "when"));
    EXPECT_EQ(runOne(collection + u".deleteOne({\"_id\": "_qs + id + u"})"_qs).affectedRows, 1);
}

TEST_F(MongoServer, FindOptionsAggregationAndDistinct)
{
    runOne(u"db.f.insertMany([{city: 'Oslo', n: 1}, {city: 'Rome', n: 2}, {city: 'Oslo', n: 3}])"_qs);
    const QueryResult projected = runOne(u"db.f.find({}, {city: 1, _id: 0}).sort({n: 1})"_qs);
    ASSERT_EQ(projected.columns.size(), 1);
    EXPECT_EQ(projected.columns.first().name, u"city"_qs);
    EXPECT_EQ(cell(projected, 2, "city"), u"Oslo"_qs);
    // An empty projection hides nothing: _id, city and n all come back.
    EXPECT_EQ(runOne(u"db.f.find({}, {}).sort({n: 1})"_qs).columns.size(), 3);
    // A later projection call replaces the second argument of find. If the first one still
    // applied, n would not be the first column.
    EXPECT_EQ(runOne(u"db.f.find({}, {city: 1}).projection({n: 1, _id: 0})"_qs).columns.first().name, u"n"_qs);

    EXPECT_EQ(runOne(u"db.f.findOne({})"_qs).rows.size(), 1);
    // findOne acts as a find with a limit of 1, which a later limit call overrides, so all three
    // documents arrive.
    EXPECT_EQ(runOne(u"db.f.findOne({}).limit(3)"_qs).rows.size(), 3);

    const QueryResult grouped = runOne(u"db.f.aggregate([{$match: {city: 'Oslo'}}, {$sort: {n: -1}}])"_qs);
    ASSERT_EQ(grouped.rows.size(), 2);
    // Only the Oslo documents with n = 1 and n = 3 pass the match, and the descending sort puts 3
    // first.
    EXPECT_EQ(cell(grouped, 0, "n"), u"3"_qs);

    const QueryResult cities = runOne(u"db.f.distinct('city')"_qs);
    ASSERT_EQ(cities.columns.size(), 1);
    EXPECT_EQ(cities.columns.first().name, u"city"_qs);
    EXPECT_EQ(cities.columns.first().typeName, u"string"_qs);
    QStringList names;
    for (qsizetype i = 0; i < cities.rows.size(); ++i)
        names.append(cell(cities, i, "city"));
    // Sorted here so that the test does not rely on the order in which the server returns distinct
    // values.
    names.sort();
    EXPECT_EQ(names, (QStringList{u"Oslo"_qs, u"Rome"_qs}));
    // Without a field name the call still succeeds and gives three rows, as many as there are
    // documents.
    EXPECT_EQ(runOne(u"db.f.distinct()"_qs).rows.size(), 3);
}

TEST_F(MongoServer, IndexesAreCreatedListedAndDropped)
{
    runOne(u"db.ix.insertOne({email: 'a@b', a: 1, b: 2})"_qs);
    EXPECT_EQ(errorOf(u"db.ix.createIndex({})"_qs), u"createIndex expects a key document, e.g. {email: 1}"_qs);
    runOne(u"db.ix.createIndex({email: 1}, {unique: true})"_qs);
    runOne(u"db.ix.createIndex({b: 1, a: -1})"_qs);

    const QList<IndexInfo> indexes = runTask(connection->indexes(TableRef{config.database, u"ix"_qs, false}));
    // Two were created above; the third is the _id_ index that MongoDB adds to a collection by
    // itself.
    ASSERT_EQ(indexes.size(), 3);
    QHash<QString, IndexInfo> byName;
    for (const IndexInfo &index : indexes)
        byName.insert(index.name, index);
    ASSERT_TRUE(byName.contains(u"_id_"_qs));
    EXPECT_TRUE(byName[u"_id_"_qs].primary);
    ASSERT_TRUE(byName.contains(u"email_1"_qs));
    EXPECT_TRUE(byName[u"email_1"_qs].unique);
    EXPECT_FALSE(byName[u"email_1"_qs].primary);
    ASSERT_TRUE(byName.contains(u"b_1_a_-1"_qs));
    // The generated name keeps the key order, b before a, while the column list is expected as a,
    // b. Read the key order from the name, not from `columns`.
    EXPECT_EQ(byName[u"b_1_a_-1"_qs].columns, (QStringList{u"a"_qs, u"b"_qs}));
    EXPECT_FALSE(byName[u"b_1_a_-1"_qs].unique);

    const QString ddl = runTask(connection->tableDDL(TableRef{config.database, u"ix"_qs, false}));
    EXPECT_TRUE(ddl.startsWith(u"// collection info\n{"));
    const qsizetype indexPart = ddl.indexOf(u"\n\n// indexes"_qs);
    ASSERT_GT(indexPart, 0);
    // Two line breaks belong to the "\n\n// indexes" heading, and each of the three indexes adds
    // one, so an index takes exactly one line.
    EXPECT_EQ(ddl.mid(indexPart).count(u'\n'), 2 + 3);

    runOne(u"db.ix.dropIndex('email_1')"_qs);
    EXPECT_EQ(runOne(u"db.ix.getIndexes()"_qs).rows.size(), 2);
    // Without a name, dropIndex removes what can be removed; the _id_ index stays.
    runOne(u"db.ix.dropIndex()"_qs);
    const QueryResult remaining = runOne(u"db.ix.getIndexes()"_qs);
    ASSERT_EQ(remaining.rows.size(), 1);
    EXPECT_EQ(cell(remaining, 0, "name"), u"_id_"_qs);
}

TEST_F(MongoServer, CatalogListsDatabasesCollectionsAndFields)
{
    runOne(u"db.people.insertMany([{name: 'a', email: 'x'}, {name: 'b'}])"_qs);
    // An empty document is enough to make the collection exist, because the server creates it on
    // the first insert.
    runOne(u"db.zoo.insertOne({})"_qs);
    const QList<SchemaInfo> schemas = runTask(connection->schemaTree());
    ASSERT_FALSE(schemas.isEmpty());
    // The connection's own database comes first, whatever else the shared server holds, and the
    // checks below rely on that.
    EXPECT_EQ(schemas.first().name, config.database);
    for (const SchemaInfo &schema : schemas) {
        EXPECT_NE(schema.name, u"admin"_qs);
        EXPECT_NE(schema.name, u"local"_qs);
        EXPECT_NE(schema.name, u"config"_qs);
    }
    ASSERT_EQ(schemas.first().tables.size(), 2);
    EXPECT_EQ(schemas.first().tables[0].ref, (TableRef{config.database, u"people"_qs, false}));
    EXPECT_EQ(schemas.first().tables[0].estimatedRows, 2);
    EXPECT_EQ(schemas.first().tables[1].ref.name, u"zoo"_qs);

    const QList<ColumnInfo> columns = runTask(connection->columns(TableRef{config.database, u"people"_qs, false}));
    // The columns are gathered from the documents: email occurs in only one of the two, yet it is
    // listed, and it is nullable.
    ASSERT_EQ(columns.size(), 3);
    EXPECT_EQ(columns[0].name, u"_id"_qs);
    EXPECT_FALSE(columns[0].nullable);
    EXPECT_EQ(columns[0].pkPosition, 1);
    EXPECT_EQ(columns[0].type, u"objectId"_qs);
    EXPECT_EQ(columns[1].name, u"name"_qs);
    EXPECT_EQ(columns[2].name, u"email"_qs);
    EXPECT_TRUE(columns[2].nullable);
    // `pkPosition` is empty for fields outside the key, while _id has position 1.
    EXPECT_FALSE(columns[2].pkPosition);
    EXPECT_EQ(columns[2].ordinal, 3);
    // An unknown collection gives an empty list, not an exception.
    EXPECT_TRUE(runTask(connection->columns(TableRef{config.database, u"missing"_qs, false})).isEmpty());

    const RowIdentifier identifier = runTask(connection->rowIdentifier(TableRef{config.database, u"people"_qs, false}));
    EXPECT_EQ(identifier, RowIdentifier::primaryKeyColumns({u"_id"_qs}));
}

TEST_F(MongoServer, CallsAfterCloseFailAsLostConnection)
{
    connection->close();
    // The execute overload that takes a row limit reports the closed connection inside a result,
    // whereas schemaTree and the overload without a limit throw.
    const QList<QueryResult> results = run(u"db.c.find()"_qs);
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(results.first().error);
    EXPECT_EQ(results.first().error->message, u"Connection lost"_qs);
    try {
        runTask(connection->schemaTree());
        FAIL() << "schemaTree after close";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message, u"Connection lost"_qs);
    }
    // The session treats a failure starting with these words as a lost connection.
    EXPECT_THROW(runTask(connection->execute(u"db.c.find()"_qs)), DatabaseError);
    // Makes TearDown skip its drop on the closed connection. Nothing was written in this test, so
    // no database is left behind.
    connection.reset();
}

// Pairs a writable and a read-only connection to one database, so a refused write can be checked
// from the side that is able to see and change the data.
class MongoReadOnly : public MongoServer {
protected:
    void SetUp() override
    {
        MongoServer::SetUp();
        // A fatal assertion in the base SetUp returns only from that method, so this one has to
        // check for itself whether there is a connection.
        if (!connection)
            return;
        // Seeds two documents over the writable connection; the tests later expect exactly these
        // two.
        runOne(u"db.r.insertMany([{a: 1}, {a: 2}])"_qs);
        ConnectionConfig readOnlyConfig = config;
        readOnlyConfig.readOnly = true;
        readOnlyConnection = runTask(MongoConnection::open(readOnlyConfig, std::nullopt, std::nullopt));
    }
    void TearDown() override
    {
        // May be null when SetUp stopped early. The base class then drops the database over the
        // writable connection.
        if (readOnlyConnection)
            readOnlyConnection->close();
        MongoServer::TearDown();
    }

    QList<QueryResult> runReadOnly(const QString &script)
    {
        return runTask(readOnlyConnection->execute(script, std::nullopt));
    }

    std::shared_ptr<MongoConnection> readOnlyConnection;
};

TEST_F(MongoReadOnly, RefusesEveryWayToWrite)
{
    // Besides the plain write methods, the list covers writes wrapped in runCommand and
    // aggregations that store their output through $out or $merge, both as a later stage and as
    // the only one.
    const char *writes[] = {
        "db.r.deleteMany({})",
        "db.r.insertOne({a: 3})",
        "db.r.updateOne({a: 1}, {$set: {a: 5}})",
        "db.r.drop()",
        "db.r.createIndex({a: 1})",
        "db.runCommand({drop: 'r'})",
        "db.runCommand({delete: 'r', deletes: [{q: {}, limit: 0}]})",
        "db.r.aggregate([{$match: {}}, {$out: 'copy'}])",
        "db.r.aggregate([{$merge: {into: 'copy'}}])",
        "db.runCommand({aggregate: 'r', pipeline: [{$out: 'copy'}], cursor: {}})",
    };
    for (const char *write : writes) {
        // Each write runs as a script of its own, because a script stops at its first error and
        // the remaining entries would go untested.
        const QList<QueryResult> results = runReadOnly(QString::fromUtf8(write));
        ASSERT_EQ(results.size(), 1) << write;
        ASSERT_TRUE(results.first().error) << write;
        EXPECT_EQ(results.first().error->message, u"This connection is read-only"_qs) << write;
    }
    // Asks the writable connection, so the check rests on the stored data and not on what the
    // read-only side reports.
    EXPECT_EQ(cell(runOne(u"db.r.countDocuments({})"_qs), 0, "count"), u"2"_qs);
    const QList<SchemaInfo> schemas = runTask(connection->schemaTree());
    for (const TableInfo &table : schemas.first().tables)
        EXPECT_NE(table.ref.name, u"copy"_qs);

    const QList<QueryResult> reads = runReadOnly(
        u"db.runCommand({ping: 1}); db.r.find(); db.r.aggregate([{$match: {a: 1}}]); db.r.countDocuments({})"_qs);
    // Reads must still pass, including runCommand and aggregate, so a refusal cannot go by the
    // method name alone.
    ASSERT_EQ(reads.size(), 4);
    for (const QueryResult &read : reads)
        EXPECT_FALSE(read.error) << read.statement.toStdString() << ": " << read.error->message.toStdString();
    EXPECT_EQ(reads[1].rows.size(), 2);
}
