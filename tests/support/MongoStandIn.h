#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>

namespace marlox::test {

// A scripted MongoDB-wire server on a free loopback port, for what the shared test
// server cannot do (authentication failures, explain, currentOp, killOp, exact command
// documents). It speaks the handshake (OP_QUERY) and OP_MSG, answers each command with
// the reply recorded for the command's name and keeps every command it received.
class MongoStandIn {
public:
    MongoStandIn();
    ~MongoStandIn();
    MongoStandIn(const MongoStandIn &) = delete;
    MongoStandIn &operator=(const MongoStandIn &) = delete;

    quint16 port() const { return m_port; }
    QString uri() const;

    // From now on, every command whose first key is `command` gets `json` (Extended
    // JSON) as its reply. "ping", "buildInfo" and the handshake (hello, isMaster) have
    // defaults; any other command without a reply gets a CommandNotFound error.
    // A delay holds the reply back, as a slow server would.
    void reply(const QString &command, const QString &json,
               std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    // The commands received so far, as relaxed Extended JSON, handshakes included.
    QStringList received() const;
    QStringList received(const QString &command) const;
    // The commands named `command` as canonical Extended JSON, which spells out every
    // value's BSON type ({"$numberInt": "3"}, {"$numberDouble": "3.0"}).
    QStringList receivedCanonical(const QString &command) const;

private:
    void acceptLoop();
    void serve(int socket);
    QByteArray answer(const QByteArray &commandBson);

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;

    mutable std::mutex m_lock;
    struct Recorded {
        QString json;
        std::chrono::milliseconds delay;
    };
    QHash<QString, Recorded> m_replies;
    struct Received {
        QString name;
        QString relaxed;
        QString canonical;
    };
    QList<Received> m_received;
    std::list<std::thread> m_connections;
    QList<int> m_sockets;
};

} // namespace marlox::test
