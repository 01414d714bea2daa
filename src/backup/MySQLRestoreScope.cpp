#include "backup/MySQLRestoreScope.h"

#include "backup/PrivateCopy.h"

#include <QScopeGuard>

#include <algorithm>
#include <utility>

namespace marlox {

namespace {

using Kind = MariaDBQueryLexer::Kind;

// Dynamic SQL inside dynamic SQL is not something a dump writes.
constexpr int kDeepestDynamicSQL = 3;

// A statement that may hold statements of its own, each ending in ';': a routine,
// trigger or event with its body, or a block. After one, the text's further ';' may
// still be inside it.
bool mayHoldStatements(const QList<MariaDBQueryLexer::Token> &tokens)
{
    if (tokens.isEmpty())
        return false;
    const MariaDBQueryLexer::Token &first = tokens.first();
    for (const char *word : {"CREATE", "ALTER", "BEGIN", "IF", "CASE", "LOOP", "REPEAT", "WHILE", "FOR", "DECLARE"}) {
        if (first.is(word))
            return true;
    }
    if (first.is("SET") && tokens.size() > 1 && tokens[1].is("STATEMENT"))
        return true;
    return tokens.size() > 1 && tokens[1].isPunct(':'); // a label
}

// Whether a statement makes or changes a routine, trigger or event: what follows its
// first ';' in the same text is its body until the body's blocks close.
bool definesStoredCode(const QList<MariaDBQueryLexer::Token> &tokens)
{
    if (tokens.isEmpty() || !(tokens.first().is("CREATE") || tokens.first().is("ALTER")))
        return false;
    const MariaDBQueryLexer::Token *object = MariaDBStoredCode::objectMade(tokens);
    return object && !object->is("TABLE") && !object->is("VIEW");
}

// Whether IF or REPEAT at `at` calls the function of that name: REPEAT( always, IF( when
// its parentheses part arguments with a comma (a block's condition in parentheses holds
// none, but for a row's; such a block is missed, which errs the safe way).
bool callsFunction(const QList<MariaDBQueryLexer::Token> &tokens, qsizetype at)
{
    if (at + 1 >= tokens.size() || !tokens[at + 1].isPunct('('))
        return false;
    if (tokens[at].is("REPEAT"))
        return true;
    int depth = 0;
    for (qsizetype i = at + 1; i < tokens.size(); ++i) {
        if (tokens[i].isPunct('('))
            ++depth;
        else if (tokens[i].isPunct(')') && --depth == 0)
            return false;
        else if (depth == 1 && tokens[i].isPunct(','))
            return true;
    }
    return false;
}

// How many blocks of a routine's body (BEGIN, IF, CASE, LOOP, REPEAT, WHILE, FOR) a
// statement of it opens, less those it closes (END). An opening word counts only where a
// statement starts, so that no name (t.begin, an alias) or function (DO IF(…)) is taken
// for one: a block missed ends the body early, and what follows is then read as perhaps
// running now, while a block counted too many would hide what runs after the body.
int blocksOpened(const QList<MariaDBQueryLexer::Token> &tokens, bool header)
{
    int opened = 0;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const MariaDBQueryLexer::Token &token = tokens[i];
        const MariaDBQueryLexer::Token *before = i > 0 ? &tokens[i - 1] : nullptr;
        if (token.is("END")) {
            --opened;
            continue;
        }
        if (before && (before->is("END") || before->isPunct('.')))
            continue;
        if (token.is("CASE")) {
            ++opened;
            continue;
        }
        const bool forEachRow = token.is("FOR") && i + 1 < tokens.size() && tokens[i + 1].is("EACH");
        if (!(token.is("BEGIN") || token.is("IF") || token.is("LOOP") || token.is("REPEAT") || token.is("WHILE")
              || token.is("FOR"))
            || forEachRow || callsFunction(tokens, i))
            continue;
        bool startsStatement = !before ? !header : before->isPunct(':');
        for (const char *word : {"THEN", "ELSE", "DO", "ROW", "BEGIN", "LOOP", "REPEAT"})
            startsStatement = startsStatement || (before && before->is(word));
        // The end of a routine's header: its parameters, its characteristics, a
        // trigger's FOLLOWS or PRECEDES.
        if (header && before) {
            for (const char *word : {"DETERMINISTIC", "INVOKER", "DEFINER", "SQL", "DATA"})
                startsStatement = startsStatement || before->is(word);
            startsStatement = startsStatement
                || (i > 1 && before->kind == Kind::string && tokens[i - 2].is("COMMENT"))
                || (i > 1 && (tokens[i - 2].is("FOLLOWS") || tokens[i - 2].is("PRECEDES")))
                || (before->isPunct(')') && std::none_of(tokens.cbegin(), tokens.cbegin() + i - 1, [](const auto &t) {
                        return t.isPunct(')');
                    }));
        }
        if (startsStatement)
            ++opened;
    }
    return opened;
}

QByteArray lowerName(const MariaDBQueryLexer::Token &token)
{
    return token.text().toLower();
}

bool isAscii(QByteArrayView text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return uchar(c) >= 0x80; });
}

// Whether a token may name a system variable: `sql_mode` names it as sql_mode does (and
// "sql_mode" under ANSI_QUOTES; where that is not known, a string there fails the SET).
bool namesVariable(const MariaDBQueryLexer::Token &token)
{
    return token.kind == Kind::word || token.kind == Kind::name || token.kind == Kind::nameOrString;
}

// ALTER DATABASE followed by one of these changes the current database. DEFAULT,
// CHARACTER and COLLATE are reserved words; CHARSET and COMMENT may also be a name,
// which another option then follows.
bool startsAlterOptions(const QList<MariaDBQueryLexer::Token> &tokens, qsizetype at)
{
    const MariaDBQueryLexer::Token &word = tokens[at];
    if (word.kind != Kind::word)
        return false;
    if (word.is("DEFAULT") || word.is("CHARACTER") || word.is("COLLATE"))
        return true;
    if (!word.is("CHARSET") && !word.is("COMMENT"))
        return false;
    if (at + 1 >= tokens.size())
        return true;
    const MariaDBQueryLexer::Token &after = tokens[at + 1];
    for (const char *option : {"DEFAULT", "CHARACTER", "CHARSET", "COLLATE", "COMMENT", "UPGRADE"}) {
        if (after.is(option))
            return false;
    }
    return true;
}

} // namespace

MySQLRestoreScope::MySQLRestoreScope(QString database, MariaDBServer server)
    : m_database(database.toUtf8()), m_server(server), m_client(*this), m_sqlMode(server.sqlMode),
      m_clientMode(server.sqlMode),
      m_asciiSafe(server.asciiSafeCharacterSet)
{
    m_storedCode.know(m_database, server.tablesWithoutTriggers, server.otherTables);
    if (m_sqlMode.foreignSyntax)
        cannotRead(0, QStringLiteral("ORACLE or MSSQL"));
}

void MySQLRestoreScope::push(QByteArrayView bytes)
{
    m_client.push(bytes);
}

void MySQLRestoreScope::finish()
{
    m_client.finish();
}

Knowledge MySQLRestoreScope::backslashEscapes(char quote) const
{
    // Only a MariaDB server tells the client whether ANSI_QUOTES holds.
    const Knowledge ansiQuotes = m_server.mariaDB ? m_clientMode.ansiQuotes : Knowledge::no;
    const Knowledge escapes = negation(m_clientMode.noBackslashEscapes);
    return quote == '"' ? both(escapes, negation(ansiQuotes)) : escapes;
}

void MySQLRestoreScope::send(const QByteArray &statement, const LineMap &lines)
{
    // The server drops white space before a query, and white space and semicolons after
    // it, before it reads it: "SELECT 1 --;" ends in a comment.
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    QByteArrayView query = statement;
    qsizetype start = 0;
    while (start < query.size() && space(query[start]))
        ++start;
    query = query.sliced(start);
    while (!query.isEmpty() && (query.back() == ';' || space(query.back())))
        query.chop(1);
    readQuery(query, [&lines, start](qsizetype offset) { return lines.lineAt(start + offset); }, When::now, 0);
}

void MySQLRestoreScope::command(const MariaDBClientScript::Command &command, qint64 line)
{
    using Kind = MariaDBClientScript::Command::Kind;
    switch (command.kind) {
    case Kind::use:
        reach(line, command.name, command.database);
        break;
    case Kind::connect:
        if (!command.host.isEmpty()) {
            if (!m_finding)
                m_finding = Finding{line, command.name, command.database, command.host, {}};
            break;
        }
        // Without a name it reconnects to the database it is in, which is this one.
        if (!command.database.isEmpty())
            reach(line, command.name, command.database);
        reconnected();
        break;
    case Kind::charset:
        cannotRead(line, QStringLiteral("switches the client's character set (%1)").arg(command.name));
        break;
    }
}

void MySQLRestoreScope::unreadable(const QString &what, qint64 line)
{
    cannotRead(line, what);
}

void MySQLRestoreScope::reconnected()
{
    // A new session starts as the first one did, unless a global variable changed.
    m_sqlMode = m_globalsChanged ? SqlModeReading::unknown() : m_server.sqlMode;
    m_clientMode = m_sqlMode;
    m_asciiSafe = m_globalsChanged ? Knowledge::unknown : m_server.asciiSafeCharacterSet;
    m_variables.clear();
}

void MySQLRestoreScope::reach(qint64 line, const QString &command, const QByteArray &database)
{
    if (database != m_database && !m_finding)
        m_finding = Finding{line, command, database, {}, {}};
}

void MySQLRestoreScope::cannotRead(qint64 line, const QString &what)
{
    if (!m_finding)
        m_finding = Finding{line, {}, {}, {}, what};
}

// One text the server gets in one go: its statements one after the other, each read
// under the session as the statements before it left it.
void MySQLRestoreScope::readQuery(QByteArrayView text, const LineOf &lineOf, When when, int depth)
{
    MariaDBQueryLexer lexer(text, m_server);
    Tokens statement;
    // The blocks still open in the body of the routine, trigger or event the text
    // defines; while some are, its statements run only when the stored code does.
    bool inBody = false;
    int bodyBlocks = 0;
    for (;;) {
        const Token token = lexer.next(m_sqlMode, m_asciiSafe);
        if (token.kind == Kind::unreadable) {
            cannotRead(lineOf(token.offset), lexer.unreadableReason());
            return;
        }
        // An unclosed string or comment: the server refuses the statement and the
        // client stops there.
        if (token.kind == Kind::broken)
            return;
        if (token.kind == Kind::end || token.isPunct(';')) {
            readStatement(statement, lineOf, when, depth, inBody);
            if (m_finding || token.kind == Kind::end)
                return;
            if (inBody)
                bodyBlocks += blocksOpened(statement, false);
            else if (definesStoredCode(statement))
                bodyBlocks = blocksOpened(statement, true);
            inBody = (inBody || definesStoredCode(statement)) && bodyBlocks > 0;
            const bool certainly = when == When::now && !mayHoldStatements(statement);
            lexer.endStatement(certainly);
            if (!certainly && when == When::now)
                when = When::perhapsNow;
            statement.clear();
            continue;
        }
        statement.append(token);
    }
}

void MySQLRestoreScope::readStatement(const Tokens &tokens, const LineOf &lineOf, When when, int depth, bool inBody)
{
    if (tokens.isEmpty())
        return;
    const bool runsNow = when == When::now;
    if (when == When::now && mayHoldStatements(tokens))
        when = When::perhapsNow;
    for (qsizetype i = 0; i < tokens.size() && !m_finding; ++i) {
        const Token &token = tokens[i];
        if (token.kind != Kind::word)
            continue;
        if (token.is("PREPARE") && i + 2 < tokens.size() && tokens[i + 2].is("FROM"))
            readDynamicSQL(tokens, i + 3, QStringLiteral("PREPARE"), lineOf, When::later, depth);
        else if (token.is("EXECUTE") && i + 1 < tokens.size() && tokens[i + 1].is("IMMEDIATE"))
            readDynamicSQL(tokens, i + 2, QStringLiteral("EXECUTE IMMEDIATE"), lineOf,
                           i == 0 ? when : (when == When::later ? when : When::perhapsNow), depth);
        else if (token.is("BINLOG") && i + 1 < tokens.size() && tokens[i + 1].isLiteral())
            cannotRead(lineOf(token.offset), QStringLiteral("replays binary log events (BINLOG)"));
        else
            checkReach(tokens, i, lineOf);
    }
    if (m_finding)
        return;

    const bool runsStoredCode = when != When::later && m_storedCode.mayRun(tokens);
    readAssignments(tokens, lineOf, when, inBody, runsStoredCode);
    // Stored code that sets sql_mode changes the flags of the server's answers, and the
    // mode it ran under returns without them; SET STATEMENT answers with the flags of its
    // own mode. Either way the client reads what follows by flags the file does not
    // show, until a SET of sql_mode sets them with the mode again. A statement inside a
    // routine's body runs only when something runs that routine.
    const bool setStatement = tokens.first().is("SET") && tokens.size() > 1 && tokens[1].is("STATEMENT");
    if (when != When::later && !inBody && (runsStoredCode || setStatement))
        m_clientMode = SqlModeReading::unknown();
    if (when != When::later && !inBody && MariaDBStoredCode::mayMoveTables(tokens))
        m_storedCode.forgetTables();
    // Stored code may also set global variables, from which a new session starts; so may
    // an event the file schedules, whenever it runs.
    const MariaDBQueryLexer::Token *object = MariaDBStoredCode::objectMade(tokens);
    const bool schedulesEvent = definesStoredCode(tokens) && object->is("EVENT");
    if (when != When::later && !inBody && (runsStoredCode || schedulesEvent))
        m_globalsChanged = true;
    m_storedCode.follow(tokens, runsNow);
}

void MySQLRestoreScope::readAssignments(const Tokens &tokens, const LineOf &lineOf, When when, bool inBody,
                                        bool runsStoredCode)
{
    // The session as the statement leaves it. A routine or trigger may set any user
    // variable whenever a statement runs it, also one the database held before the
    // restore, whose body the file does not show. A statement inside the body of stored
    // code the file defines runs only with it: it changes the user variables that code
    // names, whenever something runs it.
    if (runsStoredCode) {
        if (!inBody) {
            m_variables.clear();
        } else {
            for (const QByteArray &variable : std::as_const(m_variablesSetByStoredCode))
                forgetVariable(variable);
        }
    }
    // A statement that runs now and begins with SET is read whole; elsewhere every SET
    // may be one, in a routine's body or after a ';' that may have ended a statement,
    // and any user variable named may be given a value (SELECT … INTO @v, CALL p(@v)).
    if (when == When::now && tokens.first().is("SET") && readSet(tokens, 1, lineOf, When::now))
        return;
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        if (!tokens[i].isPunct('@') || tokens[i + 1].kind == Kind::punct || (i > 0 && tokens[i - 1].isPunct('@')))
            continue;
        const QByteArray variable = lowerName(tokens[i + 1]);
        forgetVariable(variable);
        if (when != When::now)
            m_variablesSetByStoredCode.insert(variable);
    }
    if (when == When::now)
        return;
    for (qsizetype i = 0; i < tokens.size() && !m_finding; ++i) {
        if (tokens[i].is("SET") && !(i > 0 && tokens[i - 1].is("CHARACTER")))
            readSet(tokens, i + 1, lineOf, when);
    }
}

void MySQLRestoreScope::checkReach(const Tokens &tokens, qsizetype i, const LineOf &lineOf)
{
    const Token &token = tokens[i];
    const qint64 line = lineOf(token.offset);
    if (token.is("USE")) {
        // USE INDEX and USE KEY are index hints; USE followed by a name switches.
        if (i + 1 < tokens.size() && !tokens[i + 1].is("INDEX") && !tokens[i + 1].is("KEY")
            && tokens[i + 1].isNameLike())
            reach(line, QStringLiteral("USE"), tokens[i + 1].text());
        return;
    }
    if (i == 0 && (token.is("INSERT") || token.is("REPLACE"))) {
        // Rows written into a table named with another database, as the program's own
        // SQL INSERT export names them.
        qsizetype at = 1;
        while (at < tokens.size()
               && (tokens[at].is("LOW_PRIORITY") || tokens[at].is("DELAYED") || tokens[at].is("HIGH_PRIORITY")
                   || tokens[at].is("IGNORE") || tokens[at].is("INTO")))
            ++at;
        if (at + 1 < tokens.size() && tokens[at].isNameLike() && tokens[at + 1].isPunct('.'))
            reach(line, QString::fromUtf8(token.text().toUpper() + " INTO"), tokens[at].text());
        return;
    }
    if (!token.is("CREATE") && !token.is("DROP") && !token.is("ALTER"))
        return;
    if (i > 0 && tokens[i - 1].is("SHOW"))
        return;
    qsizetype at = i + 1;
    if (token.is("CREATE") && at + 1 < tokens.size() && tokens[at].is("OR") && tokens[at + 1].is("REPLACE"))
        at += 2;
    if (at >= tokens.size() || !(tokens[at].is("DATABASE") || tokens[at].is("SCHEMA")))
        return;
    const QString command = QString::fromUtf8(token.text().toUpper() + ' ' + tokens[at].text().toUpper());
    ++at;
    while (at < tokens.size() && (tokens[at].is("IF") || tokens[at].is("NOT") || tokens[at].is("EXISTS")))
        ++at;
    if (at >= tokens.size() || !tokens[at].isNameLike())
        return;
    if (token.is("ALTER") && startsAlterOptions(tokens, at))
        return;
    reach(line, command, tokens[at].text());
}

// PREPARE … FROM and EXECUTE IMMEDIATE: SQL from a string literal is read as the server
// will read it; SQL built any other way cannot be read before it runs.
void MySQLRestoreScope::readDynamicSQL(const Tokens &tokens, qsizetype from, const QString &what,
                                       const LineOf &lineOf, When when, int depth)
{
    const qint64 line = lineOf(tokens[from - 1].offset);
    qsizetype to = from;
    while (to < tokens.size() && !tokens[to].is("USING"))
        ++to;
    QByteArray sql;
    for (qsizetype i = from; i < to; ++i) {
        if (!tokens[i].isLiteral()) {
            cannotRead(line, QStringLiteral("runs SQL it builds while it runs (%1)").arg(what));
            return;
        }
        sql += tokens[i].text(); // adjacent literals are one
    }
    if (from == to)
        return;
    if (depth >= kDeepestDynamicSQL || !isAscii(sql)) {
        cannotRead(line, QStringLiteral("runs SQL from a string the restore does not read (%1)").arg(what));
        return;
    }
    readQuery(sql, [line](qsizetype) { return line; }, when, depth + 1);
}

// The assignments of a SET list from `from` on; false when the list is not one of
// assignments the reading follows.
bool MySQLRestoreScope::readSet(const Tokens &tokens, qsizetype from, const LineOf &lineOf, When when)
{
    // The server reads every value of the list before it assigns any of them: in
    // "SET @m = '', sql_mode = @m" the mode takes the value @m had before.
    struct Assignment {
        Target target;
        QByteArray variable;
        Value value;
        bool perhaps;
        qint64 line;
    };
    QList<Assignment> assignments;
    // However the reading of the list ends, what it read of it is assigned.
    const auto assignRead = qScopeGuard([&] {
        for (const Assignment &assignment : std::as_const(assignments)) {
            if (m_finding)
                break;
            assign(assignment.target, assignment.variable, assignment.value, assignment.perhaps, when,
                   assignment.line);
        }
    });
    qsizetype i = from;
    // After GLOBAL, a variable without a scope of its own may be either.
    bool globalBefore = false;
    while (i < tokens.size() && !m_finding) {
        const qint64 line = lineOf(tokens[i].offset);
        bool global = false;
        bool session = false;
        if (tokens[i].is("GLOBAL")) {
            global = globalBefore = true;
            ++i;
        } else if (tokens[i].is("SESSION") || tokens[i].is("LOCAL")) {
            session = true;
            ++i;
        }
        if (i >= tokens.size())
            return false;
        Target target = Target::none;
        QByteArray variable;
        qsizetype valueFrom = 0;
        bool names = false; // NAMES, CHARSET or CHARACTER SET
        const auto next = [&](qsizetype at) -> const Token * { return at < tokens.size() ? &tokens[at] : nullptr; };
        if (tokens[i].is("NAMES") || tokens[i].is("CHARSET")) {
            target = Target::characterSet;
            names = true;
            valueFrom = i + 1;
        } else if (tokens[i].is("CHARACTER") && next(i + 1) && next(i + 1)->is("SET")) {
            target = Target::characterSet;
            names = true;
            valueFrom = i + 2;
        } else {
            qsizetype at = i;
            if (tokens[at].isPunct('@') && next(at + 1) && next(at + 1)->isPunct('@')) {
                at += 2;
                if (next(at + 1) && next(at + 1)->isPunct('.')) {
                    global = tokens[at].is("GLOBAL");
                    session = !global;
                    at += 2;
                }
                if (!next(at) || !namesVariable(tokens[at]))
                    return false;
                variable = lowerName(tokens[at]);
            } else if (tokens[at].isPunct('@')) {
                if (!next(at + 1) || tokens[at + 1].kind == Kind::punct)
                    return false;
                ++at;
                target = Target::userVariable;
                variable = lowerName(tokens[at]);
            } else if (namesVariable(tokens[at])) {
                variable = lowerName(tokens[at]);
            } else {
                return false;
            }
            ++at;
            if (next(at) && tokens[at].isPunct(':'))
                ++at;
            if (!next(at) || !tokens[at].isPunct('='))
                return false; // SET PASSWORD, ROLE, TRANSACTION, STATEMENT…
            valueFrom = at + 1;
            if (target == Target::none) {
                if (variable == "sql_mode")
                    target = Target::sqlMode;
                else if (variable == "character_set_client")
                    target = Target::characterSet;
            }
        }
        // The value runs to the next comma outside parentheses.
        qsizetype valueTo = valueFrom;
        for (int depth = 0; valueTo < tokens.size(); ++valueTo) {
            if (tokens[valueTo].isPunct('('))
                ++depth;
            else if (tokens[valueTo].isPunct(')'))
                --depth;
            else if (depth == 0 && tokens[valueTo].isPunct(','))
                break;
        }
        if (names) { // NAMES x COLLATE y
            for (qsizetype at = valueFrom; at < valueTo; ++at) {
                if (tokens[at].is("COLLATE"))
                    valueTo = at;
            }
        }
        const bool unscoped = !global && !session && target != Target::userVariable;
        if (global || (unscoped && globalBefore))
            m_globalsChanged = true;
        const Value value = valueOf(tokens, valueFrom, valueTo);
        if (value.kind == Value::Kind::unknown) {
            // An expression may give the variables it names values of its own (@v := …).
            for (qsizetype at = valueFrom; at + 1 < valueTo; ++at) {
                if (tokens[at].isPunct('@') && tokens[at + 1].kind != Kind::punct)
                    forgetVariable(lowerName(tokens[at + 1]));
            }
        }
        if (target != Target::none && !global)
            assignments.append({target, variable, value, when == When::perhapsNow || (unscoped && globalBefore), line});
        i = valueTo + 1;
    }
    return true;
}

void MySQLRestoreScope::assign(Target target, const QByteArray &variable, const Value &value, bool perhaps, When when,
                               qint64 line)
{
    if (when == When::later && target != Target::userVariable) {
        cannotRead(line, QStringLiteral("prepares a statement that changes how the server reads what follows it"));
        return;
    }
    switch (target) {
    case Target::none:
        break;
    case Target::userVariable:
        if (perhaps || when == When::later || !isAscii(variable)) {
            forgetVariable(variable);
            if (perhaps || when == When::later)
                m_variablesSetByStoredCode.insert(variable);
        } else {
            m_variables.insert(variable, value);
        }
        break;
    case Target::sqlMode: {
        const SqlModeReading mode = sqlModeOf(value);
        if (mode.foreignSyntax) {
            cannotRead(line, QStringLiteral("sets an sql_mode (ORACLE or MSSQL) under which the server reads "
                                            "statements in a way the restore does not follow"));
            return;
        }
        m_sqlMode = perhaps ? m_sqlMode.either(mode) : mode;
        m_clientMode = perhaps ? m_clientMode.either(mode) : mode;
        break;
    }
    case Target::characterSet: {
        Knowledge safe = Knowledge::unknown;
        if (value.kind == Value::Kind::text)
            safe = isAsciiSafeCharacterSet(value.text);
        else if (value.kind == Value::Kind::characterSet)
            safe = value.asciiSafe;
        m_asciiSafe = perhaps ? either(m_asciiSafe, safe) : safe;
        break;
    }
    }
}

MySQLRestoreScope::Value MySQLRestoreScope::valueOf(const Tokens &tokens, qsizetype from, qsizetype to) const
{
    Value value;
    if (from >= to)
        return value;
    if (std::all_of(tokens.cbegin() + from, tokens.cbegin() + to, [](const Token &t) { return t.isLiteral(); })) {
        value.kind = Value::Kind::text;
        for (qsizetype i = from; i < to; ++i)
            value.text += tokens[i].text();
        return value;
    }
    if (to - from == 1 && (tokens[from].kind == Kind::word || tokens[from].kind == Kind::name)) {
        value.kind = tokens[from].is("DEFAULT") ? Value::Kind::byDefault : Value::Kind::text;
        value.text = tokens[from].text();
        return value;
    }
    if (to - from == 2 && tokens[from].isPunct('@'))
        return m_variables.value(lowerName(tokens[from + 1]));
    if (to - from >= 3 && tokens[from].isPunct('@') && tokens[from + 1].isPunct('@')) {
        qsizetype at = from + 2;
        bool global = false;
        if (to - at == 3 && tokens[at + 1].isPunct('.')) {
            global = tokens[at].is("GLOBAL");
            at += 2;
        }
        if (to - at != 1)
            return value;
        const QByteArray name = lowerName(tokens[at]);
        if (name == "sql_mode") {
            value.kind = Value::Kind::sqlMode;
            value.sqlMode = !global ? m_sqlMode : globalSqlMode();
        } else if (name == "character_set_client" && !global) {
            value.kind = Value::Kind::characterSet;
            value.asciiSafe = m_asciiSafe;
        }
    }
    return value;
}

SqlModeReading MySQLRestoreScope::globalSqlMode() const
{
    return m_globalsChanged ? SqlModeReading::unknown() : m_server.globalSqlMode;
}

// User variables' names are compared without regard to letter case, also beyond ASCII,
// where one letter may match another (the Kelvin sign a k): a name with such letters may
// be any variable.
void MySQLRestoreScope::forgetVariable(const QByteArray &variable)
{
    if (isAscii(variable))
        m_variables.remove(variable);
    else
        m_variables.clear();
}

SqlModeReading MySQLRestoreScope::sqlModeOf(const Value &value) const
{
    switch (value.kind) {
    case Value::Kind::text:
        return SqlModeReading::parse(value.text);
    case Value::Kind::sqlMode:
        return value.sqlMode;
    case Value::Kind::byDefault:
        return globalSqlMode();
    case Value::Kind::unknown:
    case Value::Kind::characterSet:
        break;
    }
    return SqlModeReading::unknown();
}

std::optional<QString> MySQLRestoreScope::copyAndCheck(const QString &path, const QString &copyPath,
                                                       const QString &database, const MariaDBServer &server,
                                                       const std::atomic<bool> *stop)
{
    MySQLRestoreScope scope(database, server);
    if (std::optional<QString> failure = copyReading(scope, path, copyPath, stop))
        return failure;
    if (const std::optional<Finding> &finding = scope.finding())
        return refusalText(*finding, database);
    return std::nullopt;
}

QString MySQLRestoreScope::refusalText(const Finding &finding, const QString &database)
{
    const QString where = QStringLiteral("line %1 of the file").arg(finding.line);
    if (!finding.unreadable.isEmpty()) {
        if (finding.line == 0)
            return QStringLiteral("Not restored: this connection's session reads SQL under an sql_mode (%1) the "
                                  "restore does not follow.")
                .arg(finding.unreadable);
        return QStringLiteral("Not restored: %1 %2, so the restore cannot tell before it runs which databases it "
                              "changes.")
            .arg(where, finding.unreadable);
    }
    const QString scope = database.isEmpty()
        ? QStringLiteral("but this connection names no database to restore into.")
        : QStringLiteral("but this restore may change only \u201c%1\u201d.").arg(database);
    if (!finding.host.isEmpty())
        return QStringLiteral("Not restored: %1 connects to the server \u201c%2\u201d (%3), %4")
            .arg(where, QString::fromUtf8(finding.host), finding.command, scope);
    const QString other = QString::fromUtf8(finding.database);
    const QString verb = finding.command.startsWith(u"CREATE") ? QStringLiteral("creates")
        : finding.command.startsWith(u"DROP")                  ? QStringLiteral("drops")
        : finding.command.startsWith(u"ALTER")                 ? QStringLiteral("changes")
        : finding.command.endsWith(u" INTO")                   ? QStringLiteral("writes into a table of")
                                                                : QStringLiteral("switches to");
    return QStringLiteral("Not restored: %1 %2 the database \u201c%3\u201d (%4), %5 Restore it on a connection to "
                          "\u201c%3\u201d, or use a dump made without --databases or --all-databases.")
        .arg(where, verb, other, finding.command, scope);
}

} // namespace marlox
