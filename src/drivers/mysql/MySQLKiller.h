#pragma once

#include "concurrency/SerialQueue.h"
#include "drivers/mysql/MySQLClient.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

namespace marlox {

// Stops the statement running on a main connection by sending "KILL QUERY <thread id>"
// over a side connection of its own (the main one is busy with that statement). The
// side connection opens on first need and stays open until close().
//
// Each run on the main connection is numbered; a kill asked for during run n is sent
// only while run n is still the one running, so a kill that arrives late (its side
// connection took seconds to open) never stops the statement that came next. The run
// cannot end between that check and the server's answer to the kill: ending a run waits
// for a kill being sent.
class MySQLKiller : public std::enable_shared_from_this<MySQLKiller> {
public:
    explicit MySQLKiller(MySQLParams params);

    // The main connection's id on the server; 0 until it is connected.
    void setThreadId(quint64 id) { m_threadId.store(id); }
    quint64 threadId() const { return m_threadId.load(); }

    // Called on the main connection's queue around each run.
    void beginRun();
    void endRun();

    // From any thread: returns at once and sends the kill from the killer's own queue, so
    // the caller never waits for the side connection to open (up to its connect time-out).
    void requestKill();
    // On the main connection's queue, during a run: kills that run before returning.
    void killCurrentRun();

    // Closes the side connection; kills asked for afterwards are dropped.
    void close();

private:
    void kill(quint64 run);

    const MySQLParams m_params;
    std::atomic<quint64> m_threadId{0};
    quint64 m_runCounter = 0; // only touched on the main connection's queue
    // Taken before m_runLock when both are needed.
    std::mutex m_sideLock; // guards the side handle
    MySQLHandle m_side;
    bool m_closed = false;
    std::mutex m_runLock; // guards the active run, and is held while a kill is sent
    quint64 m_activeRun = 0;
    SerialQueue m_queue{QStringLiteral("marlox.mysql.kill")};
};

} // namespace marlox
