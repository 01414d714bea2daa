#include "drivers/mysql/MySQLExplain.h"

#include "drivers/ExplainInput.h"
#include "model/SQLText.h"

namespace marlox {

namespace {

void throwFirstError(const QList<QueryResult> &results)
{
    for (const QueryResult &result : results) {
        if (result.error)
            throw *result.error;
    }
}

QString planText(const QList<QueryResult> &results)
{
    for (const QueryResult &result : results) {
        if (result.rows.isEmpty())
            continue;
        if (const auto text = result.rows.value(0, 0))
            return *text;
        break;
    }
    throw DatabaseError(QStringLiteral("EXPLAIN returned no plan"));
}

// Runs `sql` so that whatever it changes is undone: in a transaction of its own that is
// rolled back, or, inside the user's transaction, back to a savepoint. The statement's
// own error wins over one of the undo (a deadlock, say, has already rolled back).
QList<QueryResult> runRolledBack(MySQLSession &session, const QString &sql)
{
    const bool nested = session.inTransaction();
    const QString begin = nested ? QStringLiteral("SAVEPOINT marlox_explain") : QStringLiteral("START TRANSACTION");
    const QString undo = nested ? QStringLiteral("ROLLBACK TO SAVEPOINT marlox_explain; RELEASE SAVEPOINT marlox_explain")
                                : QStringLiteral("ROLLBACK");
    throwFirstError(session.run(begin, std::nullopt));
    const QList<QueryResult> results = session.run(sql, std::nullopt);
    const QList<QueryResult> undone = session.run(undo, std::nullopt);
    throwFirstError(results);
    throwFirstError(undone);
    return results;
}

} // namespace

QString mysqlPlanStatement(const QString &statement, bool analyze, bool isMariaDB, SQLText::Flavour flavour)
{
    return (analyze && isMariaDB ? QStringLiteral("ANALYZE FORMAT=JSON ") : QStringLiteral("EXPLAIN FORMAT=JSON "))
        + explainedStatement(statement, flavour).sql(statement);
}

QString mysqlPlanJSON(MySQLSession &session, const QString &statement, bool analyze)
{
    const bool analyzing = analyze && session.isMariaDB();
    const QString sql = mysqlPlanStatement(statement, analyze, session.isMariaDB(), session.dialect().textFlavour());
    const QList<QueryResult> results = analyzing ? runRolledBack(session, sql) : session.run(sql, std::nullopt);
    throwFirstError(results);
    return planText(results);
}

} // namespace marlox
