#pragma once

#include "model/ConnectionEnums.h"

#include <QString>
#include <QtGlobal>

namespace marlox {
class Session;
}

namespace marlox::test {

// Ends, when it goes, the server-side session behind a session's connection. A server
// does not notice that the client of a sleeping statement vanished (a killed tunnel, a
// connection given up): the statement would run on for minutes, and parallel tests would
// meet it in the server's activity list. Learn the id while the session is connected,
// before its connection is lost; ending it goes over a direct connection, by that id
// alone, and waits until the server no longer lists it (a test failure if it stays).
class ServerSessionGuard {
public:
    // PostgreSQL and MariaDB/MySQL sessions; a session of another engine fails the test
    // and guards nothing.
    explicit ServerSessionGuard(Session &session);
    ~ServerSessionGuard();
    ServerSessionGuard(const ServerSessionGuard &) = delete;
    ServerSessionGuard &operator=(const ServerSessionGuard &) = delete;

    // The backend pid (PostgreSQL) or connection id (MariaDB); 0 when nothing is guarded.
    qint64 id() const { return m_id; }
    // Whether the server lists the guarded session now.
    bool listed() const;
    // Whether the server lists it running `sql` now: a statement sent is not yet one the
    // server runs, and a test that stops the route under it must wait for the server.
    bool runs(const QString &sql) const;

private:
    // Whether the server lists the guarded session with `condition` on its row too.
    bool listedWhere(const QString &condition) const;

    DatabaseKind m_kind = DatabaseKind::postgres;
    qint64 m_id = 0;
};

} // namespace marlox::test
