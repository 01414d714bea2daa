#pragma once

#include "model/AIContext.h"
#include "model/SQLDialect.h"
#include "platform/LanguageModel.h"
#include "session/Observable.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace marlox {

class LanguageModelSession;

// One entry of the assistant's conversation.
struct AIMessage {
    enum class Role { user, assistant };

    QUuid id;
    Role role = Role::user;
    QString text;
    std::optional<QString> sql; // SQL of an assistant answer; never set for the user

    friend bool operator==(const AIMessage &, const AIMessage &) = default;
};

// The assistant of one connection session: the conversation, the model's availability
// and the last error. It turns each request into a prompt, asks the local model and
// writes the answer into the conversation, streamed or as one structured SQL suggestion.
// Nothing is stored on disk; the engine never touches the database. Lives on the GUI
// thread; at most one request runs at a time.
class AIAssistant : public QObject {
    Q_OBJECT

    MARLOX_OBSERVABLE(LanguageModelAvailability, availability, setAvailability);
    MARLOX_OBSERVABLE(QList<AIMessage>, messages, setMessages);
    MARLOX_OBSERVABLE(bool, isResponding, setIsResponding);
    MARLOX_OBSERVABLE(bool, includeResults, setIncludeResults);
    MARLOX_OBSERVABLE(std::optional<QString>, lastError, setLastError);
    MARLOX_OBSERVABLE(SQLDialect, dialect, setDialect);

public:
    static inline const QString kOverflowMessage =
        QStringLiteral("The conversation got too long for the on-device model; it was reset. Ask again.");

    // Starts asking the model for its availability at once.
    explicit AIAssistant(std::shared_ptr<LanguageModel> model = std::make_shared<LanguageModel>(),
                         QObject *parent = nullptr);
    ~AIAssistant() override;

    // A fresh conversation for `dialect`: new model session, no messages, no error. An
    // answer still streaming stops writing into the conversation.
    void reset(SQLDialect dialect);
    // Asks the model about one request. Answers whether the engine took it: a request
    // made while the model is unavailable or while another answer runs is dropped and
    // leaves no trace. Never throws.
    QCoro::Task<bool> send(QString text, AIAction action, QString schema, std::optional<QString> sql,
                           std::optional<QString> error, std::optional<QString> results, std::optional<QString> explain);
    // Reads the model's availability again.
    QCoro::Task<void> checkAvailability();

    // What to do so that the assistant can run: stands where other systems open their
    // settings, since nothing outside the program decides this here.
    static QString setupHelp();

Q_SIGNALS:
    void availabilityChanged();
    void messagesChanged();
    void isRespondingChanged();
    void includeResultsChanged();
    void lastErrorChanged();
    void dialectChanged();

private:
    void startModelSession();
    void appendMessage(AIMessage message);
    // Writes into the message at `index` unless the conversation was reset meanwhile.
    void updateMessage(qsizetype index, quint64 epoch, const std::function<void(AIMessage &)> &change);

    std::shared_ptr<LanguageModel> m_model;
    std::shared_ptr<LanguageModelSession> m_session;
    // Counts resets, so that an answer begun before one writes nothing after it.
    quint64 m_epoch = 0;
};

} // namespace marlox
