#include "backup/MariaDBServerReading.h"

#include <QByteArrayList>

#include <array>
#include <string_view>

namespace marlox {

namespace {

// The modes that make "…" a quoted name: ANSI_QUOTES and the combinations holding it.
constexpr std::array<std::string_view, 5> kAnsiQuoteModes{"ANSI_QUOTES", "ANSI", "DB2", "MAXDB", "POSTGRESQL"};
// Every other mode of MariaDB and MySQL; none of them changes how quotes are read.
constexpr std::array<std::string_view, 29> kPlainModes{
    "REAL_AS_FLOAT",          "PIPES_AS_CONCAT",       "IGNORE_SPACE",         "IGNORE_BAD_TABLE_OPTIONS",
    "ONLY_FULL_GROUP_BY",     "NO_UNSIGNED_SUBTRACTION", "NO_DIR_IN_CREATE",   "NO_KEY_OPTIONS",
    "NO_TABLE_OPTIONS",       "NO_FIELD_OPTIONS",      "MYSQL323",             "MYSQL40",
    "NO_AUTO_VALUE_ON_ZERO",  "STRICT_TRANS_TABLES",   "STRICT_ALL_TABLES",    "NO_ZERO_IN_DATE",
    "NO_ZERO_DATE",           "ALLOW_INVALID_DATES",   "ERROR_FOR_DIVISION_BY_ZERO", "TRADITIONAL",
    "NO_AUTO_CREATE_USER",    "HIGH_NOT_PRECEDENCE",   "NO_ENGINE_SUBSTITUTION", "PAD_CHAR_TO_FULL_LENGTH",
    "EMPTY_STRING_IS_NULL",   "SIMULTANEOUS_ASSIGNMENT", "TIME_ROUND_FRACTIONAL", "TIME_TRUNCATE_FRACTIONAL",
    "NO_BACKSLASH_ESCAPES",
};

template <size_t N>
bool listed(const std::array<std::string_view, N> &names, QByteArrayView word)
{
    for (const std::string_view name : names) {
        if (QByteArrayView(name.data(), qsizetype(name.size())) == word)
            return true;
    }
    return false;
}

// Character sets in which every multi-byte character is made of bytes from 0x80 on.
constexpr std::array<std::string_view, 33> kAsciiSafeSets{
    "armscii8", "ascii",  "binary",  "cp1250",  "cp1251", "cp1256", "cp1257",  "cp850",  "cp852",
    "cp866",    "dec8",   "eucjpms", "euckr",   "gb2312", "geostd8", "greek",  "hebrew", "hp8",
    "keybcs2",  "koi8r",  "koi8u",   "latin1",  "latin2", "latin5", "latin7",  "macce",  "macroman",
    "swe7",     "tis620", "ujis",    "utf8",    "utf8mb3", "utf8mb4",
};
// Those in which the second byte of a character may be a quote or a backslash, and those
// a client cannot use at all.
constexpr std::array<std::string_view, 9> kUnsafeSets{"big5", "cp932", "gbk",     "gb18030", "sjis",
                                                      "ucs2", "utf16", "utf16le", "utf32"};

// A field as the client's batch output writes it: a tab, a line feed, a NUL and a
// backslash behind a backslash.
QByteArray unescapedField(QByteArrayView field)
{
    QByteArray text;
    text.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        switch (field[++i]) {
        case 't': text += '\t'; break;
        case 'n': text += '\n'; break;
        case '0': text += '\0'; break;
        default: text += field[i];
        }
    }
    return text;
}

} // namespace

SqlModeReading SqlModeReading::parse(QByteArrayView sqlMode)
{
    SqlModeReading reading;
    for (const QByteArray &part : sqlMode.toByteArray().split(',')) {
        const QByteArray word = part.trimmed().toUpper();
        if (word.isEmpty())
            continue;
        if (word == "NO_BACKSLASH_ESCAPES")
            reading.noBackslashEscapes = Knowledge::yes;
        else if (listed(kAnsiQuoteModes, word))
            reading.ansiQuotes = Knowledge::yes;
        else if (word == "ORACLE" || word == "MSSQL")
            reading.foreignSyntax = true;
        else if (!listed(kPlainModes, word))
            return unknown(); // a number, or a word the server refuses
    }
    return reading;
}

SqlModeReading SqlModeReading::either(const SqlModeReading &other) const
{
    return {marlox::either(noBackslashEscapes, other.noBackslashEscapes), marlox::either(ansiQuotes, other.ansiQuotes),
            foreignSyntax || other.foreignSyntax};
}

Knowledge isAsciiSafeCharacterSet(QByteArrayView name)
{
    const QByteArray lower = name.toByteArray().trimmed().toLower();
    if (listed(kAsciiSafeSets, lower))
        return Knowledge::yes;
    if (listed(kUnsafeSets, lower))
        return Knowledge::no;
    return Knowledge::unknown;
}

QByteArray MariaDBServer::question()
{
    // Only quotes without backslashes: the text reads the same under every sql_mode.
    return QByteArrayLiteral(
        "SELECT VERSION(), @@SESSION.sql_mode, @@SESSION.character_set_client, @@GLOBAL.sql_mode; "
        "SELECT t.table_name, t.table_type IN ('BASE TABLE', 'SYSTEM VERSIONED') AND NOT EXISTS (SELECT 1 FROM "
        "information_schema.triggers g WHERE g.event_object_schema = t.table_schema AND g.event_object_table = "
        "t.table_name) FROM information_schema.tables t WHERE t.table_schema = DATABASE()");
}

std::optional<MariaDBServer> MariaDBServer::fromAnswer(QByteArrayView answer)
{
    // Rows of tab-separated fields, as the client prints them in batch mode without
    // column names: the server's, then one a table.
    QList<QByteArray> lines = answer.toByteArray().split('\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return std::nullopt;
    const QList<QByteArray> fields = lines.first().split('\t');
    if (fields.size() != 4)
        return std::nullopt;
    QByteArray version = fields[0];
    MariaDBServer server;
    server.mariaDB = version.contains("MariaDB");
    // Old MariaDB servers put MySQL's version in front of their own.
    if (server.mariaDB && version.startsWith("5.5.5-"))
        version = version.sliced(6);
    const QList<QByteArray> numbers = version.split('-').first().split('.');
    bool ok = numbers.size() >= 3;
    quint32 id = 0;
    for (qsizetype i = 0; ok && i < 3; ++i) {
        const uint number = numbers[i].toUInt(&ok);
        ok = ok && number < 100;
        id = id * 100 + number;
    }
    if (!ok)
        return std::nullopt;
    server.version = id;
    server.sqlMode = SqlModeReading::parse(fields[1]);
    server.asciiSafeCharacterSet = isAsciiSafeCharacterSet(fields[2]);
    server.globalSqlMode = SqlModeReading::parse(fields[3]);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype tab = lines[i].lastIndexOf('\t');
        if (tab < 0)
            return std::nullopt;
        const QByteArray name = unescapedField(QByteArrayView(lines[i]).first(tab));
        const bool withoutTriggers = server.mariaDB && QByteArrayView(lines[i]).sliced(tab + 1) == "1";
        (withoutTriggers ? server.tablesWithoutTriggers : server.otherTables).append(name);
    }
    return server;
}

} // namespace marlox
