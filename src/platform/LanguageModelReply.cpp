/*
 * Extracts the model's text from server JSON, either from one complete body or piece by piece from
 * an event stream. Missing or mistyped JSON levels read as empty values, so the checks on the
 * final value also catch malformed outer layers. The stream reader keeps its unread bytes, text
 * and end flag between calls, so one reader serves one answer.
 */
#include "platform/LanguageModelReply.h"

#include "platform/LanguageModelError.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace marlox {

QJsonObject structuredAnswer(const QByteArray &body, const GenerationSchema &schema, QString &content)
{
    const QJsonArray choices = QJsonDocument::fromJson(body).object().value(QStringLiteral("choices")).toArray();
    // The content is itself JSON in a string, hence the second parse below. It is assigned before
    // any check, so the caller's string changes even when this throws.
    content = choices.first().toObject().value(QStringLiteral("message")).toObject()
                  .value(QStringLiteral("content")).toString();
    const QJsonDocument answer = QJsonDocument::fromJson(content.toUtf8());
    if (!answer.isObject())
        throw LanguageModelError(LanguageModelError::Kind::generationFailed,
                                 QStringLiteral("The model did not answer with the requested JSON object."));
    const QJsonObject object = answer.object();
    for (const GenerationSchema::Property &property : schema.properties) {
        if (!object.value(property.name).isString())
            throw LanguageModelError(LanguageModelError::Kind::generationFailed,
                                     QStringLiteral("The model's answer lacks the field “%1”.").arg(property.name));
    }
    return object;
}

bool ChatStreamReader::feed(const QByteArray &bytes)
{
    m_buffer += bytes;
    bool grew = false;
    qsizetype lineEnd;
    // Only complete lines are parsed. If "data: {" arrives first, it stays in the buffer until its
    // newline comes, so a cut inside a multi-byte character does no harm either.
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
        // A chunk without text, such as one that carries only a role, does not count as growth.
        if (!piece.isEmpty()) {
            m_text += piece;
            grew = true;
        }
    }
    return grew;
}

} // namespace marlox
