#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace marlox {

// Where a session stands with its connection. `failed` carries the text the connection
// overlay shows.
class SessionState {
public:
    enum Kind { failed, disconnected, connecting, connected };

    SessionState() = default;
    static SessionState failedWith(QString message) { return SessionState(failed, std::move(message)); }
    static SessionState makeDisconnected() { return SessionState(); }
    static SessionState makeConnecting() { return SessionState(connecting, {}); }
    static SessionState makeConnected() { return SessionState(connected, {}); }

    Kind kind() const { return m_kind; }
    bool is(Kind kind) const { return m_kind == kind; }
    // The failure text; empty for every other case.
    const QString &message() const { return m_message; }

    friend bool operator==(const SessionState &, const SessionState &) = default;

private:
    SessionState(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind = disconnected;
    QString m_message;
};

// One line of a session's message log.
struct SessionMessage {
    QUuid id;
    QDateTime at;
    QString text;
    bool isError = false;

    friend bool operator==(const SessionMessage &, const SessionMessage &) = default;
};

// The question whether to trust an SSH server whose host key is unknown or changed.
// Prompts for one host and port share their identity whatever the fingerprint.
struct HostKeyPrompt {
    QString host;
    qint64 port = 22;
    QString fingerprint;

    QString id() const { return host + u':' + QString::number(port); }
    friend bool operator==(const HostKeyPrompt &, const HostKeyPrompt &) = default;
};

// One run in progress: the whole text handed to Session::run, not split.
struct RunningStatement {
    QUuid id;
    QString sql;
    QDateTime startedAt;
    std::optional<QUuid> tabID;

    friend bool operator==(const RunningStatement &, const RunningStatement &) = default;
};

} // namespace marlox
