/*
 * Detects stalls in two independent ways. A repeating timer opens a short-lived socket to the
 * tunnel's local port, sends a TLS request and takes any incoming data as a sign of life; an error
 * or a timeout resets the watch and reports the stall. Cancel waits are one-shot timers that
 * compare generation numbers when they fire.
 */
#include "session/StallWatch.h"

#include <QTcpSocket>
#include <QTimer>

namespace marlox {

namespace {

// PostgreSQL's SSLRequest: length 8, code 80877103. Every server answers "S" or "N".
const QByteArray kSSLRequest = QByteArray::fromHex("0000000804d2162f");

} // namespace

StallWatch::StallWatch(Stalled stalled, QObject *parent) : QObject(parent), m_stalled(std::move(stalled))
{
    m_probeTimer = new QTimer(this);
    m_probeTimer->setInterval(kProbeInterval);
    connect(m_probeTimer, &QTimer::timeout, this, &StallWatch::probe);
}

void StallWatch::watchCancel(std::function<void()> graceOver)
{
    // A wait started in generation 3 does nothing if reset() has since moved the counter to 4.
    QTimer::singleShot(kCancelGrace, this, [this, generation = m_generation, graceOver = std::move(graceOver)] {
        if (generation == m_generation)
            graceOver();
    });
}

void StallWatch::setRunning(bool running, std::optional<quint16> tunnelPort, DatabaseKind kind)
{
    m_tunnelPort = tunnelPort;
    const bool watch = running && tunnelPort && kind == DatabaseKind::postgres;
    // Starting an active QTimer restarts its interval, so frequent calls would keep pushing the
    // next probe back.
    if (watch && !m_probeTimer->isActive())
        m_probeTimer->start();
    else if (!watch)
        m_probeTimer->stop();
}

void StallWatch::reset()
{
    ++m_generation;
    m_probeTimer->stop();
    if (m_probe)
        m_probe->deleteLater();
}

void StallWatch::probe()
{
    if (m_probe || !m_tunnelPort)
        return; // the previous probe is still waiting for its answer
    auto *socket = new QTcpSocket(this);
    m_probe = socket;
    connect(socket, &QTcpSocket::connected, socket, [socket] { socket->write(kSSLRequest); });
    connect(socket, &QTcpSocket::readyRead, this, [this] { probeAnswered(true); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this] { probeAnswered(false); });
    // With the socket as context, this timeout dies with it and cannot be taken for a later
    // probe's.
    QTimer::singleShot(kProbeWait, socket, [this] { probeAnswered(false); });
    socket->connectToHost(QStringLiteral("127.0.0.1"), *m_tunnelPort);
}

void StallWatch::probeAnswered(bool answered)
{
    QTcpSocket *socket = m_probe;
    if (!socket)
        return;
    // Cleared first, so that a further signal for the same probe returns early.
    m_probe = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (!answered && m_probeTimer->isActive()) {
        reset();
        m_stalled(QStringLiteral("The SSH tunnel stopped passing data to the server"));
    }
}

} // namespace marlox
