#pragma once

#include "model/ConnectionEnums.h"
#include "model/InferredKind.h"
#include "model/SQLText.h"
#include "model/Schema.h"

#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace marlox {

// One entry of a page's sort order.
struct SortTerm {
    QString column;
    bool ascending = true;
};

// One column of a table to create: its name and its type text, inserted as given.
struct ColumnDefinition {
    QString name;
    QString type;
};

// The language a connection speaks, and the one place where the engines' SQL differs:
// quoting, booleans, paging and counting, table DDL, column types for imports and
// server-session control. For MongoDB the builders write shell commands that the
// command parser reads back, so their exact form matters. Every builder is a pure text
// function; none fails and none validates its input.
class SQLDialect {
public:
    enum Kind { postgres, sqlite, mysql, mongo }; // not the order of DatabaseKind

    constexpr SQLDialect(Kind kind) : m_kind(kind) {}
    // MySQL under the NO_BACKSLASH_ESCAPES mode, where a backslash in a literal is an
    // ordinary character; the other dialects are unchanged by it.
    constexpr SQLDialect withoutBackslashEscapes() const
    {
        SQLDialect dialect = *this;
        dialect.m_backslashEscapes = m_kind != mysql;
        return dialect;
    }
    // Literals for a file that an engine's own command-line client reads: SQLite's shell
    // drops a carriage return before a line feed, so SQLite spells line ends out there.
    // Statements the program sends itself keep them as they are, shorter and quicker to
    // parse.
    constexpr SQLDialect forClientScript() const
    {
        SQLDialect dialect = *this;
        dialect.m_spellsLineEnds = true;
        return dialect;
    }
    // Each connection kind speaks the dialect of the same name.
    static SQLDialect forKind(DatabaseKind kind);
    // Exactly "postgres", "sqlite", "mysql" or "mongo"; anything else gives nothing.
    static std::optional<SQLDialect> fromString(QStringView text);

    constexpr Kind kind() const { return m_kind; }
    // How the lexer reads this dialect's text.
    SQLText::Flavour textFlavour() const;
    QString rawValue() const;

    // Always quoted: backquotes for MySQL, double quotes elsewhere, the quote doubled.
    QString quoteIdentifier(QStringView name) const;
    // NULL for an absent value; otherwise a single-quoted literal that reads back as the
    // exact text (see the definition for each engine's escapes). A text holding a NUL
    // character is spelled without a raw NUL on SQLite and MySQL (a parenthesised
    // expression on SQLite, hexadecimal under NO_BACKSLASH_ESCAPES); MySQL literals hold
    // no raw carriage return or line feed either (escapes, or hexadecimal for a carriage
    // return under NO_BACKSLASH_ESCAPES).
    QString quoteLiteral(const std::optional<QString> &value) const;
    // The same literal appended to `out`, for callers that build long statements.
    void appendLiteral(QString &out, const std::optional<QString> &value) const;
    QString booleanLiteral(bool value) const;

    // Nothing for SQLite (no server sessions) and for a pid that is not a plain decimal
    // number (MongoDB takes other operation ids as JSON strings).
    std::optional<QString> cancelBackendSQL(const QString &pid) const;
    std::optional<QString> terminateBackendSQL(const QString &pid) const;

    // The schema-qualified, quoted name of a table (an empty schema still qualifies).
    QString qualifiedName(const TableRef &table) const;

    // One page of a table. Empty `columns` selects "*"; `extraColumns` are row-address
    // expressions appended unquoted. A blank condition means none. The columns among
    // `floatColumns` (MySQL FLOATs) are read as the exact doubles of their floats
    // (exactFloatColumn), whose texts restoreFloats makes.
    QString pageSQL(const TableRef &table, const QStringList &columns, const QStringList &extraColumns,
                    const std::optional<QString> &whereClause, const QList<SortTerm> &orderBy, qint64 limit,
                    qint64 offset, const QSet<QString> &floatColumns = {}) const;
    QString countSQL(const TableRef &table, const std::optional<QString> &whereClause) const;
    // "INSERT INTO t (a, b) VALUES", the rows to follow. `overridingIdentity` gives the
    // values written for PostgreSQL's GENERATED ALWAYS identity columns precedence over
    // the numbers the engine would draw ("OVERRIDING SYSTEM VALUE"; other engines take
    // such values as they are).
    QString insertHead(const TableRef &table, const QStringList &columns, bool overridingIdentity = false) const;

    // The type of a created column that holds values of `kind`. MySQL's text is longtext:
    // its plain text holds 64 KiB, less than a file's or another engine's text may.
    QString typeName(InferredKind kind) const;

    // `addID` puts a generated key column "id" first (not for MongoDB).
    QString createTableSQL(const TableRef &table, const QList<ColumnDefinition> &columns, bool addID) const;
    // Cascade only ever applies to PostgreSQL.
    QString dropTableSQL(const TableRef &table, bool cascade) const;
    QString truncateSQL(const TableRef &table, bool cascade) const;
    // The new name is bare: the table stays in its schema.
    QString renameTableSQL(const TableRef &table, const QString &newName) const;
    QString createSchemaSQL(const QString &name) const;

    // db.getSiblingDB(<schema or "test">).getCollection(<name>), for every dialect.
    static QString mongoCollection(const TableRef &table);
    // The JSON string literal of a text, quotes included; "/" stays unescaped.
    static QString jsonString(QStringView text);

    // Equal through the raw value: the SQL mode is a property of the server session.
    friend constexpr bool operator==(SQLDialect a, SQLDialect b) { return a.m_kind == b.m_kind; }

private:
    // False where the plain quoted form takes `value` as it is, NULs and line ends included.
    bool appendSpelledOutLiteral(QString &out, QStringView value) const;

    Kind m_kind;
    bool m_backslashEscapes = true;
    bool m_spellsLineEnds = false;
};

inline size_t qHash(SQLDialect dialect, size_t seed = 0)
{
    return qHashMulti(seed, int(dialect.kind()));
}

} // namespace marlox
