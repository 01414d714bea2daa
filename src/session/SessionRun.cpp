#include "session/Session.h"

#include "drivers/TransactionOutcomes.h"
#include "model/UuidText.h"
#include "platform/SSHTunnel.h"
#include "session/StallWatch.h"
#include "session/TabModel.h"
#include "store/LocalStore.h"

#include <QElapsedTimer>
#include <QScopeGuard>

namespace marlox {

namespace {

// The one result of a run stopped before any of it reached the engine: the run's text,
// marked cancelled like the drivers mark a statement they stopped.
QueryResult cancelledResult(const QString &sql, const QElapsedTimer &clock)
{
    QueryResult result;
    result.statement = sql;
    result.duration = double(clock.elapsed()) / 1000.0;
    result.error = DatabaseError::cancelledError();
    return result;
}

struct LogLine {
    QString text;
    bool isError = false;
};

// What the log says when a run undid work that earlier runs did in the transaction open
// before it; nothing when that work stands.
std::optional<LogLine> earlierWorkText(const EarlierWork &earlier)
{
    if (!earlier.undoneBy)
        return std::nullopt;
    switch (*earlier.undoneBy) {
    case Reversal::rolledBack:
        return LogLine{
            QStringLiteral("The transaction was rolled back, and with it the work earlier runs did in it."), false};
    case Reversal::rolledBackToSavepoint:
        return LogLine{QStringLiteral("Rolled back to savepoint ") + earlier.savepoint
                                      + QStringLiteral(", and with it the work earlier runs did after it."),
                                  false};
    case Reversal::none:
    case Reversal::laterFailure:
    case Reversal::laterCancel:
    case Reversal::commitRolledBack:
    case Reversal::applyFailed: break;
    }
    // The engine rolled the transaction back unasked.
    return LogLine{
        QStringLiteral("The transaction was rolled back, and with it the work earlier runs did in it."), true};
}

std::optional<qint64> historyRowCount(const QueryResult &result)
{
    if (!result.isKept())
        return std::nullopt;
    if (result.isRowSet())
        return result.rows.size();
    return result.affectedRows;
}

} // namespace

QCoro::Task<QList<QueryResult>> Session::run(QString sql, std::optional<qint64> rowLimit, TabModel *tab, bool record,
                                             CancelToken alsoCancelledBy)
{
    SQLScript script = m_config.kind == DatabaseKind::mongo ? SQLScript::unsplit(std::move(sql))
                                                            : SQLScript::split(std::move(sql), flavour());
    co_return co_await run(std::move(script), rowLimit, tab, record, std::move(alsoCancelledBy));
}

QCoro::Task<QList<QueryResult>> Session::run(SQLScript script, std::optional<qint64> rowLimit, TabModel *tab, bool record,
                                             CancelToken alsoCancelledBy)
{
    const QString sql = script.text;
    if (m_switchingDatabase)
        throw DatabaseError(QStringLiteral("The database is changing. Try again when it finishes."));
    if (m_changingRows)
        throw DatabaseError(QStringLiteral("A row change is in progress. Try again when it finishes."));
    // An apply's BEGIN and COMMIT frame only its own statements.
    if (m_applyingTab && (!tab || tab->id() != *m_applyingTab))
        throw DatabaseError(QStringLiteral("Changes are being applied. Try again when they finish."));
    if (m_bulkWriter)
        throw bulkWriteRefusal();
    if (!m_connection)
        throw DatabaseError(QStringLiteral("Not connected"));

    const std::shared_ptr<DatabaseConnection> connection = m_connection;
    const QPointer<Session> self(this);
    const auto connectionChanged = [&] { return !self || self->m_connection != connection; };
    // What the run needs of its tab, taken now: the tab may close while the run waits.
    const std::optional<QUuid> tabID = tab ? std::optional(tab->id()) : std::nullopt;
    const bool fromEditor = tab && tab->state().kind.kind != TabKind::table;

    // Begun by an earlier run: an implicit BEGIN sent now opens this run's own.
    const bool transactionWasOpen = m_inTransaction;
    if (record) {
        co_await trackTransactionBefore(script);
        if (connectionChanged())
            throw TaskCancelled();
    }

    // The token reaches exactly this run's call: stopped while it executes, dropped while
    // it waits its turn on the connection. A Cancel stops the statement on the server and
    // the run answers what the engine did, the statements before it included; a caller
    // that passes its own token abandons the run instead.
    const RunningStatement entry{QUuid::createUuid(), sql, QDateTime::currentDateTimeUtc(), tabID};
    const CancelToken token = alsoCancelledBy ? CancelToken::create() : CancelToken::createInterrupting();
    addRunning(entry, token);
    const CancelToken::HandlerId link =
        alsoCancelledBy ? alsoCancelledBy.addHandler([stop = CancelToken(token)]() mutable { stop.cancel(); }) : 0;
    const auto unlink = qScopeGuard([alsoCancelledBy, link]() mutable {
        if (link)
            alsoCancelledBy.removeHandler(link);
    });
    const auto finished = qScopeGuard([self, id = entry.id] {
        if (self)
            self->removeRunning(id);
    });

    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    QElapsedTimer clock;
    clock.start();
    // A tunnel watched ending fails the session before the run hears of it: History and
    // the tab still name the statement it cut off, as the session tells the loss. A
    // connection the user changed only drops the run.
    const auto cutOff = [&] {
        if (self && self->state().is(SessionState::failed)) {
            const DatabaseError told(self->state().message());
            if (record)
                self->recordFailure(told, sql, startedAt, clock.elapsed());
            throw told;
        }
        throw TaskCancelled();
    };

    QList<QueryResult> results;
    // Stopped without an answer from the engine: there is no outcome to read.
    bool neverSent = false;
    std::optional<DatabaseError> failure;
    try {
        auto execution = connection->execute(std::move(script), rowLimit, token);
        results = co_await std::move(execution);
        if (connectionChanged())
            throw TaskCancelled();
        if (m_config.kind == DatabaseKind::mysql)
            co_await noteDatabaseSwitch(results, connection);
    } catch (const TaskCancelled &) {
        // Either the connection went away (drop everything), or a Cancel dropped the call
        // while it waited its turn, or the caller abandoned it.
        if (connectionChanged())
            cutOff();
        results = {cancelledResult(sql, clock)};
        neverSent = true;
    } catch (const DatabaseError &error) {
        failure = error;
    }

    if (failure) {
        if (connectionChanged())
            cutOff();
        handleConnectionFailure(*failure, connection.get());
        // A lost connection is told in Messages, History and the tab's results as the
        // session now tells it, its cause (a closed tunnel) named, rather than as the
        // engine's socket error.
        DatabaseError told = *failure;
        if (state().is(SessionState::failed) && failure->losesConnection())
            told.message = state().message();
        if (record)
            recordFailure(told, sql, startedAt, clock.elapsed());
        log(told.message, true);
        throw told;
    }

    markRolledBackCommits(results, flavour());
    // A script cut off by a lost connection still reports what it did before: the
    // session fails as for a thrown loss, the caller gets the results, and the lost
    // statement is told as the session tells the loss.
    const auto lost = std::find_if(results.begin(), results.end(), [](const QueryResult &result) {
        return result.error && result.error->connectionLost;
    });
    if (lost != results.end()) {
        handleConnectionFailure(*lost->error, connection.get());
        if (state().is(SessionState::failed))
            lost->error->message = state().message();
    }
    if (record)
        recordHistory(results, sql, startedAt);
    logResults(results);
    if (lost != results.end())
        co_return results;
    if (record) {
        trackTransactionAfter(results);
        // The flag follows the server wherever its driver can tell: a failure may have
        // ended the transaction (a refused COMMIT, a deadlock) without a word of the
        // user's. An apply frames its own statements: what its run finds open is the
        // apply's.
        if (!m_applyingTab && !neverSent) {
            const TransactionState state = co_await connection->transactionState();
            if (connectionChanged())
                co_return results;
            if (state != TransactionState::unknown)
                setInTransaction(state != TransactionState::none);
            const EarlierWork earlier =
                earlierWorkFate(results, dialect(), transactionWasOpen ? TransactionState::open : TransactionState::none,
                                state);
            if (const std::optional<LogLine> told = earlierWorkText(earlier))
                log(told->text, told->isError);
        }
        if (fromEditor && std::any_of(results.cbegin(), results.cend(), [this](const QueryResult &result) {
                return changesData(result);
            })) {
            reloadOtherSessionsOfDatabase();
            co_await reloadSchemaAndPages();
        }
    }
    co_return results;
}

DatabaseError Session::bulkWriteRefusal()
{
    return DatabaseError(QStringLiteral("Rows are being written to this connection. Try again when that finishes."));
}

std::optional<DatabaseError> Session::directReadRefusal(std::optional<QUuid> writerID) const
{
    if (switchingDatabase())
        return DatabaseError(QStringLiteral("The database is changing. Try again when it finishes."));
    if (changingRows())
        return DatabaseError(QStringLiteral("A row change is in progress. Try again when it finishes."));
    if (applyingTab())
        return DatabaseError(QStringLiteral("Changes are being applied. Try again when they finish."));
    if (bulkWriter() && bulkWriter() != writerID)
        return bulkWriteRefusal();
    if (!connection())
        return DatabaseError(QStringLiteral("Not connected"));
    return std::nullopt;
}

QCoro::Task<std::optional<ExplainPlan>> Session::explain(QString statement, bool analyze, const TabModel *tab)
{
    const std::shared_ptr<DatabaseConnection> connection = m_connection;
    if (!connection)
        co_return std::nullopt;
    const CancelToken token = CancelToken::createInterrupting();
    const QUuid id = QUuid::createUuid();
    m_runTokens.append(RunToken{id, tab ? std::optional(tab->id()) : std::nullopt, token});
    const QPointer<Session> self(this);
    const auto forget = qScopeGuard([self, id] {
        if (self)
            self->m_runTokens.removeIf([&](const RunToken &run) { return run.runID == id; });
    });
    co_return co_await connection->explain(std::move(statement), analyze, token);
}

void Session::cancel(const TabModel *tab)
{
    if (!tab)
        return;
    const QUuid tabID = tab->id();
    stopRuns([&](const RunToken &run) { return run.tabID == tabID; });
}

void Session::cancelRun(const QUuid &runID)
{
    stopRuns([&](const RunToken &run) { return run.runID == runID; });
}

void Session::stopRuns(const std::function<bool(const RunToken &)> &which)
{
    if (!m_connection)
        return;
    QList<QUuid> cancelled;
    cancelRuns([&](const RunToken &run) {
        if (!which(run))
            return false;
        cancelled.append(run.runID);
        return true;
    });
    if (cancelled.isEmpty())
        return;
    const QPointer<Session> self(this);
    m_stallWatch->watchCancel([self, cancelled, weak = std::weak_ptr(m_connection)] {
        if (self)
            self->cancelOverdue(cancelled, weak.lock());
    });
}

void Session::cancelOverdue(const QList<QUuid> &cancelled, const std::shared_ptr<DatabaseConnection> &connection)
{
    if (!m_connection || m_connection != connection)
        return;
    // Only a statement on the server can keep a Cancel waiting. A cancelled run that
    // waited its turn has left already; one that goes on with other work after its
    // statement (a refresh) waits for nothing the cancel asked for.
    QList<RunningStatement> stillRunning = m_running;
    stillRunning.removeIf([&](const RunningStatement &run) {
        if (!cancelled.contains(run.id))
            return true;
        const auto token = std::find_if(m_runTokens.cbegin(), m_runTokens.cend(),
                                        [&](const RunToken &held) { return held.runID == run.id; });
        return token == m_runTokens.cend() || !token->token.hasWorkUnderWay();
    });
    if (stillRunning.isEmpty())
        return;
    // A Cancel that cannot reach the server (a dead route, a stopped tunnel) changes
    // nothing there, and one that does may take long to undo a large change. Giving the
    // connection up ends the wait, but it also rolls back an open transaction: that is
    // the user's choice (Disconnect), never the timer's.
    if (!holdsTransaction(stillRunning)) {
        failStalled(QStringLiteral("The server did not answer the cancel request"));
        return;
    }
    const QString underWay = QStringLiteral(
        "The cancel is still under way. The connection stays open because it holds a transaction; "
        "disconnect to stop waiting (the transaction is then rolled back).");
    log(underWay);
    for (const RunningStatement &run : std::as_const(stillRunning)) {
        TabModel *waiting = run.tabID ? tab(*run.tabID) : nullptr;
        if (waiting && waiting->state().kind.kind != TabKind::table)
            waiting->setRunSummary(underWay, false);
    }
}

bool Session::holdsTransaction(const QList<RunningStatement> &runs) const
{
    if (m_inTransaction || m_applyingTab)
        return true;
    // A script that begins a transaction holds it before the session has seen the BEGIN.
    const SQLText::Flavour textFlavour = flavour();
    return std::any_of(runs.cbegin(), runs.cend(), [&](const RunningStatement &run) {
        const SQLStatementList statements = SQLText::statements(run.sql, textFlavour);
        return std::any_of(statements.cbegin(), statements.cend(), [&](const SQLText::Statement &statement) {
            return transactionKeyword(statement.sql(run.sql), textFlavour) == TransactionKeyword::begin;
        });
    });
}

void Session::failStalled(const QString &reason)
{
    if (!m_connection)
        return;
    if (m_tunnel)
        m_tunnel->stop();
    DatabaseError error(reason);
    error.connectionLost = true;
    handleConnectionFailure(error, m_connection.get());
    // Told in Messages as the session now tells it, the words History gives the cut-off run.
    log(state().is(SessionState::failed) ? state().message() : reason, true);
    cancelRuns([](const RunToken &) { return true; });
    m_runTokens.clear();
    setRunning({});
}

void Session::cancelRuns(const std::function<bool(const RunToken &)> &which)
{
    const QList<RunToken> runs = m_runTokens;
    for (RunToken run : runs) {
        if (which(run))
            run.token.cancel();
    }
}

void Session::addRunning(const RunningStatement &entry, const CancelToken &token)
{
    m_runTokens.append(RunToken{entry.id, entry.tabID, token});
    QList<RunningStatement> running = m_running;
    running.append(entry);
    setRunning(running);
    watchRunning();
}

void Session::removeRunning(const QUuid &runID)
{
    m_runTokens.removeIf([&](const RunToken &run) { return run.runID == runID; });
    QList<RunningStatement> running = m_running;
    running.removeIf([&](const RunningStatement &entry) { return entry.id == runID; });
    setRunning(running);
    watchRunning();
}

void Session::watchRunning()
{
    const std::optional<quint16> tunnelPort = m_tunnel ? std::optional(m_tunnel->localPort()) : std::nullopt;
    m_stallWatch->setRunning(!m_running.isEmpty(), tunnelPort, m_config.kind);
}

QCoro::Task<void> Session::noteDatabaseSwitch(const QList<QueryResult> &results,
                                              std::shared_ptr<DatabaseConnection> connection)
{
    const bool switched = std::any_of(results.cbegin(), results.cend(), [this](const QueryResult &result) {
        if (result.error)
            return false;
        const SQLTokenList tokens = SQLText::tokens(result.statement, flavour());
        const auto first = std::find_if(tokens.cbegin(), tokens.cend(), [](const SQLText::Token &token) {
            return token.kind != SQLText::Kind::whitespace && token.kind != SQLText::Kind::comment;
        });
        return first != tokens.cend()
            && SQLText::upperCased(tokenText(result.statement, *first)) == QStringLiteral("USE");
    });
    if (!switched)
        co_return;

    const QPointer<Session> self(this);
    const QList<QueryResult> current = co_await connection->execute(QStringLiteral("SELECT DATABASE()"));
    if (!self || m_connection != connection)
        throw TaskCancelled();
    std::optional<QString> name;
    if (!current.isEmpty() && !current.first().rows.isEmpty())
        name = current.first().rows.value(0, 0);
    setSelectedDatabase(name);
    if (name)
        m_store.setSetting(databaseSettingKey(), *name);
}

bool Session::changesData(const QueryResult &result) const
{
    if (result.error)
        return false;
    if (m_config.kind == DatabaseKind::mongo)
        return result.columns.isEmpty();
    return SQLText::mayChangeData(result.statement, flavour());
}

void Session::recordHistory(const QList<QueryResult> &results, const QString &sql, const QDateTime &startedAt)
{
    for (const QueryResult &result : results) {
        HistoryEntry entry;
        entry.connectionID = m_id;
        entry.sql = result.statement.isEmpty() ? sql : result.statement;
        entry.startedAt = startedAt;
        if (!result.durationIsScriptTotal)
            entry.durationMs = qint64(result.duration * 1000.0);
        entry.ok = result.isKept();
        if (result.error)
            entry.error = result.error->message;
        else
            entry.error = result.reversalText();
        entry.rowCount = historyRowCount(result);
        m_store.addHistory(entry);
    }
    bumpHistoryVersion();
}

void Session::recordFailure(const DatabaseError &error, const QString &sql, const QDateTime &startedAt,
                            qint64 elapsedMs)
{
    HistoryEntry entry;
    entry.connectionID = m_id;
    entry.sql = sql;
    entry.startedAt = startedAt;
    entry.durationMs = elapsedMs;
    entry.ok = false;
    entry.error = error.message;
    m_store.addHistory(entry);
    bumpHistoryVersion();
}

void Session::bumpHistoryVersion()
{
    if (m_app)
        m_app->setHistoryVersion(m_app->historyVersion() + 1);
}

void Session::logResults(const QList<QueryResult> &results)
{
    for (const QueryResult &result : results) {
        for (const QString &notice : result.notices)
            log(notice);
        if (result.reversal == Reversal::commitRolledBack)
            log(*result.reversalText(), true);
        if (!result.error)
            continue;
        if (result.error->cancelled) {
            log(QStringLiteral("Cancelled: ") + result.statement);
            continue;
        }
        QString text = result.error->message;
        if (result.error->sqlState)
            text += QStringLiteral(" [") + *result.error->sqlState + u']';
        log(text, true);
    }
}

} // namespace marlox
