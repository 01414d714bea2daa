#include "backup/MariaDBStoredCode.h"

#include <QSet>

#include <algorithm>
#include <optional>

namespace marlox {

namespace {

using Kind = MariaDBQueryLexer::Kind;
using Token = MariaDBQueryLexer::Token;
using Tokens = QList<Token>;

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isAscii(QByteArrayView text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return uchar(c) >= 0x80; });
}

bool startsWithDigit(const Token &token)
{
    return token.kind == Kind::word && !token.raw.isEmpty() && isDigit(token.raw.front());
}

// A piece of a row of constants: a string, a number, NULL, DEFAULT, TRUE or FALSE, a
// character set's name before a string or a number, a sign or decimal point, and the
// parentheses and commas between. A word before "(" is a call, perhaps of a stored
// function: a function's name may begin with a digit or an underscore.
bool isConstantPart(const Tokens &tokens, qsizetype i)
{
    const Token &token = tokens[i];
    const Token *next = i + 1 < tokens.size() ? &tokens[i + 1] : nullptr;
    if (token.kind == Kind::string)
        return true;
    if (token.kind == Kind::punct) {
        return token.isPunct('(') || token.isPunct(')') || token.isPunct(',') || token.isPunct('-')
            || token.isPunct('+') || token.isPunct('.');
    }
    if (token.kind != Kind::word || (next && next->isPunct('(')))
        return false;
    if (startsWithDigit(token))
        return true;
    if (token.raw.front() == '_')
        return next && (next->kind == Kind::string || startsWithDigit(*next));
    return token.is("NULL") || token.is("DEFAULT") || token.is("TRUE") || token.is("FALSE");
}

// The table of an INSERT or REPLACE … VALUES whose rows hold constants only, as dumps
// write them, named without its database or with `database`, the restore's: such a
// statement runs that table's triggers, and nothing else.
std::optional<QByteArray> tableOfConstantRows(const Tokens &tokens, const QByteArray &database)
{
    if (!tokens.first().is("INSERT") && !tokens.first().is("REPLACE"))
        return std::nullopt;
    qsizetype i = 1;
    while (i < tokens.size()
           && (tokens[i].is("LOW_PRIORITY") || tokens[i].is("DELAYED") || tokens[i].is("HIGH_PRIORITY")
               || tokens[i].is("IGNORE") || tokens[i].is("INTO")))
        ++i;
    if (i >= tokens.size() || (tokens[i].kind != Kind::word && tokens[i].kind != Kind::name))
        return std::nullopt;
    const Token *table = &tokens[i++];
    if (i + 1 < tokens.size() && tokens[i].isPunct('.')) {
        if (table->text() != database || (tokens[i + 1].kind != Kind::word && tokens[i + 1].kind != Kind::name))
            return std::nullopt;
        table = &tokens[i + 1];
        i += 2;
    }
    if (i < tokens.size() && tokens[i].isPunct('(')) { // the columns' names
        for (++i; i < tokens.size() && !tokens[i].isPunct(')'); ++i) {
            if (tokens[i].kind != Kind::word && tokens[i].kind != Kind::name && !tokens[i].isPunct(','))
                return std::nullopt;
        }
        ++i;
    }
    if (i >= tokens.size() || !(tokens[i].is("VALUES") || tokens[i].is("VALUE")))
        return std::nullopt;
    for (++i; i < tokens.size(); ++i) {
        if (!isConstantPart(tokens, i))
            return std::nullopt;
    }
    return table->text();
}

// SELECT or DO of constants only, or of SETVAL(…) as dumps set a sequence: SETVAL is a
// keyword, never a stored function, and takes a sequence's name and numbers.
bool evaluatesConstants(const Tokens &tokens)
{
    if (tokens.size() < 2 || !(tokens[0].is("DO") || tokens[0].is("SELECT")))
        return false;
    if (!tokens[1].is("SETVAL")) {
        for (qsizetype i = 1; i < tokens.size(); ++i) {
            if (!isConstantPart(tokens, i))
                return false;
        }
        return true;
    }
    if (tokens.size() < 5 || !tokens[2].isPunct('(') || !tokens.last().isPunct(')'))
        return false;
    const auto isName = [](const Token &t) { return t.kind == Kind::word || t.kind == Kind::name; };
    qsizetype i = 3;
    if (!isName(tokens[i]))
        return false;
    if (tokens[i + 1].isPunct('.')) {
        i += 2;
        if (i + 1 >= tokens.size() || !isName(tokens[i]))
            return false;
    }
    for (++i; i + 1 < tokens.size(); ++i) {
        const Token &token = tokens[i];
        if (!(token.isPunct(',') || token.isPunct('-') || startsWithDigit(token) || token.is("TRUE")
              || token.is("FALSE")))
            return false;
    }
    return true;
}

// The table a CREATE … TABLE makes afresh, without triggers: not TEMPORARY (a temporary
// table hides the table of its name only until the session ends), not IF NOT EXISTS
// (the table may be an older one), not named with its database.
std::optional<QByteArray> freshTable(const Tokens &tokens, const Token *object)
{
    qsizetype i = 1;
    if (i + 1 < tokens.size() && tokens[i].is("OR") && tokens[i + 1].is("REPLACE"))
        i += 2;
    if (i + 1 >= tokens.size() || &tokens[i] != object)
        return std::nullopt;
    const Token &name = tokens[i + 1];
    if ((name.kind != Kind::word && name.kind != Kind::name) || name.is("IF")
        || (i + 2 < tokens.size() && tokens[i + 2].isPunct('.')))
        return std::nullopt;
    return name.text();
}

} // namespace

const MariaDBStoredCode::Token *MariaDBStoredCode::objectMade(const Tokens &tokens)
{
    if (tokens.isEmpty())
        return nullptr;
    const auto object = std::find_if(tokens.cbegin() + 1, tokens.cend(), [](const Token &t) {
        return t.is("TABLE") || t.is("VIEW") || t.is("TRIGGER") || t.is("PROCEDURE") || t.is("FUNCTION")
            || t.is("EVENT") || t.is("PACKAGE");
    });
    return object == tokens.cend() ? nullptr : &*object;
}

bool MariaDBStoredCode::mayRun(const Tokens &tokens) const
{
    if (tokens.isEmpty())
        return false;
    const auto holds = [&](auto test) { return std::any_of(tokens.cbegin(), tokens.cend(), test); };
    const Token &first = tokens.first();
    if (first.is("SET")) {
        // SET STATEMENT … FOR runs a statement of any kind, CALL p without parentheses
        // among them; any other SET calls a function only with parentheses.
        return (tokens.size() > 1 && tokens[1].is("STATEMENT")) || holds([](const Token &t) { return t.isPunct('('); });
    }
    if (first.is("CREATE") || first.is("ALTER")) {
        // Only a table's query (SELECT, or a table value constructor) runs as it is made;
        // a view's, a routine's or a trigger's runs later, when something uses it.
        // VALUES before LESS THAN or IN bounds a partition.
        const Token *object = objectMade(tokens);
        const auto runsQuery = [&tokens](const Token &t) {
            const qsizetype at = &t - tokens.constData();
            return t.is("SELECT") || (t.is("VALUES") && at + 1 < tokens.size() && tokens[at + 1].isPunct('('));
        };
        return (!object || object->is("TABLE")) && holds(runsQuery);
    }
    for (const char *word : {"DROP", "LOCK", "UNLOCK", "USE", "TRUNCATE", "RENAME", "GRANT", "REVOKE", "COMMIT",
                             "ROLLBACK", "SAVEPOINT", "RELEASE"}) {
        if (first.is(word))
            return false;
    }
    if (const std::optional<QByteArray> table = tableOfConstantRows(tokens, m_database))
        return m_tablesWithoutTriggers.value(table->toLower()) != *table;
    return !evaluatesConstants(tokens);
}

bool MariaDBStoredCode::mayMoveTables(const Tokens &tokens)
{
    if (tokens.isEmpty())
        return false;
    const Token &first = tokens.first();
    const Token *second = tokens.size() > 1 ? &tokens[1] : nullptr;
    // EXECUTE IMMEDIATE of a literal is read as the statement it runs.
    return first.is("CALL") || (first.is("EXECUTE") && !(second && second->is("IMMEDIATE")))
        || (first.is("SET") && second && second->is("STATEMENT"));
}

void MariaDBStoredCode::know(const QByteArray &database, const QList<QByteArray> &tablesWithoutTriggers,
                             const QList<QByteArray> &otherTables)
{
    m_database = database;
    m_tablesWithoutTriggers.clear();
    QSet<QByteArray> others;
    for (const QByteArray &table : otherTables)
        others.insert(table.toLower());
    QSet<QByteArray> seen;
    for (const QByteArray &table : tablesWithoutTriggers) {
        const QByteArray key = table.toLower();
        // A name that shares its letters with another table's might be that table.
        if (!isAscii(table) || others.contains(key) || seen.contains(key)) {
            m_tablesWithoutTriggers.remove(key);
            continue;
        }
        seen.insert(key);
        m_tablesWithoutTriggers.insert(key, table);
    }
}

void MariaDBStoredCode::follow(const Tokens &tokens, bool runsNow)
{
    if (tokens.isEmpty())
        return;
    const Token &first = tokens.first();
    if (first.is("CREATE") || first.is("ALTER")) {
        const Token *object = objectMade(tokens);
        if (object && object->is("EVENT")) {
            m_eventMade = true;
            forgetTables();
            return;
        }
    }
    if (first.is("CREATE")) {
        const Token *object = objectMade(tokens);
        if (!object)
            return;
        if (object->is("TRIGGER")) {
            // … ON [database.]table: that table has a trigger from now on.
            qsizetype on = object - tokens.constData();
            while (on < tokens.size() && !tokens[on].is("ON"))
                ++on;
            if (on + 2 < tokens.size() && tokens[on + 2].isPunct('.'))
                on += 2;
            if (on + 1 < tokens.size() && tokens[on + 1].isNameLike())
                forget(tokens[on + 1].text());
            else
                m_tablesWithoutTriggers.clear();
            return;
        }
        if (object->is("TABLE") && runsNow && !m_eventMade) {
            if (const std::optional<QByteArray> table = freshTable(tokens, object); table && isAscii(*table))
                m_tablesWithoutTriggers.insert(table->toLower(), *table);
        }
        return;
    }
    const bool renames = first.is("ALTER") && std::any_of(tokens.cbegin(), tokens.cend(), [](const Token &t) {
        return t.is("RENAME");
    });
    if (first.is("DROP") || first.is("RENAME") || renames) {
        for (const Token &token : tokens) {
            if (token.isNameLike())
                forget(token.text());
        }
    }
}

void MariaDBStoredCode::forget(QByteArrayView table)
{
    // With lower_case_table_names the server takes names in any letter case for the same
    // table, and folds letters other than ASCII too (the Kelvin sign to k).
    if (isAscii(table))
        m_tablesWithoutTriggers.remove(table.toByteArray().toLower());
    else
        m_tablesWithoutTriggers.clear();
}

} // namespace marlox
