#pragma once

#include <QtGlobal>

#include <QCoroTask>

namespace marlox {

// A TCP port on 127.0.0.1 that nobody listens on right now, chosen by the system. It is
// free again once this returns, for a child process to bind a moment later. Throws
// SSHTunnelError when no socket can be had.
quint16 freeLocalPort();

// Whether something accepts connections on 127.0.0.1 at `port`. The connection is
// closed again at once. The connect never blocks the calling thread: a handshake that
// does not finish at once is watched between short sleeps, for at most a second.
QCoro::Task<bool> localPortAcceptsConnections(quint16 port);

} // namespace marlox
