#pragma once

#include "model/ConnectionEnums.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

class QTcpSocket;
class QTimer;

namespace marlox {

// Notices a connection that stopped answering, which the client libraries would wait on
// forever: a Cancel the server has not acted on after a grace period (the cancel request
// cannot reach it, or the server is still undoing the statement), and a stopped SSH
// tunnel, which keeps its local socket open while passing nothing.
class StallWatch : public QObject {
    Q_OBJECT
public:
    // Called at most once per stall, on the GUI thread, with the reason to show.
    using Stalled = std::function<void(const QString &reason)>;

    static constexpr std::chrono::milliseconds kCancelGrace{10000};
    static constexpr std::chrono::milliseconds kProbeInterval{15000};
    static constexpr std::chrono::milliseconds kProbeWait{15000};

    StallWatch(Stalled stalled, QObject *parent);

    // After a Cancel: calls `graceOver` once the grace period has passed, unless the
    // watch was reset meanwhile. The caller decides whether the work it cancelled still
    // runs and what becomes of the connection.
    void watchCancel(std::function<void()> graceOver);
    // While statements run through a tunnel to a PostgreSQL server, the tunnel is asked
    // at every probe interval to carry a TLS request to the server and its one-byte
    // answer back: that costs the server nothing and needs no login.
    void setRunning(bool running, std::optional<quint16> tunnelPort, DatabaseKind kind);
    // Forgets every watch (the connection closed or was replaced).
    void reset();

private:
    void probe();
    void probeAnswered(bool answered);

    Stalled m_stalled;
    QTimer *m_probeTimer = nullptr;
    QPointer<QTcpSocket> m_probe;
    std::optional<quint16> m_tunnelPort;
    quint64 m_generation = 0;
};

} // namespace marlox
