/*
 * Runs table tabs against MongoDB, where pages, filters and staged changes become shell commands
 * and JSON documents in place of SQL. The first three tests need a test server: they seed a
 * collection with exec(), load it in a tab and read back what the tab wrote. The last one replaces
 * the server with a scripted one and looks at the commands themselves, because there the exact
 * types of ids and values matter. Two helpers find rows and columns of a page by the text they
 * show.
 */
#include "session/TabTestSupport.h"
#include "drivers/mongo/MongoConnection.h"
#include "support/MongoStandIn.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

// Collections page, filter and take raw conditions as shell commands and filter documents.
TEST(TabModelMongo, CollectionsPageAndFilterWithDocuments)
{
    auto tabs = ConnectedTabs::mongo();
    // Has to come before the first use of tabs, which the next line dereferences.
    MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_MONGO");
    // Names the database in the command itself, so it does not depend on which one the connection
    // has selected. The tab is expected to write the same prefix.
    const QString collection = QStringLiteral("db.getSiblingDB(\"%1\").getCollection(\"fruit\")").arg(*tabs->schema);
    tabs->exec(collection + QStringLiteral(".insertOne({\"name\": \"plum\", \"kind\": \"drupe\"})"));
    tabs->exec(collection + QStringLiteral(".insertOne({\"name\": \"pear\", \"kind\": \"pome\"})"));
    // Drops the seeding commands, so the scripts looked at below come from the tab.
    tabs->connection().scripts.clear();
    auto tab = tabs->tableTab(QStringLiteral("fruit"));

    TabState draft = tab->filterDraft();
    draft.addFilter(Filter{QUuid::createUuid(), QStringLiteral("kind"), FilterOp::eq, QStringLiteral("drupe"), true});
    tab->setFilterDraft(draft);
    tab->applyFilterDraft();
    runTask(tab->loadPage(true));
    // The error may be unset even when there is no result, so the message is read only after
    // checking for it.
    ASSERT_TRUE(tab->result()) << (tab->error() ? tab->error()->message.toStdString() : std::string());
    EXPECT_EQ(tab->result()->rows.size(), 1);
    // Nothing here asked for a count: the total is already known once the page has loaded.
    EXPECT_EQ(tab->totalCount(), 1);
    EXPECT_TRUE(tabs->connection().scripts.last().startsWith(collection + QStringLiteral(".find(")));

    // The draft follows the applied state, so it already holds the filter on kind. The filter on
    // name joins it, and both are turned into one document.
    TabState toMove = tab->filterDraft();
    toMove.addFilter(Filter{QUuid::createUuid(), QStringLiteral("name"), FilterOp::eq, QStringLiteral("plum"), true});
    tab->setFilterDraft(toMove);
    tab->moveFiltersToRaw();
    EXPECT_TRUE(tab->filterDraft().rawWhere.startsWith(u'{')) << tab->filterDraft().rawWhere.toStdString();
    EXPECT_TRUE(tab->filterDraft().filterGroups.isEmpty());

    // A shell text with a colon is never taken for a parameter.
    auto query = tabs->queryTab(collection + QStringLiteral(".find({\"name\": \"plum\"})"));
    runTask(query->runScript());
    EXPECT_FALSE(query->parameterPrompt());
    ASSERT_EQ(query->results().size(), 1);
    EXPECT_FALSE(query->results().first().error);
}

namespace {

// The loaded page's row whose `column` shows `text`.
ResultRow pageRow(const TabModel &tab, const QString &column, const QString &text)
{
    const QueryResult &page = *tab.result();
    for (const ColumnMeta &meta : page.columns) {
        if (meta.name != column)
            continue;
        for (qsizetype i = 0; i < page.rows.size(); ++i) {
            // Looks the cell up by the column's own index, and a cell without a value equals no
            // text.
            if (page.rows.value(i, meta.index) == text)
                return page.rows.at(i);
        }
    }
    ADD_FAILURE() << "no row where " << column.toStdString() << " shows " << text.toStdString();
    return {};
}

// Finds a column by name, because the columns of a collection come from its documents and their
// position is not worth relying on. Like pageRow(), it records a failure and returns an empty
// column when there is none.
ColumnMeta pageColumn(const TabModel &tab, const QString &name)
{
    for (const ColumnMeta &meta : tab.result()->columns) {
        if (meta.name == name)
            return meta;
    }
    ADD_FAILURE() << "no column " << name.toStdString();
    return {};
}

} // namespace

// A document deleted after the page was loaded: its staged edit and its staged deletion
// find nothing, so the apply fails and both stay staged, as a row that is gone does on
// the SQL engines; the edit of a document that is still there is applied and unstaged.
TEST(TabModelMongo, ACommandThatFindsNoDocumentFailsAndStaysStaged)
{
    auto tabs = ConnectedTabs::mongo();
    MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_MONGO");
    const QString collection = QStringLiteral("db.getSiblingDB(\"%1\").getCollection(\"people\")").arg(*tabs->schema);
    tabs->exec(collection + QStringLiteral(".insertMany([{\"name\": \"ann\"}, {\"name\": \"bob\"}, {\"name\": \"cy\"}])"));
    auto tab = tabs->tableTab(QStringLiteral("people"));
    runTask(tab->loadPage(true));
    ASSERT_TRUE(tab->result()) << (tab->error() ? tab->error()->message.toStdString() : std::string());
    const ColumnMeta name = pageColumn(*tab, QStringLiteral("name"));
    // Kept as a copy, because its key is needed after the apply, when the page no longer shows
    // this document.
    const ResultRow ann = pageRow(*tab, QStringLiteral("name"), QStringLiteral("ann"));
    tab->edit(ann, name, QStringLiteral("annX"));
    tab->deleteRows({pageRow(*tab, QStringLiteral("name"), QStringLiteral("bob")).id});
    tab->edit(pageRow(*tab, QStringLiteral("name"), QStringLiteral("cy")), name, QStringLiteral("cyX"));
    // A copy of what was staged, since the apply removes the finished parts from pending().
    const PendingChanges staged = tab->pending();

    // Goes past the tab, as another client would, so the tab still shows both documents and keeps
    // their changes staged. Only "cy" is left to be found.
    tabs->exec(collection + QStringLiteral(".deleteMany({\"name\": {\"$in\": [\"ann\", \"bob\"]}})"));
    const std::optional<DatabaseError> error = runTask(tab->apply(false));
    ASSERT_TRUE(error) << "an edit and a deletion that found no document were reported as applied";
    EXPECT_TRUE(error->message.contains(QStringLiteral("No document"))) << error->message.toStdString();
    EXPECT_EQ(tab->pending().deletes, staged.deletes) << "the deletion stays staged";
    // Two edits were staged, for "ann" and "cy". The one for "cy" is written and leaves the list
    // even though the apply as a whole reports an error, so a second attempt does not repeat it.
    EXPECT_EQ(tab->pending().updates.size(), 1) << "the edit of the gone document stays staged, the other is done";
    EXPECT_TRUE(tab->pending().updates.contains(*tab->rowKey(ann)));
    // The page shows what the collection holds now: the written edit, and no gone document.
    EXPECT_EQ(tab->result()->rows.size(), 1);
    EXPECT_EQ(tab->result()->rows.value(0, name.index), QStringLiteral("cyX"));

    // Leaves out the _id, which makes the name the first column. Reading the collection directly
    // shows what was stored and not just what the tab displays.
    const QList<QueryResult> left = tabs->exec(collection + QStringLiteral(".find({}, {\"_id\": 0})"));
    ASSERT_EQ(left.size(), 1);
    ASSERT_EQ(left.first().rows.size(), 1);
    EXPECT_EQ(left.first().rows.value(0, 0), QStringLiteral("cyX"));
}

// Each edit is written in the type its field has in that document, whatever type the
// same field has in the first document of the page.
TEST(TabModelMongo, AnEditKeepsTheTypeTheFieldHasInItsDocument)
{
    auto tabs = ConnectedTabs::mongo();
    MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_MONGO");
    const QString collection = QStringLiteral("db.getSiblingDB(\"%1\").getCollection(\"places\")").arg(*tabs->schema);
    // In the first document code and zip are numbers and open is a boolean; in the second the same
    // fields are strings. A type taken from the column as a whole would be wrong for one of the
    // two.
    tabs->exec(collection + QStringLiteral(".insertOne({\"n\": 1, \"code\": 7, \"zip\": 12345, \"open\": true})"));
    tabs->exec(collection + QStringLiteral(".insertOne({\"n\": 2, \"code\": \"x7\", \"zip\": \"02139\", \"open\": \"yes\"})"));
    auto tab = tabs->tableTab(QStringLiteral("places"));
    runTask(tab->loadPage(true));
    ASSERT_TRUE(tab->result()) << (tab->error() ? tab->error()->message.toStdString() : std::string());
    const ResultRow second = pageRow(*tab, QStringLiteral("n"), QStringLiteral("2"));
    // All three new texts could pass for another type: false and true for booleans, 02138 for a
    // number that would lose its leading zero. They have to be stored as strings because the
    // fields of this document are strings.
    tab->edit(second, pageColumn(*tab, QStringLiteral("code")), QStringLiteral("false"));
    tab->edit(second, pageColumn(*tab, QStringLiteral("zip")), QStringLiteral("02138"));
    tab->edit(second, pageColumn(*tab, QStringLiteral("open")), QStringLiteral("true"));
    const std::optional<DatabaseError> error = runTask(tab->apply(false));
    ASSERT_FALSE(error) << error->message.toStdString();

    const QList<QueryResult> read = tabs->exec(collection + QStringLiteral(".find({\"n\": 2})"));
    ASSERT_EQ(read.size(), 1);
    QStringList fields;
    // Writes each field as name:type=value, so one comparison covers order, type and content.
    for (const ColumnMeta &column : read.first().columns)
        fields.append(column.name + u':' + column.typeName + u'=' + read.first().rows.value(0, column.index).value_or(QString()));
    // The first column is the _id, which differs on each run, so it is left out.
    EXPECT_EQ(fields.mid(1), (QStringList{QStringLiteral("n:int=2"), QStringLiteral("code:string=false"),
                                          QStringLiteral("zip:string=02138"), QStringLiteral("open:string=true")}));
}

// Each command names its document by that document's own _id, in its own type, and
// writes a value in the type its field has there. The shared test server keeps only
// ObjectId keys and turns doubles into ints, so a scripted server shows the page and
// records the documents the driver sends.
TEST(TabModelMongo, CommandsUseEachDocumentsOwnIdAndFieldTypes)
{
    MongoStandIn server;
    // The keys are chosen to be easy to confuse: the int 42 and the string 42, a string that
    // contains quotes itself, and a 64-bit 7. The price has a different number type in nearly
    // every document, and qty changes between long and int. A cursor id of 0 tells the driver that
    // there is no further batch.
    server.reply(u"find"_qs, uR"({"cursor": {"id": 0, "ns": "shop.c", "firstBatch": [
        {"_id": {"$numberInt": "42"}, "price": {"$numberInt": "4"}, "qty": {"$numberLong": "5"}},
        {"_id": "42", "price": {"$numberDouble": "2.5"}, "qty": {"$numberInt": "5"}},
        {"_id": "\"abc\"", "price": {"$numberDouble": "1.5"}},
        {"_id": {"$numberLong": "7"}, "price": {"$numberDecimal": "1.50"}}]}, "ok": 1})"_qs);
    // The n of 1 in both replies reports one document found, which the driver needs to see, as a
    // command that finds none counts as failed.
    server.reply(u"delete"_qs, uR"({"n": 1, "ok": 1})"_qs);
    server.reply(u"update"_qs, uR"({"n": 1, "nModified": 1, "ok": 1})"_qs);
    ConnectionConfig config(u"stand-in"_qs, DatabaseKind::mongo);
    config.host = u"127.0.0.1"_qs;
    config.port = server.port();
    config.database = u"shop"_qs;
    const std::shared_ptr<MongoConnection> connection =
        runTask(MongoConnection::open(config, std::nullopt, std::nullopt));
    const QList<QueryResult> found = runTask(connection->execute(u"db.c.find()"_qs, std::nullopt));
    ASSERT_EQ(found.size(), 1);
    ASSERT_FALSE(found.first().error) << found.first().error->message.toStdString();

    AppHarness harness;
    // The tab gets the driver's result directly and does no loading of its own. It is used for
    // staging and for writing the commands, which are then run on the connection opened above.
    TabState state;
    state.kind = TabKind::forTable(TableRef{u"shop"_qs, u"c"_qs, false});
    TabModel tab(state, harness.add(config));
    tab.setResult(found.first());
    tab.setRowIdentifier(RowIdentifier::primaryKeyColumns({u"_id"_qs}));
    const ColumnMeta price = pageColumn(tab, u"price"_qs);
    const ColumnMeta qty = pageColumn(tab, u"qty"_qs);
    // A string id is shown with its JSON quotes and a number without, so the two documents with 42
    // can be told apart by their text.
    tab.deleteRows({pageRow(tab, u"_id"_qs, u"\"42\""_qs).id});
    // Two edits of one document, in different fields. They end up in a single update that sets
    // both.
    tab.edit(pageRow(tab, u"_id"_qs, u"42"_qs), price, u"3"_qs);
    tab.edit(pageRow(tab, u"_id"_qs, u"42"_qs), qty, u"6"_qs);
    // The id is the text abc with quotes around it as part of the value, so it is shown with outer
    // quotes and the inner ones escaped.
    tab.edit(pageRow(tab, u"_id"_qs, u"\"\\\"abc\\\"\""_qs), price, u"3"_qs);
    tab.edit(pageRow(tab, u"_id"_qs, u"7"_qs), price, u"2.50"_qs);

    const QList<QueryResult> applied = runTask(connection->execute(tab.applySQL().join(u";\n"_qs), std::nullopt));
    // One delete and three updates, since the four edits concern three documents.
    ASSERT_EQ(applied.size(), 4);
    for (const QueryResult &result : applied)
        EXPECT_FALSE(result.error) << result.statement.toStdString() << ": " << result.error->message.toStdString();
    // Each statement of a delete or update command, as compact canonical Extended JSON
    // of its filter ("q") and, for an update, its change ("u").
    const auto statements = [&server](const QString &command, const char *list) {
        QStringList texts;
        for (const QString &canonical : server.receivedCanonical(command)) {
            // Takes the first statement of the list in each command, which is enough as long as a
            // command carries one statement.
            const QJsonObject statement =
                QJsonDocument::fromJson(canonical.toUtf8()).object().value(QLatin1String(list)).toArray().first().toObject();
            QString text = QString::fromUtf8(QJsonDocument(statement.value(u"q"_qs).toObject()).toJson(QJsonDocument::Compact));
            // A delete statement has no "u", so its text ends after the filter.
            if (statement.contains(u"u"_qs))
                text += u' ' + QString::fromUtf8(QJsonDocument(statement.value(u"u"_qs).toObject()).toJson(QJsonDocument::Compact));
            texts.append(text);
        }
        // Sorted so that the comparison does not depend on the order in which the updates were
        // sent.
        texts.sort();
        return texts;
    };
    EXPECT_EQ(statements(u"delete"_qs, "deletes"), QStringList{uR"({"_id":"42"})"_qs})
        << "the string id, never the int 42 of the other document";
    // The typed text 3 becomes the double 3.0 in one document and the int 3 in another, and the 6
    // is written as a long because qty was one there. The decimal keeps its final zero, which a
    // detour through a double would lose.
    EXPECT_EQ(statements(u"update"_qs, "updates"),
              (QStringList{uR"({"_id":"\"abc\""} {"$set":{"price":{"$numberDouble":"3.0"}}})"_qs,
                           uR"({"_id":{"$numberInt":"42"}} {"$set":{"price":{"$numberInt":"3"},"qty":{"$numberLong":"6"}}})"_qs,
                           uR"({"_id":{"$numberLong":"7"}} {"$set":{"price":{"$numberDecimal":"2.50"}}})"_qs}));
    connection->close();
}
