/*
 * Turns a failed server answer into an exception whose kind tells callers whether the conversation
 * outgrew the context or something else went wrong. The body is read leniently, so malformed JSON
 * still yields a usable error.
 */
#include "platform/LanguageModelError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace marlox {

// The UTF-8 copy is made from the member, since the parameter has already been moved from; this
// relies on m_message being declared before m_utf8.
LanguageModelError::LanguageModelError(Kind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_utf8(m_message.toUtf8())
{
}

LanguageModelError LanguageModelError::fromServerAnswer(int status, const QByteArray &body)
{
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    const QJsonValue error = root.value(QStringLiteral("error"));
    QString message;
    QString type;
    QString code;
    if (error.isObject()) {
        const QJsonObject fields = error.toObject();
        message = fields.value(QStringLiteral("message")).toString();
        type = fields.value(QStringLiteral("type")).toString();
        // Going through a variant also accepts a numeric code, which toString() alone would turn
        // into empty text.
        code = fields.value(QStringLiteral("code")).toVariant().toString();
    } else if (error.isString()) {
        message = error.toString();
    }

    // "Context length exceeded" matches, because only " length " separates the two words.
    static const QRegularExpression exceeded(
        QStringLiteral("context.{0,40}(exceed|too long|overflow)|exceed.{0,40}context"),
        QRegularExpression::CaseInsensitiveOption);
    if (type == u"exceed_context_size_error" || code == u"context_length_exceeded" || exceeded.match(message).hasMatch())
        return {Kind::exceededContextWindowSize, message};

    if (message.isEmpty())
        message = QStringLiteral("The local model server answered with HTTP status %1.").arg(status);
    return {Kind::generationFailed, message};
}

} // namespace marlox
