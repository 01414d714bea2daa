/*
 * Asks a session for its server-side id while it is connected, then watches and ends that id over
 * direct connections, so the session's own connection may be lost meanwhile. listed and runs both
 * go through listedWhere, which opens a fresh connection and counts matching rows in the server's
 * activity list. An id of 0 means that nothing is guarded, and the destructor then does nothing.
 */
#include "support/ServerSessionGuard.h"

#include "drivers/DatabaseConnection.h"
#include "session/Session.h"
#include "support/EventWait.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"

#include <gtest/gtest.h>

namespace marlox::test {

namespace {

std::unique_ptr<SqlEngine> directConnection(DatabaseKind kind)
{
    return kind == DatabaseKind::postgres ? openPostgresEngine() : openMariaDBEngine();
}

} // namespace

ServerSessionGuard::ServerSessionGuard(Session &session)
{
    const std::shared_ptr<DatabaseConnection> connection = session.connection();
    if (connection)
        m_kind = connection->kind();
    if (!connection || (m_kind != DatabaseKind::postgres && m_kind != DatabaseKind::mysql)) {
        ADD_FAILURE() << "only a connected PostgreSQL or MariaDB session has a server-side session to end";
        return;
    }
    const QString ownId = m_kind == DatabaseKind::postgres ? QStringLiteral("SELECT pg_backend_pid()")
                                                           : QStringLiteral("SELECT CONNECTION_ID()");
    const QList<QueryResult> results = runTask(connection->execute(ownId, std::nullopt));
    if (results.size() != 1 || results.first().error || results.first().rows.isEmpty()) {
        ADD_FAILURE() << "the session did not tell its server-side id";
        return;
    }
    // A NULL or a text that is no number gives 0, the value for nothing guarded.
    m_id = results.first().rows.value(0, 0).value_or(QString()).toLongLong();
}

bool ServerSessionGuard::listed() const
{
    return listedWhere(QStringLiteral("TRUE"));
}

bool ServerSessionGuard::runs(const QString &sql) const
{
    // Quotes are doubled to make an SQL literal: SELECT 'a' becomes 'SELECT ''a'''.
    const QString text = u'\'' + QString(sql).replace(u'\'', QStringLiteral("''")) + u'\'';
    // PostgreSQL goes on showing the last query of an idle session, so the state has to be checked
    // too. MariaDB's info is NULL when no statement runs.
    return listedWhere(m_kind == DatabaseKind::postgres ? QStringLiteral("state = 'active' AND query = ") + text
                                                        : QStringLiteral("info = ") + text);
}

bool ServerSessionGuard::listedWhere(const QString &condition) const
{
    const std::unique_ptr<SqlEngine> direct = directConnection(m_kind);
    if (!direct)
        return false;
    // The condition goes in last, so a "%1" inside the statement's text is not taken for a
    // placeholder.
    const QString count = m_kind == DatabaseKind::postgres
        ? QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1 AND %2").arg(m_id).arg(condition)
        : QStringLiteral("SELECT count(*) FROM information_schema.processlist WHERE id = %1 AND %2").arg(m_id).arg(condition);
    const SqlOutcome outcome = direct->run(count);
    return outcome.error.isEmpty() && !outcome.rows.isEmpty() && outcome.rows.first().value(0) != QStringLiteral("0");
}

ServerSessionGuard::~ServerSessionGuard()
{
    if (m_id == 0)
        return;
    if (const std::unique_ptr<SqlEngine> direct = directConnection(m_kind)) {
        // A session that already ended is no error: the test may have closed it cleanly.
        direct->run(m_kind == DatabaseKind::postgres ? QStringLiteral("SELECT pg_terminate_backend(%1)").arg(m_id)
                                                     : QStringLiteral("KILL %1").arg(m_id));
    }
    // The server ends a session some time after it accepts the request, so the list is polled.
    EXPECT_TRUE(waitUntil([&] { return !listed(); }, 10000))
        << "the server still lists session " << m_id << " after it was ended";
}

} // namespace marlox::test
