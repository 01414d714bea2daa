/*
 * Carries a request to the model and its answer back into the conversation. `send` probes
 * availability, adds the user's line, then waits for one structured answer or a stream of
 * snapshots, and turns failures into the last error. The coroutines can outlast the assistant, so
 * they check a QPointer after a wait before touching a member. A reset swaps the model session and
 * raises the epoch, by which late answers are recognised.
 */
#include "session/AIAssistant.h"

#include "platform/LanguageModelSession.h"

#include <QPointer>

namespace marlox {

// Members are initialised in declaration order, so the availability is read through `model` before
// m_model takes the pointer; declaring m_model first would leave a null one to read.
AIAssistant::AIAssistant(std::shared_ptr<LanguageModel> model, QObject *parent)
    : QObject(parent),
      m_availability(model->availability()),
      m_isResponding(false),
      m_includeResults(false),
      m_dialect(SQLDialect::postgres),
      m_model(std::move(model))
{
    // A QCoro task starts at once and runs on after its handle is dropped.
    [[maybe_unused]] auto probe = checkAvailability();
}

AIAssistant::~AIAssistant() = default;

QString AIAssistant::setupHelp()
{
    return QStringLiteral(
        "The assistant runs on a local model server on this computer; nothing is sent anywhere else.\n\n"
        "1. Start a local model server that speaks the OpenAI-compatible chat API, for example Ollama "
        "(\"ollama serve\") or a llama.cpp server.\n"
        "2. Install a model in it, for example \"ollama pull llama3.2\".\n"
        "3. If the server is not at http://127.0.0.1:11434/v1, set TOVARIN_LLM_URL to its address (127.0.0.1, ::1 "
        "or localhost only) before starting Tovarin.\n"
        "4. To choose a model other than the first one the server lists, set TOVARIN_LLM_MODEL. "
        "TOVARIN_LLM_CONTEXT_CHARS sets how many characters of conversation one request may carry.\n\n"
        "Then press Check Again.");
}

void AIAssistant::startModelSession()
{
    m_session = std::make_shared<LanguageModelSession>(m_model, AIContext::instructions(m_dialect));
}

void AIAssistant::reset(SQLDialect dialect)
{
    // The dialect goes first, as the new session's instructions are made from it. isResponding is
    // left alone: a running request clears it when it ends.
    setDialect(dialect);
    startModelSession();
    ++m_epoch;
    setMessages({});
    setLastError(std::nullopt);
}

QCoro::Task<void> AIAssistant::checkAvailability()
{
    const QPointer<AIAssistant> self(this);
    const std::shared_ptr<LanguageModel> model = m_model;
    const LanguageModelAvailability availability = co_await model->checkAvailability();
    if (self)
        setAvailability(availability);
}

void AIAssistant::appendMessage(AIMessage message)
{
    QList<AIMessage> list = m_messages;
    list.append(std::move(message));
    setMessages(list);
}

// The epoch tells conversations apart where the index cannot: an answer begun at epoch 3 is
// dropped at epoch 4, even if the new list has a message at that index.
void AIAssistant::updateMessage(qsizetype index, quint64 epoch, const std::function<void(AIMessage &)> &change)
{
    if (epoch != m_epoch || index >= m_messages.size())
        return;
    QList<AIMessage> list = m_messages;
    change(list[index]);
    setMessages(list);
}

QCoro::Task<bool> AIAssistant::send(QString text, AIAction action, QString schema, std::optional<QString> sql,
                                    std::optional<QString> error, std::optional<QString> results,
                                    std::optional<QString> explain)
{
    const QPointer<AIAssistant> self(this);
    co_await checkAvailability();
    if (!self || !m_availability.isAvailable())
        co_return false;
    if (!m_session)
        startModelSession();
    // Tested after the probe's wait, with no suspension before setIsResponding(true): of two
    // requests waiting on the probe, the second to resume finds the first one running.
    if (m_isResponding)
        co_return false;

    const QString prompt = AIContext::prompt(action, text, schema, sql, error, results, explain);
    QString userLine;
    if (action == AIAction::chat && !text.isEmpty())
        userLine = text;
    else if (!text.isEmpty())
        userLine = toString(action) + QStringLiteral(": ") + text;
    else
        userLine = toString(action);
    appendMessage({QUuid::createUuid(), AIMessage::Role::user, userLine, std::nullopt});
    setIsResponding(true);
    setLastError(std::nullopt);

    // A reset replaces the model session while this answer runs; the request keeps its own.
    const std::shared_ptr<LanguageModelSession> session = m_session;
    const quint64 epoch = m_epoch;
    try {
        if (action == AIAction::writeSQL) {
            const GenerationSchema schemaOfAnswer = SQLSuggestion::generationSchema();
            const QJsonObject content = co_await session->respond(prompt, schemaOfAnswer, true);
            if (!self)
                co_return true;
            const std::optional<SQLSuggestion> suggestion = SQLSuggestion::fromGenerated(content);
            if (epoch == m_epoch && suggestion)
                appendMessage({QUuid::createUuid(), AIMessage::Role::assistant, suggestion->explanation, suggestion->sql});
        } else {
            appendMessage({QUuid::createUuid(), AIMessage::Role::assistant, QString(), std::nullopt});
            // The placeholder's index stays valid while the epoch holds, as no second request can
            // append during this one.
            const qsizetype index = m_messages.size() - 1;
            // Each snapshot replaces the message's whole text; it is not added to the one before.
            const std::function<void(const QString &)> onSnapshot = [self, index, epoch](const QString &snapshot) {
                if (self)
                    self->updateMessage(index, epoch, [&](AIMessage &message) { message.text = snapshot; });
            };
            const QString answer = co_await session->streamResponse(prompt, onSnapshot);
            if (!self)
                co_return true;
            // SQL is taken once, from the finished answer, since a snapshot may end inside a
            // statement.
            updateMessage(index, epoch, [&](AIMessage &message) {
                message.text = answer;
                message.sql = AIContext::extractSQL(answer);
            });
        }
    } catch (const LanguageModelError &failure) {
        if (!self)
            co_return true;
        if (failure.kind() == LanguageModelError::Kind::exceededContextWindowSize) {
            // Only the model's memory starts over; the messages and the epoch stay, so the user
            // still sees the conversation.
            startModelSession();
            setLastError(kOverflowMessage);
        } else {
            setLastError(failure.message());
        }
    } catch (const std::exception &failure) {
        if (!self)
            co_return true;
        setLastError(QString::fromUtf8(failure.what()));
    }
    // The failures handled above end here too, so the assistant is free again; true says the
    // request was taken, not that it was answered.
    setIsResponding(false);
    co_return true;
}

} // namespace marlox
