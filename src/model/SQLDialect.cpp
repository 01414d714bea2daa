#include "model/SQLDialect.h"

#include "model/FloatCells.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>

namespace marlox {

namespace {

// A condition that is absent or only white space counts as none.
std::optional<QString> trimmedCondition(const std::optional<QString> &condition)
{
    if (!condition)
        return std::nullopt;
    QString trimmed = condition->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString doubled(QStringView text, QChar character)
{
    QString result = text.toString();
    result.replace(character, QString(2, character));
    return result;
}

} // namespace

SQLDialect SQLDialect::forKind(DatabaseKind kind)
{
    switch (kind) {
    case DatabaseKind::postgres: return postgres;
    case DatabaseKind::mysql: return mysql;
    case DatabaseKind::sqlite: return sqlite;
    case DatabaseKind::mongo: return mongo;
    }
    Q_UNREACHABLE();
    return postgres;
}

std::optional<SQLDialect> SQLDialect::fromString(QStringView text)
{
    for (const Kind kind : {postgres, sqlite, mysql, mongo}) {
        if (SQLDialect(kind).rawValue() == text)
            return SQLDialect(kind);
    }
    return std::nullopt;
}

QString SQLDialect::rawValue() const
{
    switch (m_kind) {
    case postgres: return QStringLiteral("postgres");
    case sqlite: return QStringLiteral("sqlite");
    case mysql: return QStringLiteral("mysql");
    case mongo: return QStringLiteral("mongo");
    }
    Q_UNREACHABLE();
    return {};
}

SQLText::Flavour SQLDialect::textFlavour() const
{
    if (m_kind != mysql)
        return SQLText::Flavour::standard;
    return m_backslashEscapes ? SQLText::Flavour::mySQL : SQLText::Flavour::mySQLNoBackslashEscapes;
}

QString SQLDialect::quoteIdentifier(QStringView name) const
{
    const QChar quote = m_kind == mysql ? QChar(u'`') : QChar(u'"');
    return quote + doubled(name, quote) + quote;
}

QString SQLDialect::quoteLiteral(const std::optional<QString> &value) const
{
    QString out;
    out.reserve(value ? value->size() + 3 : 4);
    appendLiteral(out, value);
    return out;
}

void SQLDialect::appendLiteral(QString &out, const std::optional<QString> &value) const
{
    if (!value) {
        out += QStringLiteral("NULL");
        return;
    }
    if (appendSpelledOutLiteral(out, *value))
        return;
    const QChar quote(u'\'');
    const QChar backslash(u'\\');
    // MySQL: a quote is doubled rather than written as \' : a server running with
    // NO_BACKSLASH_ESCAPES would read \' as a backslash and the literal's end, letting the
    // value's remaining text run as SQL. Doubling reads the same in every mode; backslashes
    // are doubled only where the server reads them as escapes.
    // PostgreSQL: E'' strings read backslashes the same way whatever
    // standard_conforming_strings says.
    bool doubleBackslashes = false;
    switch (m_kind) {
    case mysql: doubleBackslashes = m_backslashEscapes; break;
    case postgres:
        doubleBackslashes = value->contains(backslash);
        if (doubleBackslashes)
            out += u'E';
        break;
    case sqlite:
    case mongo: break;
    }
    out += quote;
    const QStringView text(*value);
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == quote || (doubleBackslashes && c == backslash)) {
            out += text.sliced(from, i + 1 - from);
            out += c;
            from = i + 1;
        } else if (m_kind == mysql && m_backslashEscapes && (c == u'\0' || c == u'\r' || c == u'\n')) {
            out += text.sliced(from, i - from);
            out += c == u'\0' ? QStringLiteral("\\0") : c == u'\r' ? QStringLiteral("\\r") : QStringLiteral("\\n");
            from = i + 1;
        }
    }
    out += text.sliced(from);
    out += quote;
}

namespace {

// SQLite refuses a function call of more than 127 arguments.
constexpr qsizetype maxCharArguments = 100;
// A text of a few spelled characters reads best as its pieces joined ('a' || char(0) ||
// 'b'). SQLite makes an expression of each piece, though: a 20 MB text of millions of line
// ends took it minutes and half a gigabyte to parse. Beyond this many pieces the text is
// one literal with escapes that nested replace() calls undo, in a pass each.
constexpr qsizetype maxJoinedPieces = 64;
// Starts an escape: followed by '0' it stands for itself, by '1', '2', … for the first,
// second, … spelled character. Any character would do, as every one of it in the text is
// escaped; one from the private use area keeps most texts as they are.
constexpr char16_t escapeCharacter = 0xE000;

// The end of the piece that starts at from: a run of plain characters, or of at most
// maxCharArguments spelled ones.
template<typename IsSpelled>
qsizetype pieceEnd(QStringView value, qsizetype from, IsSpelled isSpelled)
{
    qsizetype to = from;
    if (isSpelled(value[from])) {
        while (to < value.size() && to - from < maxCharArguments && isSpelled(value[to]))
            ++to;
    } else {
        while (to < value.size() && !isSpelled(value[to]))
            ++to;
    }
    return to;
}

template<typename IsSpelled, typename AppendQuoted>
void appendJoinedPieces(QString &out, QStringView value, IsSpelled isSpelled, AppendQuoted appendQuoted)
{
    out += u'(';
    for (qsizetype from = 0; from < value.size();) {
        const qsizetype to = pieceEnd(value, from, isSpelled);
        if (from > 0)
            out += QStringLiteral(" || ");
        if (isSpelled(value[from])) {
            out += QStringLiteral("char(");
            for (qsizetype i = from; i < to; ++i) {
                if (i > from)
                    out += QStringLiteral(", ");
                out += QString::number(value[i].unicode());
            }
            out += u')';
        } else {
            appendQuoted(out, value.sliced(from, to - from));
        }
        from = to;
    }
    out += u')';
}

// replace(replace('a' + escape + '1b', char(57344, 49), char(0)), char(57344, 48),
// char(57344)) for "a", NUL, "b": the codes first, the escape standing for itself last, so
// that no replacement makes a new escape.
// What follows the escape for the spelled character of the given number, from 0.
QChar codeOf(qsizetype number)
{
    return QChar(char16_t(u'1' + number));
}

template<typename IsSpelled, typename AppendQuoted>
void appendEscaped(QString &out, QStringView value, IsSpelled isSpelled, AppendQuoted appendQuoted)
{
    const QChar escape(escapeCharacter);
    QString escaped;
    escaped.reserve(value.size() + value.size() / 4);
    QString spelled; // each spelled character once, in the order of its code
    bool escapesItself = false;
    for (const QChar c : value) {
        if (c == escape) {
            escaped += escape;
            escaped += u'0';
            escapesItself = true;
        } else if (isSpelled(c)) {
            qsizetype code = spelled.indexOf(c);
            if (code < 0) {
                code = spelled.size();
                spelled += c;
            }
            escaped += escape;
            escaped += codeOf(code);
        } else {
            escaped += c;
        }
    }
    const auto replacement = [&](QChar code, QChar by) {
        out += QStringLiteral(", char(%1, %2), char(%3))").arg(escape.unicode()).arg(code.unicode()).arg(by.unicode());
    };
    out += QStringLiteral("replace(").repeated(spelled.size() + (escapesItself ? 1 : 0));
    appendQuoted(out, escaped);
    for (qsizetype code = 0; code < spelled.size(); ++code)
        replacement(codeOf(code), spelled[code]);
    if (escapesItself)
        replacement(QChar(u'0'), escape);
}

template<typename IsSpelled, typename AppendQuoted>
bool appendSQLiteSpelledOut(QString &out, QStringView value, IsSpelled isSpelled, AppendQuoted appendQuoted)
{
    if (std::none_of(value.begin(), value.end(), isSpelled))
        return false;
    qsizetype pieces = 0;
    for (qsizetype from = 0; from < value.size() && pieces <= maxJoinedPieces; from = pieceEnd(value, from, isSpelled))
        ++pieces;
    if (pieces <= maxJoinedPieces)
        appendJoinedPieces(out, value, isSpelled, appendQuoted);
    else
        appendEscaped(out, value, isSpelled, appendQuoted);
    return true;
}

} // namespace

// A NUL character ends a statement where the engine takes it as a C string (SQLite), and
// a statement that holds one raw is cut by tools that read SQL files; MySQL's own client,
// reading a file in its default text mode, drops a raw carriage return, and SQLite's drops
// one before a line feed (where the text is for it). The literal spells them out. MySQL reads "\0", "\r" and "\n"
// where backslashes escape (written by the main loop), and the text's UTF-8 bytes in
// hexadecimal with their character set where they do not; SQLite joins the text's pieces
// around char(0), char(13) and char(10), or escapes them in a text of many. PostgreSQL text holds no NUL at all: its writers
// refuse such a value first.
bool SQLDialect::appendSpelledOutLiteral(QString &out, QStringView value) const
{
    switch (m_kind) {
    case mysql:
        if (m_backslashEscapes || (!value.contains(u'\0') && !value.contains(u'\r')))
            return false; // escapes inside the quotes, or nothing to spell out
        out += QStringLiteral("_utf8mb4 X'") + QString::fromLatin1(value.toUtf8().toHex()) + u'\'';
        return true;
    case sqlite:
        return appendSQLiteSpelledOut(
            out, value,
            [this](QChar c) { return c == u'\0' || (m_spellsLineEnds && (c == u'\r' || c == u'\n')); },
            [this](QString &to, QStringView text) { appendLiteral(to, text.toString()); });
    case postgres:
    case mongo: return false;
    }
    return false;
}

QString SQLDialect::booleanLiteral(bool value) const
{
    if (m_kind == postgres)
        return value ? QStringLiteral("true") : QStringLiteral("false");
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

namespace {

// Process ids come from an activity listing the server sent; only a plain decimal number
// may go into a statement.
bool isPlainProcessId(const QString &pid)
{
    if (pid.isEmpty() || pid.size() > 18)
        return false;
    return std::all_of(pid.begin(), pid.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

std::optional<QString> SQLDialect::cancelBackendSQL(const QString &pid) const
{
    switch (m_kind) {
    case postgres:
        if (!isPlainProcessId(pid))
            return std::nullopt;
        return QStringLiteral("SELECT pg_cancel_backend(") + pid + u')';
    case sqlite: return std::nullopt;
    case mysql:
        if (!isPlainProcessId(pid))
            return std::nullopt;
        return QStringLiteral("KILL QUERY ") + pid;
    case mongo: {
        // Sharded clusters name operations "shard:123": those go in as JSON strings.
        const QString op = isPlainProcessId(pid) ? pid : jsonString(pid);
        return QStringLiteral("db.runCommand({\"killOp\": 1, \"op\": ") + op + QStringLiteral("})");
    }
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<QString> SQLDialect::terminateBackendSQL(const QString &pid) const
{
    switch (m_kind) {
    case postgres:
        if (!isPlainProcessId(pid))
            return std::nullopt;
        return QStringLiteral("SELECT pg_terminate_backend(") + pid + u')';
    case mysql:
        if (!isPlainProcessId(pid))
            return std::nullopt;
        return QStringLiteral("KILL ") + pid;
    case sqlite:
    case mongo: return cancelBackendSQL(pid);
    }
    Q_UNREACHABLE();
    return {};
}

QString SQLDialect::qualifiedName(const TableRef &table) const
{
    if (table.schema)
        return quoteIdentifier(*table.schema) + u'.' + quoteIdentifier(table.name);
    return quoteIdentifier(table.name);
}

QString SQLDialect::pageSQL(const TableRef &table, const QStringList &columns, const QStringList &extraColumns,
                            const std::optional<QString> &whereClause, const QList<SortTerm> &orderBy,
                            qint64 limit, qint64 offset, const QSet<QString> &floatColumns) const
{
    const std::optional<QString> condition = trimmedCondition(whereClause);
    if (m_kind == mongo) {
        // The page command keeps the filter exactly as typed; only counting trims it.
        QString sql = mongoCollection(table) + QStringLiteral(".find(") + (condition ? *whereClause : QStringLiteral("{}"))
            + u')';
        if (!orderBy.isEmpty()) {
            QStringList keys;
            for (const SortTerm &term : orderBy)
                keys.append(jsonString(term.column) + (term.ascending ? QStringLiteral(": 1") : QStringLiteral(": -1")));
            sql += QStringLiteral(".sort({") + keys.join(QStringLiteral(", ")) + QStringLiteral("})");
        }
        return sql + QStringLiteral(".skip(") + QString::number(offset) + QStringLiteral(").limit(")
            + QString::number(limit) + u')';
    }

    QStringList selected;
    for (const QString &column : columns)
        selected.append(floatColumns.contains(column) ? exactFloatColumn(*this, column) : quoteIdentifier(column));
    if (selected.isEmpty())
        selected.append(QStringLiteral("*"));
    selected.append(extraColumns);

    QString sql = QStringLiteral("SELECT ") + selected.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
        + qualifiedName(table);
    if (condition)
        sql += QStringLiteral(" WHERE ") + *condition;
    if (!orderBy.isEmpty()) {
        QStringList terms;
        for (const SortTerm &term : orderBy)
            terms.append(quoteIdentifier(term.column) + (term.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
        sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    }
    return sql + QStringLiteral(" LIMIT ") + QString::number(limit) + QStringLiteral(" OFFSET ")
        + QString::number(offset);
}

QString SQLDialect::insertHead(const TableRef &table, const QStringList &columns, bool overridingIdentity) const
{
    QStringList quoted;
    quoted.reserve(columns.size());
    for (const QString &column : columns)
        quoted.append(quoteIdentifier(column));
    const bool overriding = overridingIdentity && m_kind == postgres;
    return QStringLiteral("INSERT INTO ") + qualifiedName(table) + QStringLiteral(" (") + quoted.join(QStringLiteral(", "))
        + (overriding ? QStringLiteral(") OVERRIDING SYSTEM VALUE VALUES") : QStringLiteral(") VALUES"));
}

QString SQLDialect::countSQL(const TableRef &table, const std::optional<QString> &whereClause) const
{
    const std::optional<QString> condition = trimmedCondition(whereClause);
    if (m_kind == mongo)
        return mongoCollection(table) + QStringLiteral(".countDocuments(") + condition.value_or(QStringLiteral("{}"))
            + u')';
    QString sql = QStringLiteral("SELECT count(*) FROM ") + qualifiedName(table);
    if (condition)
        sql += QStringLiteral(" WHERE ") + *condition;
    return sql;
}

QString SQLDialect::typeName(InferredKind kind) const
{
    struct Names {
        const char *postgres;
        const char *sqlite;
        const char *mysql;
    };
    auto names = [kind]() -> Names {
        switch (kind) {
        case InferredKind::integer: return {"integer", "INTEGER", "int"};
        case InferredKind::bigint: return {"bigint", "INTEGER", "bigint"};
        case InferredKind::decimal: return {"numeric", "REAL", "decimal(38,10)"};
        case InferredKind::boolean: return {"boolean", "INTEGER", "tinyint(1)"};
        case InferredKind::date: return {"date", "TEXT", "date"};
        case InferredKind::timestamp: return {"timestamptz", "TEXT", "datetime(6)"};
        case InferredKind::text: return {"text", "TEXT", "longtext"};
        }
        Q_UNREACHABLE();
        return {"", "", ""};
    }();
    switch (m_kind) {
    case postgres: return QLatin1String(names.postgres);
    case sqlite: return QLatin1String(names.sqlite);
    case mysql: return QLatin1String(names.mysql);
    case mongo: return QStringLiteral("string");
    }
    Q_UNREACHABLE();
    return {};
}

QString SQLDialect::createTableSQL(const TableRef &table, const QList<ColumnDefinition> &columns, bool addID) const
{
    QStringList definitions;
    if (addID) {
        const QString id = quoteIdentifier(u"id");
        switch (m_kind) {
        case postgres: definitions.append(id + QStringLiteral(" bigserial PRIMARY KEY")); break;
        case sqlite: definitions.append(id + QStringLiteral(" INTEGER PRIMARY KEY")); break;
        case mysql: definitions.append(id + QStringLiteral(" bigint AUTO_INCREMENT PRIMARY KEY")); break;
        case mongo: break;
        }
    }
    for (const ColumnDefinition &column : columns)
        definitions.append(quoteIdentifier(column.name) + u' ' + column.type);
    return QStringLiteral("CREATE TABLE ") + qualifiedName(table) + QStringLiteral(" (\n    ")
        + definitions.join(QStringLiteral(",\n    ")) + QStringLiteral("\n)");
}

QString SQLDialect::dropTableSQL(const TableRef &table, bool cascade) const
{
    if (m_kind == mongo)
        return mongoCollection(table) + QStringLiteral(".drop()");
    QString sql = QStringLiteral("DROP TABLE ") + qualifiedName(table);
    if (cascade && m_kind == postgres)
        sql += QStringLiteral(" CASCADE");
    return sql;
}

QString SQLDialect::truncateSQL(const TableRef &table, bool cascade) const
{
    if (m_kind == mongo)
        return mongoCollection(table) + QStringLiteral(".deleteMany({})");
    if (m_kind == sqlite)
        return QStringLiteral("DELETE FROM ") + qualifiedName(table);
    QString sql = QStringLiteral("TRUNCATE TABLE ") + qualifiedName(table);
    if (cascade && m_kind == postgres)
        sql += QStringLiteral(" CASCADE");
    return sql;
}

QString SQLDialect::renameTableSQL(const TableRef &table, const QString &newName) const
{
    if (m_kind == mongo) {
        // Renaming is an admin command naming both collections by "database.collection".
        const QString database = table.schema.value_or(QStringLiteral("test"));
        return QStringLiteral("db.getSiblingDB(\"admin\").runCommand({\"renameCollection\": ")
            + jsonString(database + u'.' + table.name) + QStringLiteral(", \"to\": ")
            + jsonString(database + u'.' + newName) + QStringLiteral("})");
    }
    if (m_kind == mysql)
        return QStringLiteral("RENAME TABLE ") + qualifiedName(table) + QStringLiteral(" TO ") + quoteIdentifier(newName);
    return QStringLiteral("ALTER TABLE ") + qualifiedName(table) + QStringLiteral(" RENAME TO ")
        + quoteIdentifier(newName);
}

QString SQLDialect::createSchemaSQL(const QString &name) const
{
    return (m_kind == mysql ? QStringLiteral("CREATE DATABASE ") : QStringLiteral("CREATE SCHEMA "))
        + quoteIdentifier(name);
}

QString SQLDialect::mongoCollection(const TableRef &table)
{
    return QStringLiteral("db.getSiblingDB(") + jsonString(table.schema.value_or(QStringLiteral("test")))
        + QStringLiteral(").getCollection(") + jsonString(table.name) + u')';
}

QString SQLDialect::jsonString(QStringView text)
{
    // Qt's writer escapes quotes, backslashes and control characters and leaves "/"
    // alone; the one-element array is then stripped of its brackets.
    const QByteArray json = QJsonDocument(QJsonArray{text.toString()}).toJson(QJsonDocument::Compact);
    if (json.size() < 4 || !json.startsWith("[\"") || !json.endsWith("\"]"))
        return QString();
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

} // namespace marlox
