#pragma once

#include "model/NumberLiterals.h"
#include "model/SQLDialect.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace marlox {

// A table column that values are written into, by its type: the one place that decides
// how a text reaches a column, for every writer (a CSV import into a new or an existing
// table, a table copy, the grid's applied edits and new rows).
//
// - A Boolean column (isBooleanType: PostgreSQL boolean, MySQL tinyint(1) signed or
//   not, a SQLite type naming BOOL or tinyint(1)) takes the words true/false, t/f,
//   yes/no in any case, with spaces around, as the engine's Boolean. Any other text goes
//   as it is: PostgreSQL and MySQL read their own spellings and refuse the rest, SQLite
//   keeps it. A Boolean a copy reads (Given::boolean) goes into a number column as 1 or
//   0, and into any other column, text among them, as the source engine wrote it.
// - A MySQL number column takes a number with spaces around as the number: the server
//   would warn that it cut the spaces off, and the writers take its warnings as refusals.
//   PostgreSQL and SQLite read such a number themselves.
// - A MySQL BIT column takes a whole number as that number, unquoted: quoted, its digits
//   would set the bits of their characters. A bit string is read as binary digits: one of
//   PostgreSQL's, and a written text of exactly as many binary digits as the column has
//   bits (as a number, so many digits would not fit the column). A bit(1) takes the
//   Boolean words too. Anything else is refused.
// - A PostgreSQL bit(n) or bit varying column takes a MySQL BIT value, which travels as
//   its number, as that number's binary digits (padded to n in a bit(n)); one with more
//   digits than the column holds is refused. A written text is read by the one meaning
//   under which the column can hold it: in a bit(n), exactly n binary digits are those
//   bits (as a number they would be 10^(n-1) or more, wider than n bits) and a shorter
//   whole number is a number, as a MySQL export writes it. In a bit varying both
//   meanings fit ("10" is two bits or ten), so a text of 0s and 1s is bits, as PostgreSQL
//   writes them, and a whole number with any other digit is refused rather than read
//   otherwise than its neighbours. Other texts (PostgreSQL's X-hexadecimal) go as given.
// - A binary column (BinaryText::isBinaryType: bytea, the BLOB types, binary, varbinary,
//   geometry) takes a written value in either notation of bytes, "\x…" (PostgreSQL's, and
//   the exports') and the grid's X'…', as those bytes; any other written text goes as it
//   is (the engine stores its characters; an import refuses it: InsertBuilder).
// - A SQLite column whose affinity turns number texts into numbers (sqliteTakesNumbers)
//   gets a number as the literal of the number SQLite should store (sqliteNumberLiteral);
//   a STRICT table's ANY column keeps every value as given. A column without a declared
//   type keeps a value as given too, but a number typed over a number stays a number of
//   its class (Given::writtenOverInteger, writtenOverReal).
// - Any other column takes the text as it is, quoted, and the engine converts it: a text
//   column keeps the cell as read.
class TargetColumn {
public:
    // How the texts given for a column are spelled.
    enum class Given : quint8 {
        written,            // by a person or a file: a CSV cell, a value typed into the grid
        writtenOverInteger, // typed into the grid over a cell that holds a SQLite integer
        writtenOverReal,    // typed into the grid over a cell that holds a SQLite real
        engineText,         // an engine's own text of the value, as a table copy reads it
        boolean,            // an engine's text of a Boolean: PostgreSQL's t/f, MySQL's 1/0…
        bitString,          // PostgreSQL's text of a bit or bit varying value: binary digits
        bitNumber,          // a MySQL BIT value as its number, as the MySQL driver reads it
        hexBytes,           // "\x…" hexadecimal text of bytes, checked by the writer
    };
    // How a value goes into a statement.
    enum class Literal : quint8 {
        quoted,       // a quoted text: the engine converts it for its column
        bare,         // the digits of a number, unquoted
        sqliteNumber, // a number text as the number SQLite should store, any other text quoted
        sqliteReal,   // a number text as the real SQLite should store, any other text quoted
        binary,       // "\x…" text as the dialect's binary literal
        bytesOrText,  // "\x…" text as the dialect's binary literal, any other text quoted
    };
    // A text as the column takes it: the value to write, or why it cannot be written,
    // to follow "Row N, column "c": ".
    struct Taken {
        std::optional<QString> value;
        QString refusal;
    };

    // A column whose type is not known: texts go as given.
    TargetColumn() = default;
    // `type` is the type the column stores its values in, as the catalog spells it (for
    // a PostgreSQL domain its base type); `enumLabels` the labels of a PostgreSQL enum.
    TargetColumn(SQLDialect dialect, const QString &type, std::optional<QStringList> enumLabels = std::nullopt);

    // Whether the column holds the empty text as a value of its own kind
    // (holdsEmptyText); an enum only where it lists it.
    bool holdsEmptyText() const { return m_holdsEmptyText; }
    Literal literal(Given given = Given::written) const;
    // Whether take() may change a text given so, or refuse it: a writer passes the other
    // columns by.
    bool converts(Given given = Given::written) const;
    Taken take(const QString &text, Given given = Given::written) const;

    // Whether the column holds bytes (BinaryText::isBinaryType).
    bool isBinary() const { return m_binary; }

    // Appends a taken value to a statement in the form `literal`.
    static void appendLiteral(QString &statement, SQLDialect dialect, Literal literal, const QString &value);
    // The Boolean a word names: true, t, yes or false, f, no, in any case.
    static std::optional<bool> booleanWord(const QString &word);
    // Whether a column of `type` (as the catalog spells it) is a Boolean column, for a
    // writer as for a copy that reads one.
    static bool isBooleanType(SQLDialect dialect, const QString &type);

private:
    enum class Rule : quint8 {
        asGiven,
        mysqlBits,     // a MySQL BIT column of m_bits
        mysqlNumber,   // a MySQL column of numbers
        postgresBits,  // a PostgreSQL bit or bit varying column of m_bits
        sqliteNumber,  // a SQLite column that turns number texts into numbers
        sqliteUntyped, // a SQLite column without a declared type
    };
    Taken mysqlBitsOf(const QString &text, Given given) const;
    Taken postgresBitsOf(const QString &text, Given given) const;

    SQLDialect m_dialect = SQLDialect::postgres;
    Rule m_rule = Rule::asGiven;
    bool m_booleanWords = false;
    bool m_holdsNumbers = false; // a Boolean given goes in as 1 or 0
    bool m_binary = false;
    BitType m_bits; // a MySQL BIT has a fixed width
    bool m_holdsEmptyText = true;
};

} // namespace marlox
