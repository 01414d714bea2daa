#include "session/Session.h"

namespace marlox {

namespace {

const QString kSavepoint = QStringLiteral("marlox_server_session");

} // namespace

QCoro::Task<bool> Session::stopServerSession(QString pid, ServerSessionStop how)
{
    const SQLDialect dialect = this->dialect();
    const std::optional<QString> statement = how == ServerSessionStop::cancelQuery ? dialect.cancelBackendSQL(pid)
                                                                                    : dialect.terminateBackendSQL(pid);
    if (!statement)
        co_return false;

    // A refused request (another role's session, a superuser's) is an error, and an
    // error inside a PostgreSQL transaction aborts it: the user's later COMMIT would
    // then roll everything back without a word.
    const bool behindSavepoint = dialect.kind() == SQLDialect::postgres && m_inTransaction;
    const QString sql = behindSavepoint
        ? QStringLiteral("SAVEPOINT %1; %2; RELEASE SAVEPOINT %1").arg(kSavepoint, *statement)
        : *statement;

    const QPointer<Session> self(this);
    try {
        const QList<QueryResult> results = co_await run(sql, std::nullopt, nullptr, false);
        if (!self || !behindSavepoint)
            co_return true;
        // The script stops at its first error; only a savepoint that was set can be
        // rolled back to (an already failed transaction refuses it and stays as it was).
        const bool savepointSet = !results.isEmpty() && !results.first().error;
        const bool failedAfterIt = std::any_of(results.cbegin(), results.cend(),
                                               [](const QueryResult &result) { return bool(result.error); });
        if (savepointSet && failedAfterIt) {
            const QString undo = QStringLiteral("ROLLBACK TO SAVEPOINT %1; RELEASE SAVEPOINT %1").arg(kSavepoint);
            co_await run(undo, std::nullopt, nullptr, false);
        }
    } catch (const DatabaseError &) {
        // Dropped: the caller's next look at the server shows what happened.
    } catch (const TaskCancelled &) {
    }
    co_return true;
}

} // namespace marlox
