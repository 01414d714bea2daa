#include "drivers/mysql/MySQLKiller.h"

#include <mysql.h>

#include <thread>

namespace marlox {

MySQLKiller::MySQLKiller(MySQLParams params) : m_params(std::move(params)) {}

void MySQLKiller::beginRun()
{
    m_activeRun.store(++m_runCounter);
}

void MySQLKiller::requestKill()
{
    // A thread of its own per cancel (they are rare): it may wait seconds for the side
    // connection, and nothing, not even quitting the program, should wait for it.
    const quint64 run = m_activeRun.load();
    std::thread([self = shared_from_this(), run] { self->kill(run); }).detach();
}

void MySQLKiller::killCurrentRun()
{
    kill(m_activeRun.load());
}

void MySQLKiller::kill(quint64 run)
{
    std::lock_guard guard(m_lock);
    if (m_closed)
        return;
    if (!m_side) {
        try {
            m_side = openMySQL(m_params);
        } catch (const DatabaseError &) {
            return; // the statement runs on; a later cancel tries again
        }
    }
    const quint64 thread = m_threadId.load();
    if (thread == 0 || run == 0 || m_activeRun.load() != run)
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
    std::lock_guard guard(m_lock);
    m_closed = true;
    m_side.reset();
}

} // namespace marlox
