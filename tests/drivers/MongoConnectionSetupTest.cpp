// The connection URI and the read-only gate: what a connection sends before any server
// answers.

#include "drivers/mongo/MongoConnection.h"
#include "drivers/mongo/MongoReadOnlyGate.h"

#include <gtest/gtest.h>

using namespace marlox;

namespace {

ConnectionConfig mongoConfig(const char *host)
{
    ConnectionConfig config(u"m"_qs, DatabaseKind::mongo);
    config.host = QString::fromUtf8(host);
    config.port = 27017;
    config.user = u"ann"_qs;
    config.database = u"shop"_qs;
    return config;
}

} // namespace

TEST(MongoURI, DirectConnectionForOneHostOnly)
{
    ConnectionConfig config = mongoConfig("db.example.com");
    EXPECT_EQ(MongoConnection::uri(config, u"s3cret"_qs, std::nullopt),
              u"mongodb://ann:s3cret@db.example.com:27017/shop?directConnection=true"_qs);

    config.extra.insert(u"authSource"_qs, u"admin"_qs);
    EXPECT_EQ(MongoConnection::uri(config, u"s3cret"_qs, std::nullopt),
              u"mongodb://ann:s3cret@db.example.com:27017/shop?authSource=admin&directConnection=true"_qs);

    config.extra.insert(u"srv"_qs, u"true"_qs);
    EXPECT_EQ(MongoConnection::uri(config, u"s3cret"_qs, std::nullopt),
              u"mongodb+srv://ann:s3cret@db.example.com/shop?authSource=admin"_qs);
    // Through a tunnel: the local end, no SRV, direct.
    EXPECT_EQ(MongoConnection::uri(config, u"s3cret"_qs, quint16(50000)),
              u"mongodb://ann:s3cret@127.0.0.1:50000/shop?authSource=admin&directConnection=true"_qs);

    // Without a database the options still follow a "/".
    ConnectionConfig noDatabase = mongoConfig("db.example.com");
    noDatabase.database.clear();
    EXPECT_EQ(MongoConnection::uri(noDatabase, std::nullopt, std::nullopt),
              u"mongodb://ann@db.example.com:27017/?directConnection=true"_qs);
    noDatabase.extra.insert(u"srv"_qs, u"true"_qs);
    EXPECT_EQ(MongoConnection::uri(noDatabase, std::nullopt, std::nullopt), u"mongodb+srv://ann@db.example.com"_qs);
    noDatabase.extra.insert(u"appName"_qs, u"x"_qs);
    EXPECT_EQ(MongoConnection::uri(noDatabase, std::nullopt, std::nullopt), u"mongodb+srv://ann@db.example.com/?appName=x"_qs);

    const ConnectionConfig replicaSet = mongoConfig("a.example.com:27017,b.example.com:27018");
    EXPECT_EQ(MongoConnection::uri(replicaSet, std::nullopt, std::nullopt),
              u"mongodb://ann@a.example.com:27017,b.example.com:27018/shop"_qs);
}

TEST(MongoURI, PasswordIsMaskedWhereverTheUriAppears)
{
    ConnectionConfig config = mongoConfig("db.example.com");
    // Reserved characters are percent-encoded, so the whole password is one masked run.
    const QString address = MongoConnection::uri(config, u"p@ss:w/rd%"_qs, std::nullopt);
    EXPECT_EQ(MongoConnection::maskPassword(address), u"mongodb://ann:***@db.example.com:27017/shop?directConnection=true"_qs);
    EXPECT_EQ(MongoConnection::maskPassword(u"No server at mongodb://ann:x@h:1/d, giving up"_qs),
              u"No server at mongodb://ann:***@h:1/d, giving up"_qs);
    EXPECT_EQ(MongoConnection::maskPassword(u"mongodb://ann@h:1/d"_qs), u"mongodb://ann@h:1/d"_qs);
}

namespace {

bool allowsCommand(const char *json)
{
    return MongoReadOnlyGate::allowsCommand(*MongoDocuments::bsonFrom(QString::fromUtf8(json)));
}

} // namespace

TEST(MongoReadOnlyGate, OnlyReadingCommandsPass)
{
    for (const char *read : {R"({"ping": 1})", R"({"buildInfo": 1})", R"({"ismaster": 1})",
                             R"({"listCollections": 1, "filter": {}})", R"({"find": "c", "filter": {"a": 1}})",
                             R"({"count": "c"})", R"({"dbStats": 1})", R"({"currentOp": 1})", R"({"killOp": 1, "op": 5})",
                             R"({"aggregate": "c", "pipeline": [{"$match": {}}], "cursor": {}})",
                             R"({"explain": {"aggregate": "c", "pipeline": [{"$out": "x"}]}})", "{}"})
        EXPECT_TRUE(allowsCommand(read)) << read;
    for (const char *write : {R"({"drop": "c"})", R"({"dropDatabase": 1})", R"({"insert": "c", "documents": [{}]})",
                              R"({"update": "c", "updates": []})", R"({"delete": "c", "deletes": []})",
                              R"({"findAndModify": "c", "remove": true})", R"({"createIndexes": "c", "indexes": []})",
                              R"({"renameCollection": "a.b", "to": "a.c"})", R"({"create": "c"})",
                              R"({"mapReduce": "c", "out": "d"})", R"({"shutdown": 1})",
                              R"({"aggregate": "c", "pipeline": [{"$match": {}}, {"$out": "x"}], "cursor": {}})",
                              R"({"aggregate": "c", "pipeline": [{"$merge": {"into": "x"}}], "cursor": {}})"})
        EXPECT_FALSE(allowsCommand(write)) << write;
}

TEST(MongoReadOnlyGate, PipelinesThatWriteAreRefused)
{
    const auto allows = [](const char *pipeline) {
        return MongoReadOnlyGate::allowsPipeline(
            *MongoDocuments::bsonFrom(u"{\"pipeline\": "_qs + QString::fromUtf8(pipeline) + u'}'));
    };
    EXPECT_TRUE(allows("[]"));
    EXPECT_TRUE(allows(R"([{"$match": {"out": 1}}, {"$project": {"merge": 1}}])"));
    EXPECT_FALSE(allows(R"([{"$out": "x"}])"));
    EXPECT_FALSE(allows(R"([{"$match": {}}, {"$merge": {"into": "x"}}])"));
    EXPECT_FALSE(allows(R"([{"$facet": {"a": [{"$out": "x"}]}}])"));
}
