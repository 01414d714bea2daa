#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace marlox::test {

// A TCP relay on 127.0.0.1 in front of a real server, for tests that need a connection
// to open slowly: while holding, accepted connections wait without reaching the server
// until release() (a real peer that answers late, not a stand-in for the server).
class TcpRelay {
public:
    // `listenPort` 0 takes any free port; a fixed one lets a test open a port that a
    // client already failed to reach.
    TcpRelay(QString targetHost, int targetPort, int listenPort = 0);
    // A loopback port nobody listens on now.
    static int unusedPort();
    ~TcpRelay();
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    int port() const { return m_port; }

    // New connections are accepted but not forwarded until release().
    void hold();
    void release();
    // Hangs up on the connection that has waited longest, as a server dropping a client
    // would; the client sees its connection end.
    void dropOldestWaiting();
    // Connections accepted since the relay started, whatever became of them.
    int acceptedSoFar() const { return m_acceptedSoFar; }
    // Connections accepted and still waiting for release() whose client has not hung up.
    int waitingConnections() const;
    // Connections being forwarded to the server now; one leaves when either side closes.
    int forwardedConnections() const { return m_forwarded; }
    // Connections that reached the server since the relay started.
    int forwardedSoFar() const { return m_forwardedSoFar; }

private:
    void acceptLoop();
    void serve(int client);

    QString m_targetHost;
    int m_targetPort = 0;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_forwarded{0};
    std::atomic<int> m_forwardedSoFar{0};
    std::atomic<int> m_acceptedSoFar{0};
    mutable std::mutex m_lock;
    std::condition_variable m_released;
    bool m_holding = false;
    std::vector<int> m_waiting;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

} // namespace marlox::test
