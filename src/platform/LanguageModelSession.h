#pragma once

#include "model/GenerationSchema.h"
#include "platform/LanguageModel.h"
#include "platform/LanguageModelError.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace marlox {

// One conversation with the local model: the instructions and every completed turn,
// all of which are sent again with each request (the server keeps nothing). Requests
// fail with LanguageModelError; a failed request adds no turn.
class LanguageModelSession {
public:
    struct Turn {
        QString role; // "user" or "assistant"
        QString content;
        friend bool operator==(const Turn &, const Turn &) = default;
    };

    LanguageModelSession(std::shared_ptr<LanguageModel> model, QString instructions);

    const QString &instructions() const { return m_instructions; }
    const QList<Turn> &transcript() const { return m_transcript; }

    // One structured answer: an object with every property of `schema` as a string. With
    // `includeSchemaInPrompt` the prompt also describes the object, for models that do not
    // follow the response format on their own. A missing property is a generation
    // failure.
    QCoro::Task<QJsonObject> respond(QString prompt, GenerationSchema schema, bool includeSchemaInPrompt);
    // A streamed answer: `onSnapshot` hears the whole text so far after every piece, on
    // the GUI thread. Returns the final text. An answer that ends without the server's
    // end mark fails; the snapshots already delivered stay the caller's.
    QCoro::Task<QString> streamResponse(QString prompt, std::function<void(const QString &)> onSnapshot);

private:
    QByteArray requestBody(const QString &prompt, bool stream, const GenerationSchema *schema) const;
    // Fails with the overflow error when the conversation and `prompt` exceed the
    // configured budget.
    void checkBudget(const QString &prompt) const;
    QNetworkReply *send(const QByteArray &body);

    std::shared_ptr<LanguageModel> m_model;
    QString m_instructions;
    QList<Turn> m_transcript;
};

} // namespace marlox
