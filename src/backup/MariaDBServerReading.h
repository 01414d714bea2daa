#pragma once

#include "backup/Knowledge.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace marlox {

// How the server reads quotes under an sql_mode, as far as the restore knows the mode.
struct SqlModeReading {
    Knowledge noBackslashEscapes = Knowledge::no;
    Knowledge ansiQuotes = Knowledge::no;
    // ORACLE or MSSQL: the server then reads statements in ways this reading does not
    // follow ([names] among them).
    bool foreignSyntax = false;

    // A mode as SET sql_mode takes it: words parted by commas, in any letter case.
    static SqlModeReading parse(QByteArrayView sqlMode);
    static SqlModeReading unknown() { return {Knowledge::unknown, Knowledge::unknown, false}; }
    // What is known when either this mode or `other` holds.
    SqlModeReading either(const SqlModeReading &other) const;

    friend bool operator==(const SqlModeReading &, const SqlModeReading &) = default;
};

// Whether a character set keeps every byte below 0x80 a character of its own, so that
// no byte of a multi-byte character reads as a quote or a backslash: no for GBK, Big5,
// Shift-JIS and their kin, unknown for a name the restore does not know.
Knowledge isAsciiSafeCharacterSet(QByteArrayView name);

// The server a restore runs against and the session its client gets, as the server
// answers the question below over the very connection the restore will make.
struct MariaDBServer {
    bool mariaDB = true;
    quint32 version = 0; // 101119 for 10.11.19
    // The mode the session starts in, and the server's global one, which SET sql_mode =
    // DEFAULT takes (init_connect may start a session in another).
    SqlModeReading sqlMode;
    SqlModeReading globalSqlMode;
    Knowledge asciiSafeCharacterSet = Knowledge::yes;
    // The tables of the restore's database without a trigger, and its other tables and
    // views, by their names. MariaDB lists a table's triggers to every account that sees
    // the table; MySQL only to one that holds TRIGGER on it, so there no table is known
    // to have none.
    QList<QByteArray> tablesWithoutTriggers;
    QList<QByteArray> otherTables;

    static QByteArray question();
    // The client's batch output for the question; nothing when it is not one.
    static std::optional<MariaDBServer> fromAnswer(QByteArrayView answer);
};

} // namespace marlox
