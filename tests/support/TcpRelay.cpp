/*
 * Relays loopback TCP connections to a target and can hold clients back before they are forwarded.
 * One thread accepts, and each client gets its own thread in serve, which parks it in m_waiting
 * while the relay holds, then connects to the target and pumps bytes both ways. m_lock covers the
 * hold flag and the waiting list, and m_released wakes the parked threads. The loops poll with
 * short timeouts, so they notice m_stopping even when no traffic comes.
 */
#include "support/TcpRelay.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace marlox::test {

namespace {

int connectTo(const QString &host, int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    // Takes a dotted IPv4 address; inet_pton looks up no host names.
    inet_pton(AF_INET, host.toLatin1().constData(), &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Copies bytes both ways until either side closes or the relay stops.
void pump(int a, int b, const std::atomic<bool> &stopping)
{
    char buffer[16384];
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    while (!stopping) {
        if (poll(fds, 2, 200) < 0)
            return;
        for (int i = 0; i < 2; ++i) {
            // A hang-up or an error leads to a read as well: it first yields the bytes still
            // queued, then 0 or a failure, which ends the pump.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            // A write can take less than asked: if 10000 of 16384 bytes go out, the next round
            // sends the other 6384.
            for (ssize_t sent = 0; sent < n;) {
                const ssize_t w = write(fds[1 - i].fd, buffer + sent, size_t(n - sent));
                if (w <= 0)
                    return;
                sent += w;
            }
        }
    }
}

// Also when the client wrote before it went (ssh's banner, a TLS request): its bytes
// wait unread ahead of the end of the stream.
bool peerHungUp(int fd)
{
    // The timeout of 0 makes this a look without waiting, which matters because waitingConnections
    // calls it with m_lock held.
    pollfd probe{fd, POLLIN | POLLRDHUP, 0};
    return poll(&probe, 1, 0) > 0 && (probe.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

} // namespace

int TcpRelay::unusedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is still 0, so bind picks a free one and getsockname reads it back.
    bind(fd, reinterpret_cast<sockaddr *>(&address), length);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TcpRelay::TcpRelay(QString targetHost, int targetPort, int listenPort)
    : m_targetHost(std::move(targetHost)), m_targetPort(targetPort)
{
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    const int reuse = 1;
    // Lets a relay listen again on a port whose earlier connections still linger in TIME_WAIT.
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(listenPort));
    socklen_t length = sizeof address;
    bind(m_listener, reinterpret_cast<sockaddr *>(&address), length);
    listen(m_listener, 16);
    // Reads back the real port, which differs from `listenPort` when that is 0.
    getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

TcpRelay::~TcpRelay()
{
    // Set before release(), so that the parked threads wake up, see it and close their clients
    // without calling the target.
    m_stopping = true;
    release();
    shutdown(m_listener, SHUT_RDWR);
    ::close(m_listener);
    // Joined before the others: the acceptor is what adds to m_threads, so the list no longer
    // changes in the loop below.
    m_acceptor.join();
    for (auto &thread : m_threads)
        thread.join();
}

void TcpRelay::hold()
{
    std::lock_guard guard(m_lock);
    m_holding = true;
}

void TcpRelay::release()
{
    {
        std::lock_guard guard(m_lock);
        m_holding = false;
    }
    m_released.notify_all();
}

void TcpRelay::dropOldestWaiting()
{
    std::lock_guard guard(m_lock);
    // Only shut down, not closed: the client's serve thread still owns the descriptor and closes
    // it after release. Until then it stays in m_waiting, but waitingConnections stops counting
    // it.
    if (!m_waiting.empty())
        shutdown(m_waiting.front(), SHUT_RDWR);
}

int TcpRelay::waitingConnections() const
{
    std::lock_guard guard(m_lock);
    return int(std::count_if(m_waiting.begin(), m_waiting.end(), [](int fd) { return !peerHungUp(fd); }));
}

void TcpRelay::acceptLoop()
{
    while (!m_stopping) {
        pollfd fds{m_listener, POLLIN, 0};
        if (poll(&fds, 1, 100) <= 0)
            continue;
        const int client = accept(m_listener, nullptr, nullptr);
        if (client < 0)
            continue;
        ++m_acceptedSoFar;
        std::lock_guard guard(m_lock);
        m_threads.emplace_back([this, client] { serve(client); });
    }
}

void TcpRelay::serve(int client)
{
    {
        std::unique_lock guard(m_lock);
        m_waiting.push_back(client);
        // Returns at once when the relay is not holding, so a client then passes straight through.
        m_released.wait(guard, [this] { return !m_holding; });
        m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), client));
    }
    if (!m_stopping) {
        if (const int server = connectTo(m_targetHost, m_targetPort); server >= 0) {
            // Counts the connections open now and goes down again after the pump; m_forwardedSoFar
            // only grows.
            ++m_forwarded;
            ++m_forwardedSoFar;
            pump(client, server, m_stopping);
            --m_forwarded;
            ::close(server);
        }
    }
    ::close(client);
}

} // namespace marlox::test
