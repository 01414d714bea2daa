/*
 * Picks an unused loopback port and probes whether a loopback port has a listener, using raw IPv4
 * sockets. The probe is a coroutine: it starts a non-blocking connect, then alternates instant
 * polls with short sleeps until the handshake is decided or the time limit passes. Every socket is
 * closed by its owner's destructor, on each return and throw.
 */
#include "platform/LocalPorts.h"

#include "platform/SSHTunnelError.h"

#include <QDeadlineTimer>

#include <QCoroTimer>

#include <chrono>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace marlox {

namespace {

using namespace std::chrono_literals;

constexpr auto kHandshakeLimit = 1s;
constexpr auto kHandshakePoll = 10ms;

// Owns one descriptor; copying is deleted because two owners would close the same number twice.
class Socket {
public:
    // Close-on-exec keeps the descriptor from being inherited by programs this process starts.
    explicit Socket(int flags) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0)) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    bool isValid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Whether a non-blocking connect in progress has finished, and with which outcome.
enum class Handshake { pending, accepted, refused };

Handshake handshakeState(int fd)
{
    pollfd watched{fd, POLLOUT, 0};
    if (::poll(&watched, 1, 0) == 0)
        return Handshake::pending;
    // Writability only says that the attempt ended; SO_ERROR tells success (0) from failure.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return Handshake::refused;
    return Handshake::accepted;
}

} // namespace

quint16 freeLocalPort()
{
    const Socket socket(0);
    if (!socket.isValid())
        throw SSHTunnelError(QStringLiteral("socket() failed"));
    // Binding to port 0 lets the system choose; getsockname then overwrites the address with the
    // chosen port, in network byte order.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (::bind(socket.fd(), reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::getsockname(socket.fd(), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw SSHTunnelError(QStringLiteral("Could not find a free local port"));
    return ntohs(address.sin_port);
}

QCoro::Task<bool> localPortAcceptsConnections(quint16 port)
{
    const Socket socket(SOCK_NONBLOCK);
    if (!socket.isValid())
        co_return false;
    const sockaddr_in address = loopback(port);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        co_return true;
    // EINPROGRESS means the handshake continues in the background; any other error is final.
    if (errno != EINPROGRESS)
        co_return false;

    const QDeadlineTimer limit(kHandshakeLimit);
    for (;;) {
        switch (handshakeState(socket.fd())) {
        case Handshake::accepted:
            co_return true;
        case Handshake::refused:
            co_return false;
        case Handshake::pending:
            break;
        }
        // Tested after the state, so a handshake that completed during the last sleep still
        // counts.
        if (limit.hasExpired())
            co_return false;
        co_await QCoro::sleepFor(kHandshakePoll);
    }
}

} // namespace marlox
