#include "backup/MySQLRestoreScope.h"

#include <QFile>

#include <utility>

namespace marlox {

namespace {

using Kind = SQLText::Kind;

QString unquoted(QStringView text)
{
    const QChar quote = text.front();
    QString inner = text.mid(1, text.size() - (text.size() > 1 && text.back() == quote ? 2 : 1)).toString();
    inner.replace(QString(2, quote), QString(quote));
    return inner;
}

// The options ALTER DATABASE takes when it names no database, and so changes the
// current one.
bool isAlterOption(const QString &upper)
{
    return upper == u"DEFAULT" || upper == u"CHARACTER" || upper == u"CHARSET" || upper == u"COLLATE"
        || upper == u"COMMENT";
}

// "/*!40101 " or "/*M!100101 ": the opening of a comment whose text the server runs;
// its length, or 0 for a comment the server skips.
qsizetype executableOpening(QStringView comment)
{
    qsizetype at = 0;
    if (comment.startsWith(u"/*!"))
        at = 3;
    else if (comment.startsWith(u"/*M!"))
        at = 4;
    else
        return 0;
    while (at < comment.size() && comment[at].isDigit())
        ++at;
    return at;
}

} // namespace

MySQLRestoreScope::MySQLRestoreScope(QString database) : m_database(std::move(database)) {}

void MySQLRestoreScope::pushLine(QStringView line)
{
    ++m_line;
    m_lineStart = true;
    const bool resumed = m_carry.mode != SQLLexer::Carry::Mode::none;
    const bool resumedExecutable = std::exchange(m_executableComment, false);
    SQLLexer lexer(line, SQLText::Flavour::mySQL, m_carry);
    while (!lexer.atEnd() && !m_reach) {
        const SQLText::Token token = lexer.next();
        const QStringView text = line.mid(token.range.lowerBound, token.range.length());
        if (token.kind == Kind::whitespace)
            continue;
        if (token.kind != Kind::comment) {
            takeToken(token.kind, text);
            continue;
        }
        const bool continued = resumed && token.range.lowerBound == 0;
        const qsizetype opening = continued ? 0 : executableOpening(text);
        if (!(continued ? resumedExecutable : opening > 0))
            continue;
        QStringView code = text.mid(opening);
        if (lexer.atEnd() && lexer.carry().mode == SQLLexer::Carry::Mode::blockComment)
            m_executableComment = true;
        else if (code.endsWith(u"*/"))
            code.chop(2);
        takeCode(code);
    }
    m_carry = lexer.carry();
    // A client command ends with its line.
    if (m_expect == Expect::clientCommand || (m_expect == Expect::useName && !m_command.startsWith(u'U')))
        m_expect = Expect::statement;
}

void MySQLRestoreScope::takeCode(QStringView code)
{
    SQLLexer lexer(code, SQLText::Flavour::mySQL, SQLLexer::Words::unclassified);
    while (!lexer.atEnd() && !m_reach) {
        const SQLText::Token token = lexer.next();
        if (isSignificant(token))
            takeToken(token.kind, code.mid(token.range.lowerBound, token.range.length()));
    }
}

void MySQLRestoreScope::takeToken(SQLText::Kind kind, QStringView text)
{
    Word word;
    switch (kind) {
    case Kind::keyword:
    case Kind::identifier:
        if (text.front() == u'`') {
            word.name = unquoted(text);
        } else {
            word.name = text.toString();
            word.upper = word.name.toUpper();
        }
        break;
    case Kind::string:
        word.name = unquoted(text);
        break;
    case Kind::punct:
        word.punct = text.front().unicode();
        break;
    default:
        break;
    }
    take(word);
}

void MySQLRestoreScope::take(const Word &word)
{
    const bool firstOnLine = std::exchange(m_lineStart, false);
    const bool statementStart = std::exchange(m_statementStart, word.punct == u';');
    switch (m_expect) {
    case Expect::useName:
        m_expect = Expect::statement;
        if (word.upper != u"INDEX" && word.upper != u"KEY" && !word.name.isEmpty()) // not an index hint
            note(word.name);
        return;
    case Expect::databaseWord:
        if (m_command == u"CREATE" && (word.upper == u"OR" || word.upper == u"REPLACE"))
            return;
        m_expect = Expect::statement;
        if (word.upper == u"DATABASE" || word.upper == u"SCHEMA") {
            m_command += QLatin1Char(' ') + word.upper;
            m_expect = Expect::databaseName;
            return;
        }
        break; // the word starts something else
    case Expect::databaseName:
        if (word.upper == u"IF" || word.upper == u"NOT" || word.upper == u"EXISTS")
            return;
        m_expect = Expect::statement;
        if (!word.name.isEmpty() && !(m_command.startsWith(u"ALTER") && isAlterOption(word.upper)))
            note(word.name);
        return;
    case Expect::clientCommand:
        // \u and \r, followed by the database at once or after a space.
        m_expect = Expect::statement;
        if (word.name.startsWith(u'u') || word.name.startsWith(u'r')) {
            m_command = QStringLiteral("\\") + word.name.front();
            if (word.name.size() > 1)
                note(word.name.mid(1));
            else
                m_expect = Expect::useName;
        }
        return;
    case Expect::statement:
        break;
    }

    if (word.punct == u'\\') {
        m_expect = Expect::clientCommand;
    } else if (word.upper == u"USE") {
        m_command = QStringLiteral("USE");
        m_expect = Expect::useName;
    } else if ((word.upper == u"CREATE" || word.upper == u"DROP" || word.upper == u"ALTER") && m_previousUpper != u"SHOW") {
        m_command = word.upper;
        m_expect = Expect::databaseWord;
    } else if (word.upper == u"CONNECT" && firstOnLine && statementStart) {
        m_command = QStringLiteral("connect");
        m_expect = Expect::useName;
    }
    m_previousUpper = word.upper;
}

void MySQLRestoreScope::note(const QString &database)
{
    if (database != m_database)
        m_reach = Reach{m_line, m_command, database};
}

std::optional<QString> MySQLRestoreScope::refusal(const QString &path, const QString &database)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    MySQLRestoreScope scope(database);
    while (!file.atEnd() && !scope.reach())
        scope.pushLine(QString::fromUtf8(file.readLine()));
    if (const std::optional<Reach> &reach = scope.reach())
        return refusalText(*reach, database);
    return std::nullopt;
}

QString MySQLRestoreScope::refusalText(const Reach &reach, const QString &database)
{
    const QString verb = reach.command.startsWith(u"CREATE") ? QStringLiteral("creates")
        : reach.command.startsWith(u"DROP")                  ? QStringLiteral("drops")
        : reach.command.startsWith(u"ALTER")                 ? QStringLiteral("changes")
                                                              : QStringLiteral("switches to");
    const QString scope = database.isEmpty()
        ? QStringLiteral("but this connection names no database to restore into.")
        : QStringLiteral("but this restore may change only \u201c%1\u201d.").arg(database);
    return QStringLiteral("Not restored: line %1 of the file %2 the database \u201c%3\u201d (%4), %5 Restore it on a "
                          "connection to \u201c%3\u201d, or use a dump made without --databases or --all-databases.")
        .arg(QString::number(reach.line), verb, reach.database, reach.command, scope);
}

} // namespace marlox
