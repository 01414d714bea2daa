#pragma once

#include "backup/Knowledge.h"

#include <QByteArray>
#include <QByteArrayView>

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
    SqlModeReading sqlMode;
    Knowledge asciiSafeCharacterSet = Knowledge::yes;

    static QByteArray question();
    // The client's batch output for the question; nothing when it is not one.
    static std::optional<MariaDBServer> fromAnswer(QByteArrayView answer);
};

} // namespace marlox
