/*
 * Checks what AIPanelModel takes from a session for the assistant (statement, error, result rows,
 * schema, plan) and how it puts SQL back into a tab. The fixture connects a session to a small
 * SQLite table, and the context tests call the model's functions on it directly. The request tests
 * first put an assistant wired to a scripted server into the session, then read the prompt from
 * the last chat request. The MariaDB test builds its own session and watches the table through a
 * second connection.
 */
#include "session/AIAssistant.h"
#include "session/AIPanelModel.h"
#include "session/SessionTestSupport.h"
#include "support/EventWait.h"
#include "support/RunTask.h"
#include "support/ScriptedModelServer.h"
#include "support/SqlEngines.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// Points the session's assistant at a scripted server.
AIAssistant &scriptedAssistant(Session &session, const ScriptedModelServer &server)
{
    LanguageModelConfig config;
    config.baseURL = LanguageModelConfig::loopbackURL(server.baseURL());
    config.transferTimeout = std::chrono::seconds(5);
    auto *engine = new AIAssistant(std::make_shared<LanguageModel>(config));
    // Must happen before the first AIPanelModel call that needs an assistant, so that it finds
    // this one stored instead of creating another.
    session.setAssistantStorage(engine);
    waitUntil([&] { return engine->availability().isAvailable(); });
    return *engine;
}

// The newest question comes last in a request, after the instructions and earlier turns, and
// carries its context with it. At least one chat request must have arrived.
QString lastPrompt(const ScriptedModelServer &server)
{
    const QJsonArray messages = server.chatRequests().last().json().value(QStringLiteral("messages")).toArray();
    return messages.last().toObject().value(QStringLiteral("content")).toString();
}

class AIPanelModelTest : public ::testing::Test {
protected:
    AIPanelModelTest()
    {
        // The NULL name is there for the CSV checks, where it must come out as an empty field.
        session = harness.add(sqliteConfig(makeSqliteFile(
            harness.folder, QStringLiteral("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT);"
                                           "INSERT INTO people VALUES (1, 'Ada'), (2, NULL);"))));
        connectOrFail(session);
    }

    AppHarness harness;
    Session *session = nullptr;
};

TEST_F(AIPanelModelTest, TheSessionKeepsOneAssistantAndItsDialect)
{
    AIAssistant &engine = AIPanelModel::assistant(*session);
    EXPECT_EQ(&AIPanelModel::assistant(*session), &engine);
    // A new assistant starts with the PostgreSQL dialect whatever the session's engine is;
    // matchDialect brings it in line.
    EXPECT_EQ(engine.dialect(), SQLDialect::postgres);
    AIPanelModel::matchDialect(*session);
    EXPECT_EQ(engine.dialect(), SQLDialect::sqlite);

    // The storage accepts any QObject. One that is not an AIAssistant must be replaced by a real
    // one, and engine is not used after this point.
    session->setAssistantStorage(new QObject);
    AIAssistant &replaced = AIPanelModel::assistant(*session);
    EXPECT_EQ(session->assistantStorage(), &replaced);
}

TEST_F(AIPanelModelTest, ContextComesFromTheActiveTab)
{
    EXPECT_EQ(AIPanelModel::currentSQL(*session), std::nullopt);
    TabModel *tab = session->newQueryTab(QStringLiteral("SELECT 1;\nSELECT name FROM people"));
    // The second statement starts at offset 10, after "SELECT 1;" and the line break, so 14 lies
    // inside it.
    tab->setCursorUTF16(14);
    EXPECT_EQ(AIPanelModel::currentSQL(*session), QStringLiteral("SELECT name FROM people"));
    // A selection takes precedence over the statement at the cursor; these 8 characters are
    // "SELECT 1" without its semicolon.
    tab->setSelectedRangeUTF16(TextRange{0, 8});
    EXPECT_EQ(AIPanelModel::currentSQL(*session), QStringLiteral("SELECT 1"));
    // Nothing has run yet, so there is no error to fix and no result to describe.
    EXPECT_FALSE(AIPanelModel::applies(*session, AIAction::fix, {}));
    EXPECT_FALSE(AIPanelModel::applies(*session, AIAction::describe, {}));

    // The first statement leaves rows and the second an error, so that both kinds of context exist
    // at once.
    runTask(tab->run(QStringLiteral("SELECT id, name FROM people ORDER BY id; SELECT nope FROM people"), true, true));
    EXPECT_TRUE(AIPanelModel::currentError(*session)->contains(u"nope"));
    tab->setSelectedResultIndex(0);
    const std::optional<QueryResult> result = AIPanelModel::currentResult(*session);
    ASSERT_TRUE(result);
    EXPECT_EQ(AIPanelModel::resultRowsCSV(*result), QStringLiteral("id,name\n1,Ada\n2,\n"));
    // The limit counts data rows; the header comes on top of it.
    EXPECT_EQ(AIPanelModel::resultRowsCSV(*result, 1), QStringLiteral("id,name\n1,Ada\n"));

    struct Case {
        AIAction action;
        QString input;
        bool applies;
    };
    // Write SQL needs input, but just spaces and tabs count as blank here: a lone line break
    // passes. The other actions need no text, since the tab now supplies a statement, an error and
    // a result.
    const Case cases[] = {
        {AIAction::writeSQL, QStringLiteral(" \t "), false},
        {AIAction::writeSQL, QStringLiteral("\n"), true},
        {AIAction::explain, QString(), true},
        {AIAction::fix, QString(), true},
        {AIAction::describe, QString(), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AIPanelModel::applies(*session, c.action, c.input), c.applies) << toString(c.action).toStdString();
}

TEST_F(AIPanelModelTest, InsertAppendsToAQueryTabOrOpensOne)
{
    TabModel *table = session->openTable(TableRef{std::nullopt, QStringLiteral("people")});
    session->setSelectedTabID(table->id());
    // A table tab cannot take the text, so another tab must receive it and become the selected
    // one.
    TabModel *opened = AIPanelModel::insert(*session, QStringLiteral("SELECT 2"), false);
    EXPECT_NE(opened, table);
    EXPECT_TRUE(opened->state().sql.endsWith(u";\n\nSELECT 2"));
    EXPECT_EQ(session->selectedTabID(), opened->id());

    // A tab holding nothing but white space counts as empty: the new text replaces it, with no
    // semicolon or blank lines put before it.
    TabState blank = opened->state();
    blank.sql = QStringLiteral("\n  \n");
    opened->setState(blank);
    AIPanelModel::insert(*session, QStringLiteral("SELECT 3"), true);
    EXPECT_EQ(opened->state().sql, QStringLiteral("SELECT 3"));
    // The test never runs the tab itself; the true passed to insert did.
    waitUntil([&] { return !opened->results().isEmpty(); });
    EXPECT_EQ(opened->results().size(), 1);
}

TEST_F(AIPanelModelTest, RequestsCarryTheSchemaRowsAndKeepTheQuestionOutOfOtherActions)
{
    ScriptedModelServer server;
    AIAssistant &engine = scriptedAssistant(*session, server);
    // Loads the columns first, so that the schema text checked below can list them.
    runTask(session->columns(TableRef{std::nullopt, QStringLiteral("people")}));
    TabModel *tab = session->newQueryTab(QStringLiteral("SELECT * FROM people"));
    runTask(tab->run(tab->state().sql, true, true));

    // Describe is about the result, so it sends the rows even though includeResults is off. Chat
    // sends them only once that is switched on, as the two requests after this show.
    EXPECT_TRUE(runTask(AIPanelModel::send(*session, AIAction::describe, QString())));
    const QString describe = lastPrompt(server);
    EXPECT_TRUE(describe.contains(u"people(id INTEGER, name TEXT)\n")) << describe.toStdString();
    EXPECT_TRUE(describe.contains(u"id,name\n1,Ada\n2,\n"));

    EXPECT_TRUE(runTask(AIPanelModel::send(*session, AIAction::chat, QStringLiteral("hi"))));
    EXPECT_FALSE(lastPrompt(server).contains(u"1,Ada"));
    engine.setIncludeResults(true);
    EXPECT_TRUE(runTask(AIPanelModel::send(*session, AIAction::chat, QStringLiteral("hi"))));
    EXPECT_TRUE(lastPrompt(server).contains(u"Current result (CSV, first rows):\nid,name\n1,Ada"));
}

// A non-transactional table keeps what an analysed UPDATE did, so the plan the assistant
// gets for a changing statement must come from plain EXPLAIN.
TEST(AIPanelModelMariaDB, OptimizeNeverRunsAChangingStatement)
{
    const auto server = mysqlServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_MYSQL");
    MARLOX_REQUIRE_SERVICE(secretServiceAvailable(), "MARLOX_TEST_SECRETS");
    // A connection apart from the session, so that the table is prepared and read back
    // independently of what the assistant does.
    const std::unique_ptr<SqlEngine> outside = openMariaDBEngine();
    ASSERT_TRUE(outside);
    const QString table = uniqueName(QStringLiteral("myisam_"));
    ASSERT_EQ(outside->run(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, v INT) ENGINE=MyISAM").arg(table)).error,
              QString());
    ASSERT_EQ(outside->run(QStringLiteral("INSERT INTO %1 VALUES (1, 10), (2, 20)").arg(table)).error, QString());

    AppHarness harness;
    Session *session = harness.add(mariaDBConfig(*server, server->database), server->password);
    connectOrFail(session);
    ScriptedModelServer model;
    scriptedAssistant(*session, model);

    // The condition matches both rows, so a single execution would turn 10 and 20 into 11 and 21.
    const QString update = QStringLiteral("UPDATE %1 SET v = v + 1 WHERE id > 0").arg(table);
    session->newQueryTab(update);
    EXPECT_TRUE(runTask(AIPanelModel::send(*session, AIAction::optimize, QString())));
    const QString prompt = lastPrompt(model);
    // The heading is the same for a plain plan, so it does not show whether the statement ran; the
    // next check and the table's contents do.
    EXPECT_TRUE(prompt.contains(u"EXPLAIN ANALYZE output:\n{")) << prompt.toStdString();
    EXPECT_FALSE(prompt.contains(u"r_loops")); // what only an analysed plan reports
    EXPECT_EQ(outside->run(QStringLiteral("SELECT v FROM %1 ORDER BY id").arg(table)).rows,
              (QList<TextRow>{{QStringLiteral("10")}, {QStringLiteral("20")}}));

    // A read-only statement is analysed.
    session->newQueryTab(QStringLiteral("SELECT v FROM %1 WHERE id = 1").arg(table));
    EXPECT_TRUE(runTask(AIPanelModel::send(*session, AIAction::optimize, QString())));
    EXPECT_TRUE(lastPrompt(model).contains(u"r_loops"));

    // Closes the session before the DROP, which would otherwise wait for any lock it still holds
    // on the table.
    session->disconnect();
    outside->run(QStringLiteral("DROP TABLE %1").arg(table));
}

} // namespace
