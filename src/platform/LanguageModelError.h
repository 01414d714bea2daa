#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace marlox {

// Why a model request failed. The conversation overflowing the model's context is told
// apart from every other failure, because the caller then starts a fresh conversation.
class LanguageModelError : public std::exception {
public:
    enum class Kind { exceededContextWindowSize, generationFailed, unreachable };

    LanguageModelError(Kind kind, QString message);

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    // The error a server's non-success answer stands for: a context-size error (type
    // "exceed_context_size_error", code "context_length_exceeded", or a message saying
    // the context is exceeded) is the overflow; anything else keeps the server's message.
    static LanguageModelError fromServerAnswer(int status, const QByteArray &body);

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};

} // namespace marlox
