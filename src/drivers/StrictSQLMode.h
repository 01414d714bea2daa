#pragma once

#include "drivers/DatabaseConnection.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace marlox {

// MySQL and MariaDB store a value a column cannot take adjusted, with only a warning,
// unless the session's sql_mode makes them refuse it: always without a strict mode (a
// word in an int column becomes 0, a NULL in a NOT NULL column 0 or ''), and under
// STRICT_TRANS_TABLES after the first row of a statement into a table that cannot roll
// back. Writes that must store what the user gave, or fail, run inside this scope: it
// adds STRICT_ALL_TABLES to the session's mode and puts the mode it had back afterwards.
class StrictSQLMode {
public:
    StrictSQLMode() = default;

    // Reads the session's mode and makes it strict; does nothing on other engines or when
    // the mode is strict already. Throws DatabaseError.
    static QCoro::Task<StrictSQLMode> enter(std::shared_ptr<DatabaseConnection> connection);
    // Puts the mode back. Never throws: a connection that is gone took its mode with it.
    QCoro::Task<void> leave();

private:
    std::shared_ptr<DatabaseConnection> m_connection;
    QString m_previous;
};

} // namespace marlox
