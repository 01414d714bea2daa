/*
 * Drives an AIAssistant against a scripted model server and checks its messages, its last error
 * and the requests that reached the server. The fixture builds both and waits for the model to
 * become available. A test queues answers first, then calls the fixture's send(), which runs the
 * engine's task to its end; sentMessages() reads back what was sent. Two tests call engine->send()
 * themselves so that they can act while an answer is still streaming.
 */
#include "session/AIAssistant.h"
#include "support/EventWait.h"
#include "support/RunTask.h"
#include "support/ScriptedModelServer.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;
using Answer = ScriptedModelServer::Answer;
using Role = AIMessage::Role;

namespace {

class AIAssistantTest : public ::testing::Test {
protected:
    AIAssistantTest()
    {
        LanguageModelConfig config;
        config.baseURL = LanguageModelConfig::loopbackURL(server.baseURL());
        // The hanging answer in FailedStreamsKeepWhatArrived has to run into this limit, so a
        // larger value makes that test slower.
        config.transferTimeout = std::chrono::milliseconds(800);
        // The overflow test sends 7000 characters to exceed this budget; the short questions
        // elsewhere must fit in it along with the instructions.
        config.contextCharacters = 6000;
        engine = std::make_unique<AIAssistant>(std::make_shared<LanguageModel>(config));
        // A request sent while the model is unavailable is dropped, so the tests must not start
        // before this.
        waitUntil([&] { return engine->availability().isAvailable(); });
    }

    // Returns whether the request was taken, not whether it succeeded: a dropped one gives false,
    // while one that ends in an overflow, a cut stream or a timeout still gives true.
    bool send(const QString &text, AIAction action = AIAction::chat)
    {
        return runTask(engine->send(text, action, QStringLiteral("public.t(id int4)\n"), std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt));
    }
    QStringList texts() const
    {
        QStringList list;
        for (const AIMessage &message : engine->messages())
            list << message.text;
        return list;
    }
    // request counts from 0 over the chat requests of the whole test, including those that were
    // answered with an error. It must be below the number received.
    QJsonArray sentMessages(qsizetype request) const
    {
        return server.chatRequests().at(request).json().value(QStringLiteral("messages")).toArray();
    }

    // Declared before engine so that it is destroyed after it, and the engine never outlives the
    // server it talks to.
    ScriptedModelServer server;
    std::unique_ptr<AIAssistant> engine;
};

TEST_F(AIAssistantTest, UserLinesNameTheActionUnlessTheyAreQuestions)
{
    struct Case {
        AIAction action;
        QString text;
        QString line;
    };
    // Chat shows the question itself. Another action shows its label, followed by a colon and the
    // text if there is any, so explain with "briefly" becomes "Explain query: briefly".
    const Case cases[] = {
        {AIAction::chat, QStringLiteral("how many rows?"), QStringLiteral("how many rows?")},
        {AIAction::fix, QString(), QStringLiteral("Fix error")},
        {AIAction::explain, QStringLiteral("briefly"), QStringLiteral("Explain query: briefly")},
    };
    for (const Case &c : cases) {
        // Empties the message list, so every case ends with exactly its own user line and answer.
        engine->reset(SQLDialect::postgres);
        EXPECT_TRUE(send(c.text, c.action));
        ASSERT_EQ(engine->messages().size(), 2);
        EXPECT_EQ(engine->messages()[0].role, Role::user);
        EXPECT_EQ(engine->messages()[0].text, c.line);
        EXPECT_EQ(engine->messages()[1].role, Role::assistant);
    }
}

TEST_F(AIAssistantTest, StreamedAnswersGrowAndEndWithTheirSQL)
{
    // The split falls inside the code block, so the first piece leaves a fence open and the SQL is
    // complete only after the second.
    server.enqueue(Answer::streamed({QStringLiteral("Use:\n```sql\nSELECT "), QStringLiteral("1\n```\nDone.")}, 30));
    server.enqueue(Answer::streamed({QStringLiteral("No code.")}));
    QStringList seen;
    QObject::connect(engine.get(), &AIAssistant::messagesChanged, [&] {
        if (!engine->messages().isEmpty())
            seen << engine->messages().last().text;
    });
    EXPECT_TRUE(send(QStringLiteral("first")));
    // The half-finished text was shown on the way, so the answer grew in place instead of
    // appearing once at the end.
    EXPECT_TRUE(seen.contains(QStringLiteral("Use:\n```sql\nSELECT ")));
    EXPECT_EQ(engine->messages()[1].sql, QStringLiteral("SELECT 1"));
    EXPECT_FALSE(engine->isResponding());

    EXPECT_TRUE(send(QStringLiteral("second")));
    EXPECT_EQ(engine->messages()[3].text, QStringLiteral("No code."));
    // An answer without a code block has no SQL at all, rather than an empty string.
    EXPECT_EQ(engine->messages()[3].sql, std::nullopt);

    // The second request carried the first turn, and the instructions of the dialect.
    const QJsonArray sent = sentMessages(1);
    // Four messages: the instructions, the first question, its answer and the second question. The
    // questions are compared by their ending because the prompt may put context before the user's
    // text.
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[0].toObject().value(QStringLiteral("content")).toString(), AIContext::instructions(SQLDialect::postgres));
    EXPECT_TRUE(sent[1].toObject().value(QStringLiteral("content")).toString().endsWith(u"User: first"));
    EXPECT_TRUE(sent[3].toObject().value(QStringLiteral("content")).toString().endsWith(u"User: second"));
}

TEST_F(AIAssistantTest, WriteSQLGivesOneStructuredAnswer)
{
    server.enqueue(Answer::structured(QStringLiteral(R"({"sql":"SELECT * FROM public.t","explanation":"Lists t."})")));
    EXPECT_TRUE(send(QStringLiteral("all of t"), AIAction::writeSQL));
    ASSERT_EQ(engine->messages().size(), 2);
    EXPECT_EQ(engine->messages()[0].text, QStringLiteral("Write SQL: all of t"));
    EXPECT_EQ(engine->messages()[1].text, QStringLiteral("Lists t."));
    EXPECT_EQ(engine->messages()[1].sql, QStringLiteral("SELECT * FROM public.t"));
    const QJsonObject request = server.chatRequests().last().json();
    EXPECT_EQ(request.value(QStringLiteral("response_format")).toObject().value(QStringLiteral("type")).toString(),
              QStringLiteral("json_schema"));

    // Without the sql field the answer is unusable: the request still counts as taken, but it adds
    // just the user line to the two messages already there, plus an error.
    server.enqueue(Answer::structured(QStringLiteral(R"({"explanation":"no sql"})")));
    EXPECT_TRUE(send(QStringLiteral("again"), AIAction::writeSQL));
    EXPECT_EQ(engine->messages().size(), 3); // the user line only
    EXPECT_TRUE(engine->lastError().has_value());
}

TEST_F(AIAssistantTest, RequestsAreDroppedWhileAnsweringOrUnavailable)
{
    server.enqueue(Answer::streamed({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 150));
    // Called without runTask, so the test goes on while the answer is streaming.
    auto first = engine->send(QStringLiteral("slow"), AIAction::chat, {}, {}, {}, {}, {});
    waitUntil([&] { return engine->isResponding(); });
    EXPECT_FALSE(send(QStringLiteral("meanwhile")));
    EXPECT_EQ(texts().first(), QStringLiteral("slow"));
    // The dropped question left no line: there are still just "slow" and its growing answer.
    EXPECT_EQ(engine->messages().size(), 2);
    waitUntil([&] { return !engine->isResponding(); });
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("slow"), QStringLiteral("abc")}));

    // Set by hand to show that a dropped request does not clear an earlier error.
    engine->setLastError(QStringLiteral("kept"));
    server.setModels({});
    EXPECT_FALSE(send(QStringLiteral("nobody home")));
    EXPECT_EQ(engine->messages().size(), 2);
    EXPECT_EQ(engine->lastError(), QStringLiteral("kept"));
    EXPECT_EQ(engine->availability().unavailableReason, LanguageModelAvailability::Reason::modelNotPresent);
}

TEST_F(AIAssistantTest, OverflowStartsAFreshConversationAndKeepsTheMessages)
{
    EXPECT_TRUE(send(QStringLiteral("one")));
    // The server refuses the second request for its size. The conversation sent to the model
    // starts over, while the user keeps seeing all the messages.
    server.enqueue(Answer::error(400, R"({"error":{"type":"exceed_context_size_error","message":"too long"}})"));
    EXPECT_TRUE(send(QStringLiteral("two")));
    EXPECT_EQ(engine->lastError(), AIAssistant::kOverflowMessage);
    EXPECT_EQ(engine->messages().size(), 4);

    EXPECT_TRUE(send(QStringLiteral("three")));
    EXPECT_EQ(engine->lastError(), std::nullopt);
    EXPECT_EQ(engine->messages().size(), 6);
    // Request 0 was "one" and request 1 the refused "two", so index 2 is "three", sent without
    // either of them.
    EXPECT_EQ(sentMessages(2).size(), 2); // instructions and the new question only

    // The program's own budget gives the same overflow before anything is sent.
    const qsizetype sent = server.chatRequests().size();
    EXPECT_TRUE(send(QString(7000, u'x')));
    EXPECT_EQ(engine->lastError(), AIAssistant::kOverflowMessage);
    EXPECT_EQ(server.chatRequests().size(), sent);
}

TEST_F(AIAssistantTest, FailedStreamsKeepWhatArrived)
{
    server.enqueue(Answer::droppedAfter({QStringLiteral("Partial ```sql\nSELECT")}));
    EXPECT_TRUE(send(QStringLiteral("cut")));
    EXPECT_EQ(engine->messages()[1].text, QStringLiteral("Partial ```sql\nSELECT"));
    // The code block was never closed, so its contents are not offered as SQL.
    EXPECT_EQ(engine->messages()[1].sql, std::nullopt);
    EXPECT_TRUE(engine->lastError().has_value());

    server.enqueue(Answer::hanging());
    EXPECT_TRUE(send(QStringLiteral("hang")));
    EXPECT_EQ(engine->lastError(), QStringLiteral("The local model server stopped answering."));
    EXPECT_FALSE(engine->isResponding());
}

TEST_F(AIAssistantTest, ResetDuringAStreamLeavesTheNewConversationAlone)
{
    engine->setIncludeResults(true);
    server.enqueue(Answer::streamed({QStringLiteral("one "), QStringLiteral("two "), QStringLiteral("three")}, 120));
    auto running = engine->send(QStringLiteral("go"), AIAction::chat, {}, {}, {}, {}, {});
    // Waits for the first text, so that the reset falls in the middle of the stream.
    waitUntil([&] { return engine->messages().size() == 2 && !engine->messages()[1].text.isEmpty(); });
    engine->setLastError(QStringLiteral("old"));
    engine->reset(SQLDialect::sqlite);
    EXPECT_TRUE(engine->messages().isEmpty());
    EXPECT_EQ(engine->lastError(), std::nullopt);
    // Reset does not end the running request. The engine stays busy until that one finishes, and
    // what it still delivers must not reach the emptied list.
    EXPECT_TRUE(engine->isResponding());
    waitUntil([&] { return !engine->isResponding(); });
    EXPECT_TRUE(engine->messages().isEmpty());
    EXPECT_TRUE(engine->includeResults());
    EXPECT_EQ(engine->dialect(), SQLDialect::sqlite);

    EXPECT_TRUE(send(QStringLiteral("after")));
    // Request 0 was the abandoned stream. The next one holds the new dialect's instructions and
    // the question, with nothing of the old conversation.
    const QJsonArray sent = sentMessages(1);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].toObject().value(QStringLiteral("content")).toString(), AIContext::instructions(SQLDialect::sqlite));
}

} // namespace
