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
// ALTER without SELECT or VALUES…) run none. Nor do SELECT or DO of constants,
// sequences set with SETVAL, and INSERT or REPLACE of rows that hold only constants
// into a table of the restore's database known to have no trigger: one the server
// listed without any, or one the file itself made, and that got none since. That is what dumps, data-only ones too,
// fill their tables with. Every other statement may.
class MariaDBStoredCode {
public:
    using Token = MariaDBQueryLexer::Token;
    using Tokens = QList<Token>;

    // Starts from the tables of the restore's database that the server knows to have no
    // trigger, and its others.
    void know(const QByteArray &database, const QList<QByteArray> &tablesWithoutTriggers,
              const QList<QByteArray> &otherTables);
    // Whether `statement` may run stored code when it runs.
    bool mayRun(const Tokens &statement) const;
    // Follows what `statement` does to the tables it names: it makes a table without
    // triggers only when `runsNow` (not perhaps inside a routine's body, nor later); any
    // trigger, drop or rename of a table makes the reading forget that table. After an
    // event, which may run at any time, no table is known to have no trigger.
    void follow(const Tokens &statement, bool runsNow);
    // Whether `statement` may run a procedure or a prepared statement, which may drop or
    // rename any table, one with a trigger onto the name of one without. Triggers and
    // stored functions cannot: the server refuses them statements that commit, which
    // every change of a table's name does.
    static bool mayMoveTables(const Tokens &statement);
    void forgetTables() { m_tablesWithoutTriggers.clear(); }

    // The kind of object a CREATE or ALTER makes or changes (TABLE, VIEW, TRIGGER,
    // PROCEDURE, FUNCTION, EVENT, PACKAGE): its first word among these, or nothing.
    static const Token *objectMade(const Tokens &statement);

private:
    void forget(QByteArrayView table);

    // The tables known to have no trigger, by their names in lower case: each name as the
    // server or the file wrote it (ASCII only). Two names that differ in letter case only
    // keep the later one: the other may be the same table.
    QHash<QByteArray, QByteArray> m_tablesWithoutTriggers;
    QByteArray m_database;
    // The file made an event.
    bool m_eventMade = false;
};

} // namespace marlox
