// The MongoDB driver against a scripted stand-in server, for the answers the shared test
// server cannot give: refused logins, explain, current operations, killOp, slow cursors
// and exact command documents.

#include "drivers/mongo/MongoConnection.h"
#include "model/MongoCommandParser.h"
#include "support/MongoStandIn.h"
#include "support/RunTask.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

using namespace marlox;
using marlox::test::MongoStandIn;
using marlox::test::runTask;
using namespace std::chrono_literals;

namespace {

ConnectionConfig standInConfig(const MongoStandIn &server, const char *database = "shop")
{
    ConnectionConfig config(u"stand-in"_qs, DatabaseKind::mongo);
    config.host = u"127.0.0.1"_qs;
    config.port = server.port();
    config.database = QString::fromUtf8(database);
    return config;
}

std::shared_ptr<MongoConnection> connect(const ConnectionConfig &config,
                                         std::optional<QString> password = std::nullopt)
{
    return runTask(MongoConnection::open(config, std::move(password), std::nullopt));
}

QJsonObject json(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

std::optional<QString> cell(const QueryResult &result, qsizetype row, const char *column)
{
    for (const ColumnMeta &meta : result.columns) {
        if (meta.name == QLatin1String(column))
            return result.rows.value(row, meta.index);
    }
    return u"(no column)"_qs;
}

DatabaseError connectFailure(const ConnectionConfig &config, std::optional<QString> password)
{
    try {
        connect(config, std::move(password))->close();
    } catch (const DatabaseError &error) {
        return error;
    }
    ADD_FAILURE() << "connected";
    return DatabaseError();
}

} // namespace

TEST(MongoScriptedServer, RefusedLoginShowsTheUriWithThePasswordMasked)
{
    MongoStandIn server;
    server.reply(u"saslStart"_qs, uR"({"ok": 0, "errmsg": "Authentication failed.", "code": 18, "codeName": "AuthenticationFailed"})"_qs);
    ConnectionConfig config = standInConfig(server);
    config.user = u"ann"_qs;
    testing::internal::CaptureStderr();
    const DatabaseError refused = connectFailure(config, u"top:secret@x"_qs);
    const std::string libraryLog = testing::internal::GetCapturedStderr();

    EXPECT_NE(refused.message.indexOf(u"Authentication failed"_qs), -1) << refused.message.toStdString();
    EXPECT_TRUE(refused.sqlState);
    ASSERT_TRUE(refused.detail);
    EXPECT_EQ(refused.detail->toStdString(),
              QStringLiteral("URI: mongodb://ann:***@127.0.0.1:%1/shop?directConnection=true").arg(server.port()).toStdString());
    EXPECT_FALSE(refused.connectionLost);
    EXPECT_FALSE(refused.cancelled);
    for (const QString &text : {refused.message, *refused.detail, QString::fromStdString(libraryLog)}) {
        EXPECT_EQ(text.indexOf(u"secret"_qs), -1) << text.toStdString();
        EXPECT_EQ(text.indexOf(u"top%3Asecret"_qs), -1) << text.toStdString();
    }
}

TEST(MongoScriptedServer, FailedCheckSaysWhenNoPasswordWasStored)
{
    MongoStandIn server;
    server.reply(u"buildInfo"_qs, uR"({"ok": 0, "errmsg": "not authorized on admin", "code": 13})"_qs);
    const DatabaseError refused = connectFailure(standInConfig(server), std::nullopt);
    EXPECT_EQ(refused.message, u"not authorized on admin"_qs);
    EXPECT_EQ(refused.sqlState, u"13"_qs);
    EXPECT_EQ(refused.detail, QStringLiteral("URI: mongodb://127.0.0.1:%1/shop?directConnection=true (no password found in Keychain)")
                                  .arg(server.port()));
}

TEST(MongoScriptedServer, ConnectsWithItsNameAndTimeLimits)
{
    MongoStandIn server;
    server.reply(u"buildInfo"_qs, uR"({"version": "6.0.1", "ok": 1})"_qs);
    const auto connection = connect(standInConfig(server, ""));
    EXPECT_EQ(connection->serverInfo(), u"MongoDB 6.0.1"_qs);
    EXPECT_EQ(connection->defaultDatabase(), u"test"_qs);
    const QJsonObject buildInfo = json(server.received(u"buildInfo"_qs).value(0));
    EXPECT_EQ(buildInfo.value(u"$db").toString(), u"admin"_qs);
    const QJsonObject handshake = json(server.received(u"isMaster"_qs).value(0));
    EXPECT_EQ(handshake.value(u"client").toObject().value(u"application").toObject().value(u"name"), u"Marlox"_qs)
        << server.received(u"isMaster"_qs).value(0).toStdString();
    connection->close();
}

TEST(MongoScriptedServer, RootCertificateReachesTheLibraryOnlyWithTLS)
{
    MongoStandIn server;
    ConnectionConfig config = standInConfig(server);
    config.sslRootCert = u"/nonexistent/marlox-ca.pem"_qs;
    config.sslMode = SSLMode::prefer;
    connect(config)->close(); // no TLS asked for: the file plays no part

    config.sslMode = SSLMode::verifyFull;
    testing::internal::CaptureStderr();
    const DatabaseError failure = connectFailure(config, std::nullopt);
    const std::string libraryLog = testing::internal::GetCapturedStderr();
    EXPECT_NE(libraryLog.find("/nonexistent/marlox-ca.pem"), std::string::npos) << libraryLog;
    EXPECT_FALSE(failure.message.isEmpty());
}

TEST(MongoScriptedServer, ExplainAsksForExecutionStatisticsOfTheFirstCommand)
{
    MongoStandIn server;
    server.reply(u"explain"_qs, uR"({"queryPlanner": {"winningPlan": {"stage": "COLLSCAN"}},
        "executionStats": {"executionTimeMillis": 12, "nReturned": 3}, "ok": 1})"_qs);
    const auto connection = connect(standInConfig(server));

    const ExplainPlan plan = runTask(connection->explain(u"db.c.find({x: 1}).sort({y: 1}).limit(5); db.c.drop()"_qs, false));
    EXPECT_FALSE(plan.root);
    EXPECT_EQ(plan.executionMs, 12.0);
    EXPECT_FALSE(plan.planningMs);
    EXPECT_EQ(json(plan.text).value(u"queryPlanner").toObject().value(u"winningPlan").toObject().value(u"stage"), u"COLLSCAN"_qs);
    EXPECT_TRUE(plan.text.contains(u"\n    \"executionStats\": {"_qs)) << plan.text.toStdString();
    ASSERT_EQ(server.received(u"explain"_qs).size(), 1);
    EXPECT_TRUE(server.received(u"drop"_qs).isEmpty());
    const QJsonObject sent = json(server.received(u"explain"_qs).first());
    EXPECT_EQ(sent.value(u"verbosity"), u"executionStats"_qs);
    EXPECT_EQ(sent.value(u"$db"), u"shop"_qs);
    EXPECT_EQ(sent.value(u"explain").toObject(),
              json(uR"({"find": "c", "filter": {"x": 1}, "sort": {"y": 1}, "limit": 5})"_qs));

    runTask(connection->explain(u"db.getSiblingDB('zoo').c.aggregate([{$match: {a: 1}}])"_qs, true));
    const QJsonObject aggregate = json(server.received(u"explain"_qs).last());
    EXPECT_EQ(aggregate.value(u"$db"), u"zoo"_qs);
    EXPECT_EQ(aggregate.value(u"explain").toObject(),
              json(uR"({"aggregate": "c", "pipeline": [{"$match": {"a": 1}}], "cursor": {}})"_qs));

    // From a query tab: one row holding the plan.
    const QList<QueryResult> results = runTask(connection->execute(u"db.c.findOne({}).explain()"_qs, std::nullopt));
    ASSERT_EQ(results.size(), 1);
    ASSERT_EQ(results.first().columns.size(), 1);
    EXPECT_EQ(results.first().columns.first().name, u"explain"_qs);
    EXPECT_EQ(results.first().columns.first().typeName, u"object"_qs);
    EXPECT_EQ(cell(results.first(), 0, "explain"), plan.text);
    EXPECT_TRUE(server.received(u"find"_qs).isEmpty());

    try {
        runTask(connection->explain(u"db.runCommand({ping: 1})"_qs, false));
        ADD_FAILURE() << "explained a command without collection";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message, u"Missing collection"_qs);
    }
    EXPECT_THROW(runTask(connection->explain(u"db.c.watch()"_qs, false)), MongoCommandParser::ParseError);
    connection->close();
}

TEST(MongoScriptedServer, ActivityListsCurrentOperations)
{
    MongoStandIn server;
    const QString longFilter(400, u'x');
    server.reply(u"currentOp"_qs, uR"({"inprog": [
        {"opid": 7, "effectiveUsers": [{"user": "ann", "db": "admin"}], "appName": "Marlox",
         "client": "127.0.0.1:5000", "op": "query", "secs_running": 12, "waitingForLock": false,
         "command": {"find": "c", "filter": {"s": ")"_qs + longFilter + uR"("}}},
        {"opid": 8, "op": "none", "client": null}], "ok": 1})"_qs);
    const auto connection = connect(standInConfig(server));
    const std::optional<QueryResult> activity = runTask(connection->activity());
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->statement, u"currentOp"_qs);
    QStringList columns;
    for (const ColumnMeta &column : activity->columns) {
        columns.append(column.name);
        EXPECT_EQ(column.typeName, u"string"_qs);
    }
    EXPECT_EQ(columns, (QStringList{u"pid"_qs, u"user"_qs, u"app"_qs, u"client"_qs, u"state"_qs, u"duration"_qs,
                                    u"wait"_qs, u"query"_qs}));
    ASSERT_EQ(activity->rows.size(), 2);
    EXPECT_EQ(cell(*activity, 0, "pid"), u"7"_qs);
    EXPECT_EQ(cell(*activity, 0, "user"), u"ann"_qs);
    EXPECT_EQ(cell(*activity, 0, "app"), u"Marlox"_qs);
    EXPECT_EQ(cell(*activity, 0, "client"), u"127.0.0.1:5000"_qs);
    EXPECT_EQ(cell(*activity, 0, "state"), u"query"_qs);
    EXPECT_EQ(cell(*activity, 0, "duration"), u"12 s"_qs);
    EXPECT_EQ(cell(*activity, 0, "query")->size(), 300);
    EXPECT_TRUE(cell(*activity, 0, "query")->startsWith(u"{ \"find\" : \"c\""));
    EXPECT_EQ(cell(*activity, 1, "user"), std::nullopt);
    EXPECT_EQ(cell(*activity, 1, "client"), std::nullopt);
    EXPECT_EQ(cell(*activity, 1, "duration"), std::nullopt);
    EXPECT_EQ(json(server.received(u"currentOp"_qs).value(0)).value(u"$db"), u"admin"_qs);

    server.reply(u"currentOp"_qs, uR"({"inprog": "busy", "ok": 1})"_qs);
    EXPECT_FALSE(runTask(connection->activity()));
    connection->close();
}

TEST(MongoScriptedServer, ReadOnlyLetsReadingCommandsReachTheServerOnly)
{
    MongoStandIn server;
    server.reply(u"killOp"_qs, uR"({"info": "attempting to kill op", "ok": 1})"_qs);
    ConnectionConfig config = standInConfig(server);
    config.readOnly = true;
    const auto connection = connect(config);
    const QList<QueryResult> cancelled = runTask(
        connection->execute(u"db.getSiblingDB('admin').runCommand({killOp: 1, op: 7})"_qs, std::nullopt));
    ASSERT_EQ(cancelled.size(), 1);
    EXPECT_FALSE(cancelled.first().error);
    EXPECT_EQ(cell(cancelled.first(), 0, "info"), u"attempting to kill op"_qs);

    for (const char *write : {"db.runCommand({drop: 'c'})", "db.runCommand({dropDatabase: 1})", "db.c.drop()"}) {
        const QList<QueryResult> refused = runTask(connection->execute(QString::fromUtf8(write), std::nullopt));
        ASSERT_EQ(refused.size(), 1);
        ASSERT_TRUE(refused.first().error) << write;
        EXPECT_EQ(refused.first().error->message, u"This connection is read-only"_qs);
    }
    EXPECT_TRUE(server.received(u"drop"_qs).isEmpty());
    EXPECT_TRUE(server.received(u"dropDatabase"_qs).isEmpty());
    connection->close();
}

TEST(MongoScriptedServer, DatabasesListDefaultFirstAndSystemOnesHidden)
{
    MongoStandIn server;
    server.reply(u"listDatabases"_qs, uR"({"databases": [{"name": "admin"}, {"name": "config"}, {"name": "zoo"},
        {"name": "local"}, {"name": "shop"}], "ok": 1})"_qs);
    server.reply(u"listCollections"_qs, uR"({"cursor": {"id": 0, "ns": "x.$cmd.listCollections", "firstBatch": []}, "ok": 1})"_qs);
    const auto names = [](const QList<SchemaInfo> &schemas) {
        QStringList list;
        for (const SchemaInfo &schema : schemas)
            list.append(schema.name);
        return list;
    };
    const auto onTest = connect(standInConfig(server, ""));
    EXPECT_EQ(names(runTask(onTest->schemaTree())), (QStringList{u"test"_qs, u"shop"_qs, u"zoo"_qs}));
    onTest->close();
    const auto onAdmin = connect(standInConfig(server, "admin"));
    EXPECT_EQ(names(runTask(onAdmin->schemaTree())), (QStringList{u"admin"_qs, u"shop"_qs, u"zoo"_qs}));
    onAdmin->close();
}

TEST(MongoScriptedServer, CancelStopsAReadAtTheNextDocument)
{
    MongoStandIn server;
    server.reply(u"find"_qs, uR"({"cursor": {"id": {"$numberLong": "42"}, "ns": "shop.c",
        "firstBatch": [{"_id": 1}, {"_id": 2}]}, "ok": 1})"_qs);
    server.reply(u"getMore"_qs, uR"({"cursor": {"id": {"$numberLong": "0"}, "ns": "shop.c",
        "nextBatch": [{"_id": 3}]}, "ok": 1})"_qs, 500ms);
    const auto connection = connect(standInConfig(server));
    QTimer::singleShot(100ms, [connection] { connection->cancel(); });
    const QList<QueryResult> results = runTask(connection->execute(u"db.c.find(); db.c.find()"_qs, std::nullopt));
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(results.first().error);
    EXPECT_EQ(results.first().error->message, u"Cancelled"_qs);
    EXPECT_EQ(results.first().error->sqlState, u"57014"_qs);
    EXPECT_TRUE(results.first().error->cancelled);

    // The next script starts afresh.
    const QList<QueryResult> again = runTask(connection->execute(u"db.c.find()"_qs, std::nullopt));
    ASSERT_EQ(again.size(), 1);
    EXPECT_FALSE(again.first().error);
    EXPECT_EQ(again.first().rows.size(), 3);
    connection->close();
}

// Types the shared server would change on the way (double 5.0 becomes an int there).
TEST(MongoScriptedServer, NumbersKeepTheirTypesThroughTheWire)
{
    MongoStandIn server;
    server.reply(u"find"_qs, uR"({"cursor": {"id": 0, "ns": "shop.c", "firstBatch": [
        {"_id": "k1", "d": {"$numberDouble": "5.0"}, "l": {"$numberLong": "5"}, "i": 5,
         "dec": {"$numberDecimal": "5.00"}}]}, "ok": 1})"_qs);
    server.reply(u"distinct"_qs, uR"({"values": ["a", 5, null, {"x": 1}], "ok": 1})"_qs);
    const auto connection = connect(standInConfig(server));
    const QList<QueryResult> results =
        runTask(connection->execute(u"db.c.find({}, {d: 1}).sort({i: -1}).skip(2); db.c.distinct('k', {i: 5})"_qs, 10));
    ASSERT_EQ(results.size(), 2);
    const QueryResult &found = results[0];
    QStringList types;
    for (const ColumnMeta &column : found.columns)
        types.append(column.typeName);
    EXPECT_EQ(types, (QStringList{u"string"_qs, u"double"_qs, u"long"_qs, u"int"_qs, u"decimal"_qs}));
    EXPECT_EQ(cell(found, 0, "_id"), u"\"k1\""_qs);
    EXPECT_EQ(cell(found, 0, "d"), u"5.0"_qs);
    EXPECT_EQ(cell(found, 0, "l"), u"5"_qs);
    EXPECT_EQ(json(server.received(u"find"_qs).value(0)),
              json(QStringLiteral(R"({"find": "c", "filter": {}, "sort": {"i": -1}, "projection": {"d": 1}, "skip": 2, "$db": "shop"})")));

    const QueryResult &values = results[1];
    ASSERT_EQ(values.columns.size(), 1);
    EXPECT_EQ(values.columns.first().name, u"k"_qs);
    EXPECT_EQ(values.columns.first().typeName, u"string"_qs);
    ASSERT_EQ(values.rows.size(), 4);
    EXPECT_EQ(cell(values, 0, "k"), u"a"_qs);
    EXPECT_EQ(cell(values, 1, "k"), u"5"_qs);
    EXPECT_EQ(cell(values, 2, "k"), std::nullopt);
    EXPECT_EQ(cell(values, 3, "k"), u"{ \"x\" : 1 }"_qs);
    EXPECT_EQ(json(server.received(u"distinct"_qs).value(0)),
              json(QStringLiteral(R"({"distinct": "c", "key": "k", "query": {"i": 5}, "$db": "shop"})")));
    connection->close();
}
