#include "session/Session.h"

namespace marlox {

namespace {

const QString kSavepoint = QStringLiteral("marlox_server_session");

QString notStopped(const QString &pid, Session::ServerSessionStop how, const QString &reason)
{
    return (how == Session::ServerSessionStop::cancelQuery ? QStringLiteral("Server session %1 was not cancelled: %2")
                                                            : QStringLiteral("Server session %1 was not terminated: %2"))
        .arg(pid, reason);
}

} // namespace

void Session::logOutcome(const QString &pid, ServerSessionStop how, const QueryResult &answer)
{
    if (answer.error) {
        log(notStopped(pid, how, answer.error->message), true);
        return;
    }
    // PostgreSQL answers false, with a warning, for a process id that is no session of it.
    if (answer.rows.size() == 1 && answer.rows.value(0, 0) == QStringLiteral("f")) {
        log(notStopped(pid, how, QStringLiteral("the server has no such session.")), true);
        return;
    }
    log(how == ServerSessionStop::cancelQuery ? QStringLiteral("Cancelled the running statement of server session %1.").arg(pid)
                                               : QStringLiteral("Terminated server session %1.").arg(pid));
}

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
        if (!self)
            co_return true;
        // The script stops at its first error: a savepoint the transaction refused (one a
        // failed statement aborted) leaves the request unsent, and that refusal answers it.
        const QueryResult &savepoint = results.value(0);
        logOutcome(pid, how, behindSavepoint && savepoint.error ? savepoint : results.value(behindSavepoint ? 1 : 0));
        if (!behindSavepoint)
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
    } catch (const DatabaseError &error) {
        if (self)
            log(notStopped(pid, how, error.message), true);
    } catch (const TaskCancelled &) {
    }
    co_return true;
}

} // namespace marlox
