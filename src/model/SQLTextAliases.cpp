#include "model/SQLText.h"

#include "model/SQLLexer.h"

namespace marlox {

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = SQLText::Kind;
using Token = SQLText::Token;

// Quotes come off; doubled quotes inside stay as written.
QString unquoted(QStringView name)
{
    if (name.size() > 1
        && ((name.front() == u'"' && name.back() == u'"') || (name.front() == u'`' && name.back() == u'`')))
        return name.sliced(1, name.size() - 2).toString();
    return name.toString();
}

} // namespace

qsizetype SQLText::readTableRef(const QList<Token> &significant, qsizetype index, QStringView text,
                                QHash<QString, QString> &aliases)
{
    qsizetype i = index;
    if (i >= significant.size() || significant[i].kind != Kind::identifier)
        return i;
    QString fullName = unquoted(tokenText(text, significant[i]));
    QString lastPart = fullName;
    ++i;
    while (i + 1 < significant.size() && isPunctuation(text, significant[i], u'.')
           && significant[i + 1].kind == Kind::identifier) {
        lastPart = unquoted(tokenText(text, significant[i + 1]));
        fullName += u'.' + lastPart;
        i += 2;
    }
    // A name directly followed by "(" is a function call (a table function, or the
    // column list of INSERT INTO t (…)), not a table.
    if (i < significant.size() && isPunctuation(text, significant[i], u'('))
        return i;
    aliases.insert(lastPart, fullName);
    if (i < significant.size() && significant[i].kind == Kind::keyword
        && upperCased(tokenText(text, significant[i])) == u"AS")
        ++i;
    if (i < significant.size() && significant[i].kind == Kind::identifier) {
        aliases.insert(unquoted(tokenText(text, significant[i])), fullName);
        ++i;
    }
    return i;
}

QHash<QString, QString> SQLText::aliases(const QString &statement, Flavour flavour)
{
    static const QSet<QString> endList = {u"WHERE"_s, u"GROUP"_s, u"ORDER"_s, u"HAVING"_s, u"LIMIT"_s,
                                          u"SET"_s,   u"VALUES"_s, u"UNION"_s, u"SELECT"_s, u"RETURNING"_s};
    const QList<Token> significant = significantTokens(statement, flavour);

    QHash<QString, QString> result;
    int depth = 0;
    bool inList = false;
    qsizetype i = 0;
    while (i < significant.size()) {
        const Token &token = significant[i];
        if (token.kind == Kind::keyword) {
            const QString word = upperCased(tokenText(statement, token));
            if (word == u"FROM" || word == u"JOIN" || word == u"UPDATE" || word == u"INTO") {
                inList = word == u"FROM" || word == u"JOIN";
                i = readTableRef(significant, i + 1, statement, result);
                continue;
            }
            if (endList.contains(word))
                inList = false;
        } else if (isPunctuation(statement, token, u'(')) {
            ++depth;
        } else if (isPunctuation(statement, token, u')')) {
            depth = std::max(depth - 1, 0);
        } else if (inList && depth == 0 && isPunctuation(statement, token, u',')) {
            i = readTableRef(significant, i + 1, statement, result);
            continue;
        }
        ++i;
    }
    return result;
}

} // namespace marlox
