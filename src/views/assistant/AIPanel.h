#pragma once

#include "model/AIContext.h"

#include <QHash>
#include <QPlainTextEdit>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace marlox {

class AIAssistant;
class AppModel;
class MessageBubble;
class Session;
class TabModel;

// The question field: Return asks, Shift+Return breaks the line, and it grows from one
// to five lines.
class AIQuestionField : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit AIQuestionField(QWidget *parent = nullptr);
    QSize sizeHint() const override;

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
};

// The assistant of one connection in the inspector's AI mode: the conversation, the
// quick actions, the question field. It reads the session's assistant and active tab
// and hands every request to the panel model.
class AIPanel : public QWidget {
    Q_OBJECT

public:
    AIPanel(AppModel &app, Session &session, QWidget *parent = nullptr);

    // Starts a request; `chat` takes the question field.
    void send(AIAction action);
    QToolButton *actionButton(AIAction action) const { return m_actions.value(action); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    AIAssistant &engine() const;
    void watchActiveTab();
    void refreshBanner();
    void refreshConversation();
    void refreshEnabled();
    void showSetupHelp();

    AppModel &m_app;
    QPointer<Session> m_session;
    QPointer<TabModel> m_watchedTab;
    QStackedWidget *m_pages;

    QWidget *m_banner;
    QLabel *m_reason;
    QScrollArea *m_scroll;
    QVBoxLayout *m_messages;
    QLabel *m_intro;
    QWidget *m_thinking;
    QLabel *m_error;
    QList<MessageBubble *> m_bubbles;
    QHash<AIAction, QToolButton *> m_actions;
    QCheckBox *m_includeResults;
    AIQuestionField *m_input;
    QToolButton *m_send;
    QPushButton *m_clear;
};

} // namespace marlox
