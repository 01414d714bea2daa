/*
 * Collects the tables a SQL statement names and maps every name they can be addressed by to the
 * full table name. readAliases walks the significant tokens once and hands the position after a
 * table keyword or list comma to readTableRef, which appends to `found` and answers where the walk
 * goes on. The walk state comes in by value and is returned, so passing it to a further call
 * continues the same statement. SQLText::aliases starts with a fresh state and turns the findings
 * into a hash.
 */
#include "model/SQLText.h"

#include "model/SQLAliasReader.h"
#include "model/SQLLexer.h"

namespace marlox {

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = SQLText::Kind;
using Token = SQLText::Token;

// Quotes come off; doubled quotes inside stay as written.
QString unquoted(QStringView name)
{
    // The size check keeps a lone quote character from counting as both the opening and the
    // closing one.
    if (name.size() > 1
        && ((name.front() == u'"' && name.back() == u'"') || (name.front() == u'`' && name.back() == u'`')))
        return name.sliced(1, name.size() - 2).toString();
    return name.toString();
}

// Reads one table reference at `index`, records it and answers where reading stopped.
qsizetype readTableRef(const QList<Token> &significant, qsizetype index, QStringView text, QList<AliasFound> &found)
{
    qsizetype i = index;
    if (i >= significant.size() || significant[i].kind != Kind::identifier)
        return i;
    QString fullName = unquoted(tokenText(text, significant[i]));
    QString lastPart = fullName;
    ++i;
    // For a.b.c this ends with lastPart "c" and fullName "a.b.c". A dot with no identifier after
    // it is left unread.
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
    // "shop.orders o" gives two entries, orders and o, both for shop.orders.
    found.append({lastPart, fullName});
    if (i < significant.size() && significant[i].kind == Kind::keyword
        && SQLText::upperCased(tokenText(text, significant[i])) == u"AS")
        ++i;
    if (i < significant.size() && significant[i].kind == Kind::identifier) {
        found.append({unquoted(tokenText(text, significant[i])), fullName});
        ++i;
    }
    return i;
}

} // namespace

AliasWalk readAliases(QStringView text, const QList<SQLToken> &significant, AliasWalk walk, QList<AliasFound> &found)
{
    static const QSet<QString> endList = {u"WHERE"_s, u"GROUP"_s, u"ORDER"_s, u"HAVING"_s, u"LIMIT"_s,
                                          u"SET"_s,   u"VALUES"_s, u"UNION"_s, u"SELECT"_s, u"RETURNING"_s};
    qsizetype i = 0;
    while (i < significant.size()) {
        const Token &token = significant[i];
        if (token.kind == Kind::keyword) {
            const QString word = SQLText::upperCased(tokenText(text, token));
            if (word == u"FROM" || word == u"JOIN" || word == u"UPDATE" || word == u"INTO") {
                walk.inList = word == u"FROM" || word == u"JOIN";
                // The answer is at least i + 1, so the loop advances even when no table was read.
                // The token it stopped at is examined next, so the "(" of a subquery still counts
                // towards the depth.
                i = readTableRef(significant, i + 1, text, found);
                continue;
            }
            if (endList.contains(word))
                walk.inList = false;
        } else if (isPunctuation(text, token, u'(')) {
            ++walk.depth;
        } else if (isPunctuation(text, token, u')')) {
            // An unmatched ")" stays at depth 0; a negative depth would hide later list commas.
            walk.depth = std::max(walk.depth - 1, 0);
        } else if (walk.inList && walk.depth == 0 && isPunctuation(text, token, u',')) {
            i = readTableRef(significant, i + 1, text, found);
            continue;
        }
        ++i;
    }
    return walk;
}

QHash<QString, QString> SQLText::aliases(const QString &statement, Flavour flavour)
{
    QList<AliasFound> found;
    readAliases(statement, significantTokens(statement, flavour), {}, found);
    QHash<QString, QString> result;
    // Insert replaces, so when an alias occurs twice the later table wins.
    for (AliasFound &name : found)
        result.insert(std::move(name.alias), std::move(name.table));
    return result;
}

} // namespace marlox
