#pragma once

#include "session/AIAssistant.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace marlox {

// One message of the assistant's conversation: the user's text on the trailing side, an
// answer as prose and code blocks, each block with Insert, Run and Copy.
class MessageBubble : public QWidget {
    Q_OBJECT

public:
    struct Part {
        QString text;
        bool isCode = false;
        friend bool operator==(const Part &, const Part &) = default;
    };
    using SQLAction = std::function<void(const QString &sql)>;

    MessageBubble(AIMessage message, SQLAction onInsert, SQLAction onRun, QWidget *parent = nullptr);

    const AIMessage &message() const { return m_message; }
    // Redraws for a message whose text grew.
    void setMessage(const AIMessage &message);

    // Prose and fenced code, in order; a tag made only of letters is dropped, an
    // unclosed fence runs to the end.
    static QList<Part> split(const QString &answer);

private:
    void rebuild();
    QWidget *codeBlock(const QString &code);

    AIMessage m_message;
    SQLAction m_onInsert;
    SQLAction m_onRun;
    QVBoxLayout *m_column;
};

} // namespace marlox
