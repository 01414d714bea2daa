/*
 * Tests the local language model client from the inside out: which base URLs it accepts, how
 * environment variables become a configuration, how error bodies are classified, and then whole
 * exchanges with a scripted HTTP server. The fixture builds models that point at that server. A
 * test queues the answers it wants, runs the client's coroutines to their end, and looks at the
 * result and at the requests the server recorded. Tests that open a session run checkAvailability
 * first, as that check settles which model is used.
 */
#include "model/AIContext.h"
#include "platform/LanguageModel.h"
#include "platform/LanguageModelSession.h"
#include "support/EventWait.h"
#include "support/RunTask.h"
#include "support/ScriptedModelServer.h"

#include <QJsonArray>
#include <QNetworkProxyFactory>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;
using Reason = LanguageModelAvailability::Reason;
using Answer = ScriptedModelServer::Answer;

namespace {

// ---- the URL rule: pure, so no case sends anything anywhere

TEST(LanguageModelURL, OnlyLoopbackHostsAreAllowed)
{
    struct Case {
        const char *text;
        const char *expected; // nullptr: refused
    };
    const Case cases[] = {
        {"http://127.0.0.1:11434/v1", "http://127.0.0.1:11434/v1"},
        {"http://127.0.0.1:8080/v1/", "http://127.0.0.1:8080/v1"},
        {"http://[::1]:8080/v1", "http://[::1]:8080/v1"},
        {"http://localhost:11434/v1", "http://127.0.0.1:11434/v1"},
        {"http://LOCALHOST:11434/v1", "http://127.0.0.1:11434/v1"},
        {"https://127.0.0.1/v1", "https://127.0.0.1/v1"},
        {"http://127.0.0.2:11434/v1", nullptr},
        {"http://10.0.0.5:11434/v1", nullptr},
        {"http://example.com/v1", nullptr},
        {"http://localhost.example.com/v1", nullptr},
        {"http://127.0.0.1.example.com/v1", nullptr},
        {"http://user:pw@127.0.0.1:11434/v1", nullptr},
        {"http://127.0.0.1:11434/v1?next=http://example.com", nullptr},
        {"ftp://127.0.0.1/v1", nullptr},
        {"file:///tmp/socket", nullptr},
        {"127.0.0.1:11434", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<QUrl> url = LanguageModelConfig::loopbackURL(QString::fromLatin1(c.text));
        // The message dereferences url only when the expectation fails, which is when it holds a
        // value. In the other branch "(refused)" stands for an empty result, so an unexpected
        // refusal is printed instead of dereferenced.
        if (!c.expected)
            EXPECT_FALSE(url) << c.text << " was allowed as " << url->toString().toStdString();
        else
            EXPECT_EQ(url ? url->toString() : QStringLiteral("(refused)"), QString::fromLatin1(c.expected)) << c.text;
    }
}

TEST(LanguageModelURL, EnvironmentChoosesURLModelAndBudget)
{
    qputenv("TOVARIN_LLM_URL", "http://example.com/v1");
    qputenv("TOVARIN_LLM_MODEL", " llama3.2 ");
    qputenv("TOVARIN_LLM_CONTEXT_CHARS", "900");
    const LanguageModelConfig refused = LanguageModelConfig::fromEnvironment();
    // A refused URL does not fall back to the default address: baseURL stays empty, and the text
    // is kept in refusedURL so that it can be reported.
    EXPECT_FALSE(refused.baseURL);
    EXPECT_EQ(refused.refusedURL, QStringLiteral("http://example.com/v1"));
    // The spaces around the name in the variable are trimmed.
    EXPECT_EQ(refused.model, QStringLiteral("llama3.2"));
    EXPECT_EQ(refused.contextCharacters, 900);

    // Clearing the variables sets up the check of the defaults and also keeps them from later
    // tests, since the environment belongs to the whole process.
    qunsetenv("TOVARIN_LLM_URL");
    qunsetenv("TOVARIN_LLM_MODEL");
    qunsetenv("TOVARIN_LLM_CONTEXT_CHARS");
    const LanguageModelConfig defaults = LanguageModelConfig::fromEnvironment();
    EXPECT_EQ(defaults.baseURL->toString(), QStringLiteral("http://127.0.0.1:11434/v1"));
    EXPECT_FALSE(defaults.model);
    EXPECT_EQ(defaults.contextCharacters, LanguageModelConfig::kDefaultContextCharacters);
}

TEST(LanguageModelErrors, ContextSizeErrorsAreTheOverflow)
{
    struct Case {
        QByteArray body;
        LanguageModelError::Kind kind;
    };
    // Every body is passed with status 400, so the body alone decides. The overflow is recognised
    // by the error's type, by its code, or by the wording when the error is a bare string; other
    // JSON and text that is not JSON count as a general failure.
    const Case cases[] = {
        {R"({"error":{"code":400,"message":"request too big","type":"exceed_context_size_error"}})",
         LanguageModelError::Kind::exceededContextWindowSize},
        {R"({"error":{"message":"x","type":"invalid_request_error","code":"context_length_exceeded"}})",
         LanguageModelError::Kind::exceededContextWindowSize},
        {R"({"error":"the input length exceeds the context length"})", LanguageModelError::Kind::exceededContextWindowSize},
        {R"({"error":{"message":"model 'x' not found"}})", LanguageModelError::Kind::generationFailed},
        {"<html>bad gateway</html>", LanguageModelError::Kind::generationFailed},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LanguageModelError::fromServerAnswer(400, c.body).kind(), c.kind) << c.body.toStdString();
    // With no body to quote, the message is made from the status.
    EXPECT_EQ(LanguageModelError::fromServerAnswer(502, "").message(),
              QStringLiteral("The local model server answered with HTTP status 502."));
}

// ---- against the scripted server

class LanguageModelTest : public ::testing::Test {
protected:
    std::shared_ptr<LanguageModel> model(std::optional<QString> name = std::nullopt, qsizetype budget = 100000)
    {
        LanguageModelConfig config;
        config.baseURL = LanguageModelConfig::loopbackURL(server.baseURL());
        config.model = std::move(name);
        // The default of 100000 is far above what these tests send, so the budget matters only
        // where a test passes a smaller one.
        config.contextCharacters = budget;
        // Answers that hang are given up after 800 ms, which keeps those tests short.
        config.transferTimeout = std::chrono::milliseconds(800);
        return std::make_shared<LanguageModel>(config);
    }

    // Takes a callable, not a task, so that the request also starts inside the try. The parameter
    // keeps the lambda alive while its coroutine runs; a lambda's captures live in the lambda
    // object, not in the coroutine frame.
    static LanguageModelError::Kind failureKind(std::function<QCoro::Task<void>()> request)
    {
        try {
            runTask(request());
        } catch (const LanguageModelError &error) {
            return error.kind();
        }
        // The test has failed by now, and the value returned next only satisfies the signature.
        ADD_FAILURE() << "the request succeeded";
        return LanguageModelError::Kind::unreachable;
    }

    // Each test has its own server, so queued answers and recorded requests do not carry over.
    ScriptedModelServer server;
};

TEST_F(LanguageModelTest, AvailabilityFollowsTheModelList)
{
    server.setModels({QStringLiteral("qwen2.5:7b"), QStringLiteral("llama3.2:latest")});
    struct Case {
        std::optional<QString> wanted;
        std::optional<Reason> reason;
        QString chosen;
    };
    // With no name wanted the first listed model is taken. The ":latest" tag is optional in both
    // directions: "llama3.2" finds "llama3.2:latest", and "qwen2.5:7b:latest" finds "qwen2.5:7b".
    // A name without a match leaves the chosen model empty.
    const Case cases[] = {
        {std::nullopt, std::nullopt, QStringLiteral("qwen2.5:7b")},
        {QStringLiteral("llama3.2"), std::nullopt, QStringLiteral("llama3.2:latest")},
        {QStringLiteral("llama3.2:latest"), std::nullopt, QStringLiteral("llama3.2:latest")},
        {QStringLiteral("qwen2.5:7b:latest"), std::nullopt, QStringLiteral("qwen2.5:7b")},
        {QStringLiteral("mistral"), Reason::modelNotPresent, QString()},
    };
    for (const Case &c : cases) {
        const auto lm = model(c.wanted);
        const LanguageModelAvailability availability = runTask(lm->checkAvailability());
        EXPECT_EQ(availability.unavailableReason, c.reason) << c.wanted.value_or(QStringLiteral("(first)")).toStdString();
        EXPECT_EQ(lm->availability(), availability);
        EXPECT_EQ(lm->modelName(), c.chosen);
    }

    // A server that runs but lists nothing is reported like a missing model, even when no
    // particular one was asked for.
    server.setModels({});
    EXPECT_EQ(runTask(model()->checkAvailability()).unavailableReason, Reason::modelNotPresent);
}

TEST_F(LanguageModelTest, NoServerIsServiceNotRunningAndOddAnswersAreOther)
{
    LanguageModelConfig closed;
    {
        // Port 0 lets the system pick a free port. The probe stops listening at the end of the
        // block, which leaves an address where connections are refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closed.baseURL = LanguageModelConfig::loopbackURL(QStringLiteral("http://127.0.0.1:%1/v1").arg(probe.serverPort()));
    }
    EXPECT_EQ(runTask(std::make_shared<LanguageModel>(closed)->checkAvailability()).unavailableReason,
              Reason::serviceNotRunning);

    // There is no baseURL here, so the check has no server to ask, and its detail has to name the
    // refused host.
    LanguageModelConfig refused;
    refused.refusedURL = QStringLiteral("http://example.com/v1");
    const LanguageModelAvailability offMachine = runTask(std::make_shared<LanguageModel>(refused)->checkAvailability());
    EXPECT_EQ(offMachine.unavailableReason, Reason::other);
    EXPECT_TRUE(offMachine.detail.contains(u"example.com"));

    // A 500 proves that something is listening, so the reason is other. The hanging answer below
    // runs into the 800 ms timeout and counts as a service that is not running.
    server.setModelsAnswer(Answer::error(500, R"({"error":"boom"})"));
    EXPECT_EQ(runTask(model()->checkAvailability()).unavailableReason, Reason::other);

    server.setModelsAnswer(Answer::hanging());
    EXPECT_EQ(runTask(model()->checkAvailability()).unavailableReason, Reason::serviceNotRunning);
}

TEST_F(LanguageModelTest, ARedirectIsNeverFollowed)
{
    ScriptedModelServer elsewhere;
    server.setModelsAnswer(Answer::redirectTo(elsewhere.baseURL() + QStringLiteral("/models")));
    EXPECT_EQ(runTask(model()->checkAvailability()).unavailableReason, Reason::other);

    server.setModelsAnswer(Answer::streamed({}));
    const auto lm = model();
    runTask(lm->checkAvailability());
    // The chat request is redirected as well, because following redirects has to be off for both
    // kinds of request.
    server.enqueue(Answer::redirectTo(elsewhere.baseURL() + QStringLiteral("/chat/completions")));
    LanguageModelSession session(lm, QStringLiteral("rules"));
    EXPECT_EQ(failureKind([&]() -> QCoro::Task<void> { co_await session.streamResponse(QStringLiteral("hi"), {}); }),
              LanguageModelError::Kind::generationFailed);
    // A redirect that was followed might connect only after the failure is reported, so the event
    // loop gets 200 ms before the connections are counted.
    pumpEvents(200);
    EXPECT_EQ(elsewhere.connections(), 0);
}

TEST_F(LanguageModelTest, SystemProxiesAreNotUsedForTheLocalServer)
{
    QTcpServer deadProxy; // accepts, never answers: a proxy that would swallow the request
    deadProxy.listen(QHostAddress::LocalHost, 0);
    const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(deadProxy.serverPort());
    qputenv("http_proxy", proxy);
    qputenv("HTTP_PROXY", proxy);
    qputenv("no_proxy", "");
    // From here on Qt takes its proxies from the system, which includes these variables on Linux.
    // A client that did not opt out would send its requests to the dead proxy.
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    const auto lm = model();
    const LanguageModelAvailability availability = runTask(lm->checkAvailability());
    LanguageModelSession session(lm, QStringLiteral("rules"));
    const QString answer = runTask(session.streamResponse(QStringLiteral("hi"), {}));

    // The proxy settings apply to the whole process, so they are undone before the results are
    // checked; later tests would otherwise inherit them.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    qunsetenv("no_proxy");
    EXPECT_TRUE(availability.isAvailable());
    EXPECT_EQ(answer, QStringLiteral("OK"));
    // Nothing here takes connections off this server's queue, so even one that was closed again
    // would still show as pending.
    EXPECT_FALSE(deadProxy.hasPendingConnections());
}

TEST_F(LanguageModelTest, TheTranscriptIsResentWithEveryRequest)
{
    const auto lm = model();
    runTask(lm->checkAvailability());
    // The answers are used in the order they are queued: the stream for the first request, the
    // structured one for the second.
    server.enqueue(Answer::streamed({QStringLiteral("Fir"), QStringLiteral("st")}));
    server.enqueue(Answer::structured(QStringLiteral(R"({"sql":"SELECT 1","explanation":"One."})")));
    LanguageModelSession session(lm, QStringLiteral("Be brief."));

    QStringList snapshots;
    EXPECT_EQ(runTask(session.streamResponse(QStringLiteral("one"), [&](const QString &text) { snapshots << text; })),
              QStringLiteral("First"));
    // The callback receives the whole text so far, not the latest piece: the pieces are "Fir" and
    // "st", yet the last snapshot is "First".
    EXPECT_EQ(snapshots.last(), QStringLiteral("First"));
    const QJsonObject answer =
        runTask(session.respond(QStringLiteral("two"), SQLSuggestion::generationSchema(), true));
    EXPECT_EQ(SQLSuggestion::fromGenerated(answer), (SQLSuggestion{QStringLiteral("SELECT 1"), QStringLiteral("One.")}));

    const QList<ScriptedModelServer::Request> chat = server.chatRequests();
    ASSERT_EQ(chat.size(), 2);
    const QJsonObject first = chat[0].json();
    EXPECT_EQ(first.value(QStringLiteral("model")).toString(), QStringLiteral("tovarin-test:latest"));
    EXPECT_TRUE(first.value(QStringLiteral("stream")).toBool());
    EXPECT_FALSE(first.contains(QStringLiteral("response_format")));

    const QJsonObject second = chat[1].json();
    EXPECT_FALSE(second.value(QStringLiteral("stream")).toBool());
    const QJsonArray messages = second.value(QStringLiteral("messages")).toArray();
    // The second request carries the system rules, the prompt "one", the answer "First" and the
    // new prompt, so 4 messages. The server gets the earlier turn only because the session sends
    // it again.
    ASSERT_EQ(messages.size(), 4);
    const QStringList roles = {QStringLiteral("system"), QStringLiteral("user"), QStringLiteral("assistant"),
                               QStringLiteral("user")};
    for (qsizetype i = 0; i < 4; ++i)
        EXPECT_EQ(messages[i].toObject().value(QStringLiteral("role")).toString(), roles[i]);
    EXPECT_EQ(messages[0].toObject().value(QStringLiteral("content")).toString(), QStringLiteral("Be brief."));
    EXPECT_EQ(messages[2].toObject().value(QStringLiteral("content")).toString(), QStringLiteral("First"));
    EXPECT_TRUE(messages[3].toObject().value(QStringLiteral("content")).toString().startsWith(u"two\n\nAnswer with a JSON object"));

    // The schema goes out with its properties in the order the model should write them.
    const QByteArray raw = chat[1].body;
    // The raw bytes are searched because QJsonObject sorts its keys: after parsing, "explanation"
    // would come before "sql" whatever order was sent.
    EXPECT_TRUE(raw.contains(R"("response_format":{"type":"json_schema","json_schema":{"name":"SQLSuggestion")"));
    EXPECT_LT(raw.indexOf(R"("sql":{"type":"string","description":"One SQL statement)"),
              raw.indexOf(R"("explanation":{"type":"string")"));
    EXPECT_TRUE(raw.contains(R"("required":["sql","explanation"])"));
    // Two prompts and two answers make 4 entries; the system rules are not counted in the
    // transcript.
    EXPECT_EQ(session.transcript().size(), 4);
}

TEST_F(LanguageModelTest, FailuresAreToldApartAndAddNoTurn)
{
    // The small budget of 400 is for the last part of the test; the short requests before it fit
    // easily.
    const auto lm = model(std::nullopt, 400);
    runTask(lm->checkAvailability());
    LanguageModelSession session(lm, QStringLiteral("rules"));
    auto stream = [&]() -> QCoro::Task<void> { co_await session.streamResponse(QStringLiteral("hi"), {}); };
    auto structured = [&]() -> QCoro::Task<void> {
        co_await session.respond(QStringLiteral("hi"), SQLSuggestion::generationSchema(), false);
    };

    // This is valid JSON but lacks the required "explanation". The next answer is not JSON at all,
    // and both count as a failed generation.
    server.enqueue(Answer::structured(QStringLiteral(R"({"sql":"SELECT 1"})")));
    EXPECT_EQ(failureKind(structured), LanguageModelError::Kind::generationFailed);
    server.enqueue(Answer::structured(QStringLiteral("SELECT 1")));
    EXPECT_EQ(failureKind(structured), LanguageModelError::Kind::generationFailed);
    server.enqueue(Answer::error(400, R"({"error":{"type":"exceed_context_size_error","message":"too long"}})"));
    EXPECT_EQ(failureKind(stream), LanguageModelError::Kind::exceededContextWindowSize);
    server.enqueue(Answer::hanging());
    EXPECT_EQ(failureKind(stream), LanguageModelError::Kind::unreachable);
    // After four failed requests the transcript is still empty, so a prompt without an answer is
    // not resent with the next request.
    EXPECT_EQ(session.transcript().size(), 0);

    // Past the budget the request never leaves.
    const qsizetype sent = server.chatRequests().size();
    // 300 characters of rules and 200 of prompt make at least 500, over the budget of 400. Each
    // would fit alone, so the rules have to be counted along with the prompt.
    LanguageModelSession big(lm, QString(300, u'x'));
    auto tooBig = [&]() -> QCoro::Task<void> { co_await big.streamResponse(QString(200, u'y'), {}); };
    EXPECT_EQ(failureKind(tooBig), LanguageModelError::Kind::exceededContextWindowSize);
    // An unchanged count shows that the size is checked before anything is sent, not learnt from a
    // server error.
    EXPECT_EQ(server.chatRequests().size(), sent);
}

TEST_F(LanguageModelTest, AStreamCutShortFailsAfterItsPieces)
{
    const auto lm = model();
    runTask(lm->checkAvailability());
    LanguageModelSession session(lm, QStringLiteral("rules"));
    // The server sends both pieces and then drops the connection before the stream is properly
    // finished.
    server.enqueue(Answer::droppedAfter({QStringLiteral("Half "), QStringLiteral("an answer")}));
    QString last;
    try {
        runTask(session.streamResponse(QStringLiteral("hi"), [&](const QString &text) { last = text; }));
        ADD_FAILURE() << "an early close succeeded";
    } catch (const LanguageModelError &error) {
        EXPECT_EQ(error.kind(), LanguageModelError::Kind::generationFailed);
    }
    // The pieces reach the callback as they arrive, so the caller has seen the partial text by the
    // time the request fails.
    EXPECT_EQ(last, QStringLiteral("Half an answer"));
    // The half answer is not kept, or it would go out as an assistant turn with the next request.
    EXPECT_TRUE(session.transcript().isEmpty());
}

} // namespace
