#include "session/Session.h"

#include "model/SQLLexer.h"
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
    const SQLTokenList tokens = SQLText::tokens(statement, flavour);
    const auto first = std::find_if(tokens.cbegin(), tokens.cend(), isSignificant);
    if (first == tokens.cend())
        return std::nullopt;
    const QString firstWord = SQLText::upperCased(tokenText(statement, *first));
    if (firstWord == QStringLiteral("START"))
        return TransactionKeyword::begin;
    // Savepoints live inside a transaction: setting or releasing one ends nothing.
    if (firstWord == QStringLiteral("SAVEPOINT") || firstWord == QStringLiteral("RELEASE"))
        return std::nullopt;

    const auto keyword = std::find_if(first, tokens.cend(), [](const SQLText::Token &token) {
        return token.kind == SQLText::Kind::keyword;
    });
    if (keyword == tokens.cend())
        return std::nullopt;
    const QString word = SQLText::upperCased(tokenText(statement, *keyword));
    TransactionKeyword found;
    if (word == QStringLiteral("BEGIN"))
        return TransactionKeyword::begin;
    if (word == QStringLiteral("COMMIT") || word == QStringLiteral("END"))
        found = TransactionKeyword::commit;
    else if (word == QStringLiteral("ROLLBACK"))
        found = TransactionKeyword::rollback;
    else
        return std::nullopt;

    // What follows COMMIT or ROLLBACK can keep a transaction open: "ROLLBACK [WORK |
    // TRANSACTION] TO [SAVEPOINT] name" undoes only to the savepoint, and "AND CHAIN"
    // starts the next transaction at once.
    const QString rest = statement.sliced(keyword->range.upperBound);
    QStringList words = significantWords(rest, flavour);
    if (!words.isEmpty() && (words.first() == QStringLiteral("WORK") || words.first() == QStringLiteral("TRANSACTION")))
        words.removeFirst();
    if (!words.isEmpty() && words.first() == QStringLiteral("TO"))
        return std::nullopt;
    if (words.size() >= 2 && words[0] == QStringLiteral("AND") && words[1] == QStringLiteral("CHAIN"))
        return TransactionKeyword::begin;
    return found;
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
    try {
        const QList<QueryResult> results = co_await connection->execute(text, std::nullopt);
        if (!results.isEmpty() && results.first().error)
            failure = results.first().error;
    } catch (...) {
        failure = RowChangeSteps::asDatabaseError(std::current_exception());
    }
    if (!self)
        co_return;
    if (!failure) {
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
            // A refused COMMIT may leave the transaction open (SQLite while another process
            // reads) or already ended (PostgreSQL): roll back so that the connection is
            // outside any transaction, as the flag below says.
            const std::optional<DatabaseError> rollback = co_await RowChangeSteps::rollBack(connection);
            if (!self)
                co_return;
            if (!rollback) {
                log(commitRolledBackText(), true);
            } else {
                // The connection may still hold the refused transaction: closing it is
                // what makes the server discard it.
                if (!rollback->losesConnection())
                    log(rollback->message, true);
                log(commitClosedText(), true);
                DatabaseError closed = rollback->losesConnection()
                    ? *rollback
                    : DatabaseError(QStringLiteral("the transaction could not be rolled back, so the connection was closed"));
                closed.connectionLost = true;
                handleConnectionFailure(closed, connection.get());
            }
        }
    }
    setInTransaction(false);
    co_await refreshTablePages();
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
