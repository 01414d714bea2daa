#include "drivers/mysql/MySQLKiller.h"

#include <mysql.h>

namespace marlox {

MySQLKiller::MySQLKiller(MySQLParams params) : m_params(std::move(params)) {}

void MySQLKiller::beginRun()
{
    std::lock_guard guard(m_runLock);
    m_activeRun = ++m_runCounter;
}

void MySQLKiller::endRun()
{
    std::lock_guard guard(m_runLock);
    m_activeRun = 0;
}

void MySQLKiller::requestKill()
{
    quint64 run = 0;
    {
        std::lock_guard guard(m_runLock);
        run = m_activeRun;
    }
    if (run == 0)
        return;
    m_queue.submit([self = shared_from_this(), run] { self->kill(run); });
}

void MySQLKiller::killCurrentRun()
{
    quint64 run = 0;
    {
        std::lock_guard guard(m_runLock);
        run = m_activeRun;
    }
    kill(run);
}

void MySQLKiller::kill(quint64 run)
{
    std::lock_guard sideGuard(m_sideLock);
    if (m_closed || run == 0)
        return;
    if (!m_side) {
        try {
            m_side = openMySQL(m_params);
        } catch (const DatabaseError &) {
            return; // the statement runs on; a later cancel tries again
        }
    }
    // Held until the server has taken the kill, so the run checked here is still the one
    // running when the kill reaches it.
    std::lock_guard runGuard(m_runLock);
    const quint64 thread = m_threadId.load();
    if (thread == 0 || m_activeRun != run)
        return;
    const QByteArray statement = "KILL QUERY " + QByteArray::number(thread);
    if (mysql_real_query(m_side.get(), statement.constData(), statement.size()) != 0) {
        // A side connection the server dropped is opened anew by the next cancel.
        if (mysqlError(m_side.get()).connectionLost)
            m_side.reset();
        return;
    }
    if (MYSQL_RES *result = mysql_store_result(m_side.get()))
        mysql_free_result(result);
}

void MySQLKiller::close()
{
    std::lock_guard guard(m_sideLock);
    m_closed = true;
    m_side.reset();
}

} // namespace marlox
