#pragma once

#include "model/GenerationSchema.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace marlox {

// What the local model server sends back, read without any network in sight: the body
// of a structured answer, and the event stream of a streamed one. Both fail with
// LanguageModelError.

// The object a structured answer's first choice carries as its message content; every
// property of `schema` must be a string. `content` receives the raw content text.
QJsonObject structuredAnswer(const QByteArray &body, const GenerationSchema &schema, QString &content);

// Reads a chat-completions event stream: "data: " lines carrying a JSON chunk whose
// first choice holds a piece of the answer, and "data: [DONE]" at the end. Bytes may
// arrive cut anywhere.
class ChatStreamReader {
public:
    // Returns whether the text grew.
    bool feed(const QByteArray &bytes);
    bool done() const { return m_done; }
    const QString &text() const { return m_text; }

private:
    QByteArray m_buffer;
    QString m_text;
    bool m_done = false;
};

} // namespace marlox
