#include "platform/LanguageModelSession.h"

#include "model/OrderedJsonObject.h"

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
    if (status == 0)
        throw LanguageModelError(LanguageModelError::Kind::unreachable, LanguageModel::transportFailure(reply));
    if (status >= 300 && status < 400)
        throw generationFailure(QStringLiteral("The local model server answered with a redirect, which Tovarin does not follow."));
    if (status < 200 || status >= 300)
        throw LanguageModelError::fromServerAnswer(status, body);
}

// Reads a chat-completions event stream: "data: " lines carrying a JSON chunk whose
// first choice holds a piece of the answer, and "data: [DONE]" at the end.
class ChatStreamReader {
public:
    // Returns whether the text grew.
    bool feed(const QByteArray &bytes)
    {
        m_buffer += bytes;
        bool grew = false;
        qsizetype lineEnd;
        while (!m_done && (lineEnd = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(lineEnd).trimmed();
            m_buffer.remove(0, lineEnd + 1);
            if (!line.startsWith("data:"))
                continue;
            const QByteArray data = line.mid(5).trimmed();
            if (data == "[DONE]") {
                m_done = true;
                break;
            }
            const QJsonObject chunk = QJsonDocument::fromJson(data).object();
            if (chunk.contains(QStringLiteral("error")))
                throw LanguageModelError::fromServerAnswer(200, data);
            const QJsonArray choices = chunk.value(QStringLiteral("choices")).toArray();
            if (choices.isEmpty())
                continue;
            const QString piece = choices.first()
                                      .toObject()
                                      .value(QStringLiteral("delta"))
                                      .toObject()
                                      .value(QStringLiteral("content"))
                                      .toString();
            if (!piece.isEmpty()) {
                m_text += piece;
                grew = true;
            }
        }
        return grew;
    }
    bool done() const { return m_done; }
    const QString &text() const { return m_text; }

private:
    QByteArray m_buffer;
    QString m_text;
    bool m_done = false;
};

} // namespace

LanguageModelSession::LanguageModelSession(std::shared_ptr<LanguageModel> model, QString instructions)
    : m_model(std::move(model)), m_instructions(std::move(instructions))
{
}

void LanguageModelSession::checkBudget(const QString &prompt) const
{
    qsizetype total = m_instructions.size() + prompt.size();
    for (const Turn &turn : m_transcript)
        total += turn.content.size();
    if (total > m_model->config().contextCharacters)
        throw LanguageModelError(LanguageModelError::Kind::exceededContextWindowSize,
                                 QStringLiteral("The conversation is longer than the model's context."));
}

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

QCoro::Task<QJsonObject> LanguageModelSession::respond(QString prompt, GenerationSchema schema, bool includeSchemaInPrompt)
{
    // The caller keeps the session; the model must outlive the reply.
    const std::shared_ptr<LanguageModel> model = m_model;
    QString sent = prompt;
    if (includeSchemaInPrompt)
        sent += QStringLiteral("\n\nAnswer with a JSON object of this schema:\n") + QString::fromUtf8(schema.jsonSchema().toCompactJson());
    checkBudget(sent);

    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        send(requestBody(sent, false, &schema)), [](QNetworkReply *r) { r->deleteLater(); });
    co_await qCoro(reply.get(), &QNetworkReply::finished);
    const QByteArray body = reply->readAll();
    throwUnlessSuccess(*reply, body);

    const QJsonArray choices = QJsonDocument::fromJson(body).object().value(QStringLiteral("choices")).toArray();
    const QString content = choices.first().toObject().value(QStringLiteral("message")).toObject()
                                .value(QStringLiteral("content")).toString();
    const QJsonDocument answer = QJsonDocument::fromJson(content.toUtf8());
    if (!answer.isObject())
        throw generationFailure(QStringLiteral("The model did not answer with the requested JSON object."));
    const QJsonObject object = answer.object();
    for (const GenerationSchema::Property &property : schema.properties) {
        if (!object.value(property.name).isString())
            throw generationFailure(QStringLiteral("The model's answer lacks the field “%1”.").arg(property.name));
    }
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
    QObject::connect(raw, &QIODevice::readyRead, raw, [&, raw] {
        const int status = httpStatus(*raw);
        if (status < 200 || status >= 300) {
            errorBody += raw->readAll();
            return;
        }
        if (streamError || reader.done()) {
            raw->readAll();
            return;
        }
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

    if (streamError)
        std::rethrow_exception(streamError);
    const int status = httpStatus(*raw);
    if (status < 200 || status >= 300) {
        throwUnlessSuccess(*raw, errorBody + raw->readAll());
    }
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
