#include "drivers/postgres/PostgresExplain.h"

#include "drivers/ExplainInput.h"
#include "model/SQLText.h"

namespace marlox::postgres {

namespace {

const QString kSavepoint = QStringLiteral("marlox_explain");

QList<TextRange> statementRanges(const QString &script)
{
    QList<TextRange> ranges;
    for (const auto &statement : SQLText::statements(script))
        ranges.append(statement.range);
    return ranges;
}

// How the analysed statement is wrapped so that whatever it changes is undone.
struct Wrapper {
    QString before;
    QString after;
    // Undoes an interrupted wrapper, given the results that arrived.
    QString cleanup(const PostgresSession &session, const QList<QueryResult> &results) const
    {
        if (usesSavepoint) {
            // Only a savepoint that was set can be rolled back to; a failed transaction
            // refuses SAVEPOINT and stays as the user left it.
            const bool savepointSet = !results.isEmpty() && !results.first().error;
            return savepointSet ? QStringLiteral("ROLLBACK TO SAVEPOINT %1; RELEASE SAVEPOINT %1").arg(kSavepoint) : QString();
        }
        return session.transaction() == PostgresSession::Transaction::idle ? QString() : QStringLiteral("ROLLBACK");
    }
    bool usesSavepoint = false;
};

Wrapper wrapperFor(const PostgresSession &session)
{
    if (session.transaction() == PostgresSession::Transaction::idle)
        return {QStringLiteral("BEGIN; "), QStringLiteral("; ROLLBACK"), false};
    return {QStringLiteral("SAVEPOINT %1; ").arg(kSavepoint),
            QStringLiteral("; ROLLBACK TO SAVEPOINT %1; RELEASE SAVEPOINT %1").arg(kSavepoint), true};
}

// A position in the sent script made relative to the caller's text; nothing when it
// lies outside the statement.
std::optional<qint64> positionInText(qint64 scriptPosition, qsizetype statementStart, const SQLText::Statement &statement)
{
    const qint64 offset = scriptPosition - 1 - statementStart;
    if (offset < 0 || offset > statement.range.length())
        return std::nullopt;
    return statement.range.lowerBound + offset + 1;
}

} // namespace

ExplainPlan explain(PostgresSession &session, const QString &text, bool analyze)
{
    const SQLText::Statement statement = explainedStatement(text);

    const Wrapper wrapper = analyze ? wrapperFor(session) : Wrapper{};
    const QString explainStatement = analyze ? QStringLiteral("EXPLAIN (ANALYZE, BUFFERS, FORMAT JSON) ")
                                             : QStringLiteral("EXPLAIN (FORMAT JSON) ");
    const qsizetype statementStart = wrapper.before.size() + explainStatement.size();
    const QString script = wrapper.before + explainStatement + statement.sql(text) + wrapper.after;

    const auto results = session.run(script, statementRanges(script), std::nullopt);
    for (const auto &result : results) {
        if (!result.error)
            continue;
        if (analyze) {
            const QString cleanup = wrapper.cleanup(session, results);
            if (!cleanup.isEmpty()) {
                try {
                    session.rawRows(cleanup);
                } catch (const DatabaseError &) {
                    // The statement's own error is the one to report; a connection that
                    // broke meanwhile shows on the next call.
                }
            }
        }
        DatabaseError error = *result.error;
        if (error.position)
            error.position = positionInText(*error.position, statementStart, statement);
        throw error;
    }

    for (const auto &result : results) {
        if (result.rows.isEmpty())
            continue;
        const auto plan = result.rows.value(0, 0);
        if (!plan)
            break;
        return ExplainPlan::parsePostgresJSON(*plan);
    }
    throw DatabaseError(QStringLiteral("EXPLAIN returned no plan"));
}

} // namespace marlox::postgres
