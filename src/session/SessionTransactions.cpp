#include "session/Session.h"

#include "model/SQLLexer.h"
#include "model/TransactionControl.h"
#include "session/RowChangeSteps.h"

namespace marlox {

namespace {

// The upper-cased words of a statement that are neither white space nor comments, as far
// as the keyword reader needs them.
QStringList significantWords(const QString &statement, SQLText::Flavour flavour)
{
    QStringList words;
    for (const SQLText::Token &token : significantTokens(statement, flavour))
        words.append(SQLText::upperCased(tokenText(statement, token)));
    return words;
}

// VACUUM, SQLite's and PostgreSQL's alike, refuses to run inside a transaction block:
// an implicit BEGIN before it would only make it fail.
bool refusesTransaction(const QString &statement, SQLText::Flavour flavour)
{
    const QStringList words = significantWords(statement, flavour);
    return !words.isEmpty() && words.first() == QStringLiteral("VACUUM");
}

QString commitRolledBackText()
{
    return QStringLiteral("The commit failed; the transaction was rolled back.");
}

QString commitStillOpenText()
{
    return QStringLiteral("The commit did not complete; the transaction is still open. Commit again or roll back.");
}

QString commitClosedText()
{
    return QStringLiteral("The commit failed and the rollback did not finish; the connection was closed, so the "
                          "transaction was not committed.");
}

QString commitUnknownText()
{
    return QStringLiteral("The connection was lost during the commit, so whether the transaction was committed is "
                          "unknown.");
}

} // namespace

std::optional<Session::TransactionKeyword> Session::transactionKeyword(const QString &statement,
                                                                       SQLText::Flavour flavour)
{
    const std::optional<TransactionControl> control = readTransactionControl(statement, flavour);
    if (!control)
        return std::nullopt;
    switch (control->kind) {
    case TransactionControl::Kind::begin: return TransactionKeyword::begin;
    // A chained end opens the next transaction at once.
    case TransactionControl::Kind::commit:
        return control->chain ? TransactionKeyword::begin : TransactionKeyword::commit;
    case TransactionControl::Kind::rollback:
        return control->chain ? TransactionKeyword::begin : TransactionKeyword::rollback;
    // Savepoints live inside a transaction: setting, releasing or rolling back to one
    // ends nothing.
    case TransactionControl::Kind::savepoint:
    case TransactionControl::Kind::release:
    case TransactionControl::Kind::rollbackToSavepoint:
    case TransactionControl::Kind::prepare: break;
    }
    return std::nullopt;
}

QCoro::Task<void> Session::trackTransactionBefore(SQLScript script)
{
    if (m_config.kind == DatabaseKind::mongo || m_autoCommit || m_inTransaction)
        co_return;
    const SQLText::Flavour textFlavour = flavour();
    const SQLStatementList statements = script.statementsAs(textFlavour);
    if (std::any_of(statements.cbegin(), statements.cend(), [&script, textFlavour](const SQLText::Statement &statement) {
            const QString sql = statement.sql(script.text);
            return transactionKeyword(sql, textFlavour).has_value() || refusesTransaction(sql, textFlavour);
        }))
        co_return;
    if (!m_connection)
        co_return;

    const QPointer<Session> self(this);
    const std::shared_ptr<DatabaseConnection> connection = m_connection;
    try {
        co_await connection->execute(QStringLiteral("BEGIN"));
    } catch (const DatabaseError &error) {
        if (self) {
            self->log(error.message, true);
            self->handleConnectionFailure(error, connection.get());
        }
        throw;
    }
    // A BEGIN that answers after a disconnect or reconnect opened nothing the session
    // still has.
    if (!self || m_connection != connection)
        co_return;
    setInTransaction(true);
    log(QStringLiteral("Transaction started (auto-commit is off)"));
}

void Session::markRolledBackCommits(QList<QueryResult> &results, SQLText::Flavour flavour)
{
    // AND CHAIN or not: the transaction that the COMMIT was to end was rolled back.
    for (QueryResult &result : results) {
        if (result.error || result.commandTag != QStringLiteral("ROLLBACK"))
            continue;
        const std::optional<TransactionControl> control = readTransactionControl(result.statement, flavour);
        if (control && control->kind == TransactionControl::Kind::commit)
            result.reversal = Reversal::commitRolledBack;
    }
}

void Session::trackTransactionAfter(const QList<QueryResult> &results)
{
    for (const QueryResult &result : results) {
        if (result.error)
            continue;
        if (const auto keyword = transactionKeyword(result.statement, flavour()))
            setInTransaction(*keyword == TransactionKeyword::begin);
    }
}

QCoro::Task<void> Session::endTransaction(TransactionKeyword keyword)
{
    if (m_changingRows || m_applyingTab || m_bulkWriter)
        co_return;
    if (!m_connection) {
        setInTransaction(false);
        co_return;
    }

    const QString text = keyword == TransactionKeyword::commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK");
    const QPointer<Session> self(this);
    const std::shared_ptr<DatabaseConnection> connection = m_connection;
    std::optional<DatabaseError> failure;
    std::optional<QString> rolledBackInstead;
    try {
        QList<QueryResult> results = co_await connection->execute(text, std::nullopt);
        markRolledBackCommits(results, flavour());
        if (!results.isEmpty()) {
            failure = results.first().error;
            if (results.first().reversal == Reversal::commitRolledBack)
                rolledBackInstead = results.first().reversalText();
        }
    } catch (...) {
        failure = RowChangeSteps::asDatabaseError(std::current_exception());
    }
    if (!self)
        co_return;
    if (rolledBackInstead) {
        log(*rolledBackInstead, true);
    } else if (!failure) {
        log(keyword == TransactionKeyword::commit ? QStringLiteral("Committed") : QStringLiteral("Rolled back"));
    } else {
        log(failure->message, true);
        if (failure->losesConnection()) {
            // A COMMIT whose answer never came may have committed or not: only the
            // server knew.
            if (keyword == TransactionKeyword::commit)
                log(commitUnknownText(), true);
            handleConnectionFailure(*failure, connection.get());
        } else if (keyword == TransactionKeyword::commit) {
            const bool stillOpen = co_await settleRefusedCommit(connection);
            if (!self)
                co_return;
            if (stillOpen)
                co_return;
        }
    }
    setInTransaction(false);
    co_await refreshTablePages();
}

QCoro::Task<bool> Session::settleRefusedCommit(std::shared_ptr<DatabaseConnection> connection)
{
    const QPointer<Session> self(this);
    const TransactionState state = co_await connection->transactionState();
    if (!self)
        co_return false;
    switch (state) {
    case TransactionState::none:
        log(commitRolledBackText(), true);
        co_return false;
    case TransactionState::open:
        // SQLite refuses a COMMIT while another connection reads and keeps the
        // transaction for another try: the user's work is theirs to commit or drop.
        log(commitStillOpenText(), true);
        co_return true;
    case TransactionState::aborted:
    case TransactionState::unknown:
        break;
    }

    // Only a rollback ends what is left, and the flag must not say that no transaction
    // is open while one is.
    const std::optional<DatabaseError> rollback = co_await RowChangeSteps::rollBack(connection);
    if (!self)
        co_return false;
    if (!rollback) {
        log(commitRolledBackText(), true);
        co_return false;
    }
    // The connection may still hold the refused transaction: closing it is what makes
    // the server discard it.
    if (!rollback->losesConnection())
        log(rollback->message, true);
    log(commitClosedText(), true);
    DatabaseError closed = rollback->losesConnection()
        ? *rollback
        : DatabaseError(QStringLiteral("the transaction could not be rolled back, so the connection was closed"));
    closed.connectionLost = true;
    handleConnectionFailure(closed, connection.get());
    co_return false;
}

} // namespace marlox

namespace marlox {

QCoro::Task<void> Session::openImplicitTransaction()
{
    // An empty script holds no transaction keyword, so this opens exactly what a
    // statement of the user's would open first.
    co_await trackTransactionBefore(SQLScript());
}

} // namespace marlox
