/*
 * Carries on a conversation by sending the instructions, the earlier turns and the new prompt with
 * each request. Both request methods check the size budget, post the body, suspend until the reply
 * finishes, and add the user and assistant turns only after the answer has passed its checks. The
 * structured path reads the body once at the end, while the streaming path feeds bytes to a reader
 * as they arrive and postpones errors until the coroutine resumes.
 */
#include "platform/LanguageModelSession.h"

#include "model/OrderedJsonObject.h"
#include "platform/LanguageModelReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroSignal>

namespace marlox {

namespace {

const QString kChatPath = QStringLiteral("/chat/completions");

LanguageModelError generationFailure(const QString &message)
{
    return {LanguageModelError::Kind::generationFailed, message};
}

int httpStatus(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Fails for every reply that is not a success; 3xx included, since redirects are never
// followed.
void throwUnlessSuccess(QNetworkReply &reply, const QByteArray &body)
{
    const int status = httpStatus(reply);
    // Without an HTTP status the attribute converts to 0, meaning no HTTP answer arrived. This
    // must come before the range check below, which would otherwise treat it as a server answer.
    if (status == 0)
        throw LanguageModelError(LanguageModelError::Kind::unreachable, LanguageModel::transportFailure(reply));
    if (status >= 300 && status < 400)
        throw generationFailure(QStringLiteral("The local model server answered with a redirect, which Tovarin does not follow."));
    if (status < 200 || status >= 300)
        throw LanguageModelError::fromServerAnswer(status, body);
}

} // namespace

LanguageModelSession::LanguageModelSession(std::shared_ptr<LanguageModel> model, QString instructions)
    : m_model(std::move(model)), m_instructions(std::move(instructions))
{
}

void LanguageModelSession::checkBudget(const QString &prompt) const
{
    // Counts UTF-16 units of message text, not tokens or JSON overhead. A total equal to the limit
    // passes: with 16000, instructions of 1000, turns of 14000 and a prompt of 1000 are accepted,
    // and one more character is refused.
    qsizetype total = m_instructions.size() + prompt.size();
    for (const Turn &turn : m_transcript)
        total += turn.content.size();
    if (total > m_model->config().contextCharacters)
        throw LanguageModelError(LanguageModelError::Kind::exceededContextWindowSize,
                                 QStringLiteral("The conversation is longer than the model's context."));
}

// The order is system instructions, past turns oldest first, then the new prompt, which is not yet
// in the transcript. A null schema leaves out the response format.
QByteArray LanguageModelSession::requestBody(const QString &prompt, bool stream, const GenerationSchema *schema) const
{
    QJsonArray messages;
    messages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), m_instructions}});
    for (const Turn &turn : m_transcript)
        messages.append(QJsonObject{{QStringLiteral("role"), turn.role}, {QStringLiteral("content"), turn.content}});
    messages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), prompt}});

    OrderedJsonObject body;
    body.insert(QStringLiteral("model"), m_model->modelName());
    body.insert(QStringLiteral("messages"), messages);
    body.insert(QStringLiteral("stream"), stream);
    if (schema) {
        body.insert(QStringLiteral("response_format"),
                    OrderedJsonObject()
                        .insert(QStringLiteral("type"), QStringLiteral("json_schema"))
                        .insert(QStringLiteral("json_schema"), OrderedJsonObject()
                                                                   .insert(QStringLiteral("name"), schema->name)
                                                                   .insert(QStringLiteral("strict"), true)
                                                                   .insert(QStringLiteral("schema"), schema->jsonSchema())));
    }
    return body.toCompactJson();
}

QNetworkReply *LanguageModelSession::send(const QByteArray &body)
{
    QNetworkReply *reply = m_model->post(kChatPath, body);
    if (!reply)
        throw LanguageModelError(LanguageModelError::Kind::unreachable,
                                 QStringLiteral("TOVARIN_LLM_URL is not on this computer."));
    return reply;
}

// Parameters are taken by value because the coroutine uses them after suspending, when a caller's
// temporaries may be gone.
QCoro::Task<QJsonObject> LanguageModelSession::respond(QString prompt, GenerationSchema schema, bool includeSchemaInPrompt)
{
    // The caller keeps the session; the model must outlive the reply.
    const std::shared_ptr<LanguageModel> model = m_model;
    // This extended text is what gets measured, sent and recorded, so later requests repeat
    // exactly what the model saw.
    QString sent = prompt;
    if (includeSchemaInPrompt)
        sent += QStringLiteral("\n\nAnswer with a JSON object of this schema:\n") + QString::fromUtf8(schema.jsonSchema().toCompactJson());
    checkBudget(sent);

    // Deletion is deferred because the coroutine may be resumed from inside the reply's own
    // finished signal, where deleting the sender directly would be unsafe.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        send(requestBody(sent, false, &schema)), [](QNetworkReply *r) { r->deleteLater(); });
    co_await qCoro(reply.get(), &QNetworkReply::finished);
    const QByteArray body = reply->readAll();
    throwUnlessSuccess(*reply, body);

    QString content;
    // Throws on an unusable answer before either turn is appended, so the transcript keeps its
    // user and assistant pairs.
    const QJsonObject object = structuredAnswer(body, schema, content);
    m_transcript.append({QStringLiteral("user"), sent});
    m_transcript.append({QStringLiteral("assistant"), content});
    co_return object;
}

QCoro::Task<QString> LanguageModelSession::streamResponse(QString prompt, std::function<void(const QString &)> onSnapshot)
{
    const std::shared_ptr<LanguageModel> model = m_model;
    checkBudget(prompt);

    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        send(requestBody(prompt, true, nullptr)), [](QNetworkReply *r) { r->deleteLater(); });
    ChatStreamReader reader;
    QByteArray errorBody;
    std::exception_ptr streamError;
    QNetworkReply *raw = reply.get();
    // The handler refers to this coroutine's locals, so it is disconnected once the reply has
    // finished. Using the reply as context also ends the connection when the reply is destroyed.
    QObject::connect(raw, &QIODevice::readyRead, raw, [&, raw] {
        const int status = httpStatus(*raw);
        // A failed answer carries an error document rather than events, so its bytes are collected
        // for the error message instead of reaching the reader.
        if (status < 200 || status >= 300) {
            errorBody += raw->readAll();
            return;
        }
        if (streamError || reader.done()) {
            raw->readAll();
            return;
        }
        // An exception must not escape into Qt's signal delivery, whether it comes from the reader
        // or from the callback. It is stored before the abort, because aborting emits finished and
        // can resume the coroutine, which looks for it.
        try {
            if (reader.feed(raw->readAll()) && onSnapshot)
                onSnapshot(reader.text());
        } catch (...) {
            streamError = std::current_exception();
            raw->abort();
        }
    });
    co_await qCoro(raw, &QNetworkReply::finished);
    QObject::disconnect(raw, &QIODevice::readyRead, raw, nullptr);

    // Checked first: the abort above leaves the reply canceled, and the later checks would hide
    // the real cause.
    if (streamError)
        std::rethrow_exception(streamError);
    const int status = httpStatus(*raw);
    if (status < 200 || status >= 300) {
        throwUnlessSuccess(*raw, errorBody + raw->readAll());
    }
    // A success status does not prove the answer is whole; only the end mark does. A canceled
    // transfer is reported as unreachable, any other early end as a generation failure.
    if (!reader.done()) {
        if (raw->error() == QNetworkReply::OperationCanceledError)
            throw LanguageModelError(LanguageModelError::Kind::unreachable, LanguageModel::transportFailure(*raw));
        throw generationFailure(QStringLiteral("The local model server closed the answer before it ended."));
    }
    m_transcript.append({QStringLiteral("user"), prompt});
    m_transcript.append({QStringLiteral("assistant"), reader.text()});
    co_return reader.text();
}

} // namespace marlox
