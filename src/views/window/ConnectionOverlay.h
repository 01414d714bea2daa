#pragma once

#include "session/Session.h"
#include "concurrency/CancelToken.h"

#include <QPointer>
#include <QWidget>

class QPushButton;
class QShortcut;
class QVBoxLayout;

namespace marlox {


// Lies over the tab content while the session is not live: the countdown of the
// automatic connection with Connect Now and Cancel, the connecting face, or the failure
// with Retry, Edit Connection… and, for an untrusted SSH host, the trust question.
// While shown it runs the session's automatic connection; hiding it cancels that.
// Return and Escape act only while the keyboard focus is inside `shortcutScope`.
class ConnectionOverlay : public QWidget {
    Q_OBJECT

public:
    ConnectionOverlay(Session &session, QWidget *shortcutScope, QWidget *parent);
    ~ConnectionOverlay() override;

    // Shows the overlay (starting the automatic connection) or hides it (cancelling it).
    void setActive(bool active);

    // A failure message as the centred face shows it: drivers indent continuation lines
    // (libpq with a tab), which centring turns into a ragged step, so each line loses its
    // leading white space.
    static QString displayedMessage(const QString &message);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void buildConnecting();
    void buildFailed();
    void buildConnectFace();
    void connectNow();
    void clearFaces();

    QPointer<Session> m_session;
    QVBoxLayout *m_layout;
    QWidget *m_face = nullptr;
    // Owned by the scope, which may go first.
    QPointer<QShortcut> m_returnKey;
    QPointer<QShortcut> m_escapeKey;
    QPointer<QShortcut> m_enterKey;
    CancelToken m_autoConnect;
};

} // namespace marlox
