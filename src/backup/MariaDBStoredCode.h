#pragma once

#include "backup/MariaDBQueryLexer.h"

#include <QByteArray>
#include <QList>
#include <QHash>

namespace marlox {

// Which statements of a restore file may run stored code (a procedure, a stored function
// or a trigger) as they run: such code may change the session in ways the file does not
// show, also code the database held before the restore. The answer errs towards yes.
//
// A statement runs stored code only where it can: CALL (also as the statement of SET
// STATEMENT … FOR), a function call in an expression, the triggers of a table it
// writes, a prepared statement it executes. Statements that change no row and evaluate
// nothing the reading cannot see (DROP, LOCK, a SET without parentheses, a CREATE or
// ALTER without SELECT…) run none. Nor do SELECT or DO of constants, sequences set with
// SETVAL, and INSERT or REPLACE of rows that hold only constants into a table the file
// itself made (so it has no trigger of the database's) and gave no trigger since: what
// dumps fill their tables with. Every other statement may.
class MariaDBStoredCode {
public:
    using Token = MariaDBQueryLexer::Token;
    using Tokens = QList<Token>;

    // Whether `statement` may run stored code when it runs.
    bool mayRun(const Tokens &statement) const;
    // Follows what `statement` does to the tables it names: it makes a table without
    // triggers only when `runsNow` (not perhaps inside a routine's body, nor later); any
    // trigger, drop or rename of a table makes the reading forget that table.
    void follow(const Tokens &statement, bool runsNow);

    // The kind of object a CREATE or ALTER makes or changes (TABLE, VIEW, TRIGGER,
    // PROCEDURE, FUNCTION, EVENT, PACKAGE): its first word among these, or nothing.
    static const Token *objectMade(const Tokens &statement);

private:
    void forget(QByteArrayView table);

    // The tables the file made in this database that have had no trigger since, by their
    // names in lower case: each name as the file wrote it (ASCII only). Two names that
    // differ in letter case only keep the later one: the other may be the same table.
    QHash<QByteArray, QByteArray> m_tablesWithoutTriggers;
};

} // namespace marlox
