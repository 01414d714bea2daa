#include "session/ApplyStatements.h"

#include "session/RowChangeSteps.h"

namespace marlox {

QStringList ApplyStatements::build() const
{
    return build(pending);
}

QStringList ApplyStatements::build(const PendingChanges &change) const
{
    if (mongo)
        return change.mongoCommands(table, dialect, types);
    // A conflict clause of the table must not drop the row or replace another one behind
    // the apply's back: SQLite's statements say OR ABORT, here as where they run.
    QStringList statements = change.sql(table, identifier, dialect, literals);
    for (QString &statement : statements)
        statement = RowChangeSteps::abortingOnConflict(statement, dialect);
    return statements;
}

} // namespace marlox
