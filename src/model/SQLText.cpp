/*
 * Answers questions about SQL from its tokens: where statements lie, which placeholders they hold
 * and whether they may change data. Because strings and comments arrive as single tokens, a
 * semicolon, colon or keyword inside one is not mistaken for syntax. The splitter and the data
 * test walk the lexer directly, placeholders need the full token list to look at neighbours, and
 * the results refer to the text by position.
 */
#include "model/SQLText.h"

#include "model/SQLLexer.h"

namespace marlox {

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = SQLText::Kind;
using Token = SQLText::Token;

bool isWord(const Token &token)
{
    return token.kind == Kind::keyword || token.kind == Kind::identifier;
}

// The length test keeps out longer operators, so the "::" of a cast is not a placeholder's colon.
bool isColon(QStringView text, const Token &token)
{
    return token.kind == Kind::op && token.range.length() == 1 && text[token.range.lowerBound] == u':';
}

} // namespace

SQLStatementList SQLText::statements(const QString &text, Flavour flavour)
{
    SQLStatementList result(text.size());
    qsizetype chunkStart = 0;
    qsizetype first = -1; // start of the current statement's first significant token
    qsizetype last = -1;  // end of its last one
    // Closes the current chunk and records a statement only if it held a significant token. The
    // chunk start moves on either way, so "a;;b" gives the chunks 0 to 2 and 3 to 4, with the
    // empty one between them dropped.
    const auto finish = [&](qsizetype chunkEnd) {
        if (first >= 0)
            result.append(Statement{{first, last}, {chunkStart, chunkEnd}});
        // Resetting `first` is enough, since `last` is written again with the next significant
        // token.
        first = -1;
        chunkStart = chunkEnd;
    };

    SQLLexer lexer(text, flavour, SQLLexer::Words::unclassified);
    while (!lexer.atEnd()) {
        const Token token = lexer.next();
        if (isPunctuation(text, token, u';')) {
            finish(token.range.upperBound);
        } else if (isSignificant(token)) {
            if (first < 0)
                first = token.range.lowerBound;
            last = token.range.upperBound;
        }
    }
    // Takes in a last statement that has no semicolon; its chunk runs to the end of the text.
    finish(text.size());
    return result;
}

// Splits the whole text on each call. In "a; b" cursor 2 gives "a" and cursor 3 gives "b". A
// cursor that no chunk end covers, negative or after the last statement, gives the last one.
std::optional<SQLText::Statement> SQLText::statement(qsizetype cursor, const QString &text, Flavour flavour)
{
    const SQLStatementList all = statements(text, flavour);
    if (all.isEmpty())
        return std::nullopt;
    // A cursor right after a semicolon still belongs to the statement it ends.
    if (cursor >= 0 && cursor <= all.first().chunk.upperBound)
        return all.first();
    for (qsizetype k = 0; k + 1 < all.size(); ++k) {
        // Compares chunk ends only, so a cursor in the gap left by a skipped empty statement goes
        // to the statement after it.
        if (cursor > all[k].chunk.upperBound && cursor <= all[k + 1].chunk.upperBound)
            return all[k + 1];
    }
    return all.last();
}

QList<SQLText::Parameter> SQLText::parameterTokens(const QString &text, Flavour flavour)
{
    return parameterTokens(text, tokens(text, flavour));
}

QList<SQLText::Parameter> SQLText::parameterTokens(QStringView text, const SQLTokenList &tokens)
{
    QList<Parameter> result;
    qsizetype c = 0;
    while (c < tokens.size()) {
        const Token token = tokens[c];
        // The lexer splits "${name}" into "$", "{", the word and "}", so four tokens must be
        // there.
        if (isPunctuation(text, token, u'$') && c + 3 < tokens.size() && isPunctuation(text, tokens[c + 1], u'{')
            && isWord(tokens[c + 2]) && isPunctuation(text, tokens[c + 3], u'}')) {
            result.append({tokenText(text, tokens[c + 2]).toString(),
                           {token.range.lowerBound, tokens[c + 3].range.upperBound}});
            c += 4;
            continue;
        }
        // Tokens are gapless, so neighbours in the list touch in the text. A word or
        // number glued before the colon makes it a slice or a label, not a placeholder.
        if (isColon(text, token) && c + 1 < tokens.size() && isWord(tokens[c + 1])
            && !(c > 0 && (tokens[c - 1].kind == Kind::identifier || tokens[c - 1].kind == Kind::number))) {
            result.append({tokenText(text, tokens[c + 1]).toString(),
                           {token.range.lowerBound, tokens[c + 1].range.upperBound}});
            c += 2;
            continue;
        }
        ++c;
    }
    return result;
}

QStringList SQLText::parameters(const QString &text, Flavour flavour)
{
    QStringList names;
    QSet<QString> seen;
    for (const Parameter &parameter : parameterTokens(text, flavour)) {
        // The set answers whether a name was seen, and the list keeps the order.
        if (!seen.contains(parameter.name)) {
            seen.insert(parameter.name);
            names.append(parameter.name);
        }
    }
    return names;
}

// Copies the text between placeholders and puts the replacements in as returned. In "a = :x;" it
// copies 0 to 4, adds the value and goes on from 6. Placeholders are found beforehand, so a ":y"
// inside a replacement is not expanded.
QString SQLText::substitute(const QString &text, const Replacement &replacement, Flavour flavour)
{
    const QList<Parameter> placeholders = parameterTokens(text, flavour);
    if (placeholders.isEmpty())
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    for (const Parameter &parameter : placeholders) {
        result += QStringView(text).sliced(copied, parameter.range.lowerBound - copied);
        result += replacement(parameter.name);
        copied = parameter.range.upperBound;
    }
    result += QStringView(text).sliced(copied);
    return result;
}

// Expects a single statement, as a WHERE in a second one would count for the first. A quoted
// "DROP" is an identifier and does not match.
bool SQLText::isUnsafe(const QString &statement, Flavour flavour)
{
    const QList<Token> significant = significantTokens(statement, flavour);
    if (significant.isEmpty() || significant.first().kind != Kind::keyword)
        return false;
    const QString first = upperCased(tokenText(statement, significant.first()));
    if (first == u"DROP" || first == u"TRUNCATE")
        return true;
    if (first != u"DELETE" && first != u"UPDATE")
        return false;
    // Only a WHERE of the statement itself limits it; one inside a subquery does not.
    int depth = 0;
    for (qsizetype i = 1; i < significant.size(); ++i) {
        const Token &token = significant[i];
        if (isPunctuation(statement, token, u'('))
            ++depth;
        else if (isPunctuation(statement, token, u')'))
            --depth;
        else if (depth == 0 && token.kind == Kind::keyword && upperCased(tokenText(statement, token)) == u"WHERE")
            return false;
    }
    return true;
}

// Looks at every word and not just the first, so a DELETE inside a WITH is found. It errs towards
// true: a column named copy is enough.
bool SQLText::mayChangeData(const QString &statement, Flavour flavour)
{
    static const QSet<QString> changingWords = {
        u"INSERT"_s, u"UPDATE"_s, u"DELETE"_s, u"MERGE"_s,    u"REPLACE"_s, u"CREATE"_s,
        u"ALTER"_s,  u"DROP"_s,   u"TRUNCATE"_s, u"COPY"_s,   u"CALL"_s,    u"DO"_s,
        u"COMMIT"_s, u"ROLLBACK"_s, u"END"_s,  u"ATTACH"_s,   u"DETACH"_s,
    };
    SQLLexer lexer(statement, flavour);
    while (!lexer.atEnd()) {
        const Token token = lexer.next();
        // Identifiers are tested too because MERGE, COPY and CALL are not in the keyword list. A
        // quoted name keeps its quotes in the token text and so does not match.
        if (isWord(token) && changingWords.contains(upperCased(tokenText(statement, token))))
            return true;
    }
    return false;
}

} // namespace marlox
