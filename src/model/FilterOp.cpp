/*
 * Turns one filter condition into text, either an SQL predicate or a MongoDB filter document.
 * filterSQL leaves the quoting of names and values to the dialect, while filterMongo writes names
 * as JSON strings and sends comparison values through mongoValue, which decides between a bare
 * shell value and a string. Both split list values with listPieces and escape the typed text for
 * "contains" and "starts with", so that it matches literally. The operator texts from toString
 * also feed the hash in the header.
 */
#include "model/FilterOp.h"

#include "model/FloatCells.h"
#include "model/MongoValueText.h"
#include "model/NumberText.h"
#include "model/RawText.h"

#include <QRegularExpression>

namespace marlox {

QList<FilterOp> allFilterOps()
{
    // These are the candidates filterOpFromString matches against, so an operator left out here
    // could not be read back from a saved tab.
    return {FilterOp::eq,       FilterOp::neq,        FilterOp::gt,   FilterOp::gte,    FilterOp::lt,      FilterOp::lte,
            FilterOp::contains, FilterOp::startsWith, FilterOp::like, FilterOp::isNull, FilterOp::notNull, FilterOp::inList};
}

QString toString(FilterOp op)
{
    switch (op) {
    case FilterOp::eq: return QStringLiteral("=");
    case FilterOp::neq: return QStringLiteral("\u2260");
    case FilterOp::gt: return QStringLiteral(">");
    case FilterOp::gte: return QStringLiteral("\u2265");
    case FilterOp::lt: return QStringLiteral("<");
    case FilterOp::lte: return QStringLiteral("\u2264");
    case FilterOp::contains: return QStringLiteral("contains");
    case FilterOp::startsWith: return QStringLiteral("starts with");
    case FilterOp::like: return QStringLiteral("LIKE");
    case FilterOp::isNull: return QStringLiteral("is NULL");
    case FilterOp::notNull: return QStringLiteral("is not NULL");
    case FilterOp::inList: return QStringLiteral("in (a, b, \u2026)");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<FilterOp> filterOpFromString(QStringView text)
{
    return fromRawText<FilterOp>(text, allFilterOps());
}

bool needsValue(FilterOp op)
{
    return op != FilterOp::isNull && op != FilterOp::notNull;
}

namespace {

// Backslash first, so the escapes added for % and _ are not doubled again.
QString escapeLikePattern(QString value)
{
    // Works on its own copy, because replace() changes the string in place. The text 50%_a becomes
    // 50\%\_a.
    return value.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
}

bool isHorizontalSpace(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Strips spaces and tabs only, so a line break at either end stays, unlike with
// QString::trimmed(). Blank text ends as an empty string, since the first loop has already moved
// start up to end.
QString trimmedHorizontal(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text[start]))
        ++start;
    while (end > start && isHorizontalSpace(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

// A decimal number with optional sign, fraction and exponent; "inf" and "nan" are
// texts to the shell, not numbers.
bool isPlainNumber(const QString &text)
{
    // The character test keeps out words that a number parser may accept. It says nothing about
    // form: 1-2 passes it, and parseDouble has to decide.
    for (const QChar c : text) {
        if (!(c.isDigit() || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E'))
            return false;
    }
    return parseDouble(text).has_value();
}

QStringList listPieces(const QString &value)
{
    // Splits at every comma, with no way to quote one. In a,,b the empty piece is dropped, but a
    // piece holding just a space is kept.
    return value.split(u',', Qt::SkipEmptyParts);
}

} // namespace

QString filterSQL(FilterOp op, const QString &column, const QString &value, SQLDialect dialect, bool floatColumn)
{
    const QString quoted = dialect.quoteIdentifier(column);
    const bool postgres = dialect.kind() == SQLDialect::postgres;
    // PostgreSQL's ILIKE works on text, so the cast lets "contains" and "starts with" run on
    // number or UUID columns as well.
    const QString patternColumn = postgres ? quoted + QStringLiteral("::text") : quoted;
    // LIKE is case-sensitive in PostgreSQL, and ILIKE ignores case.
    const QString patternWord = postgres ? QStringLiteral("ILIKE") : QStringLiteral("LIKE");
    // Names the backslash that escapeLikePattern puts in, because SQLite has no escape character
    // by default. It goes through quoteLiteral because dialects differ in how a literal backslash
    // is written.
    const QString escapeClause = QStringLiteral(" ESCAPE ") + dialect.quoteLiteral(QStringLiteral("\\"));
    const auto literal = [&](const QString &text) { return dialect.quoteLiteral(text); };
    const auto comparand = [&](const QString &text) {
        // MySQL FLOAT holds single precision, so a stored 0.1 does not equal the more precise 0.1
        // of a plain comparison. Text for which floatComparand gives nothing falls back to a
        // quoted literal.
        const std::optional<QString> number = floatColumn ? floatComparand(text) : std::nullopt;
        return number ? *number : literal(text);
    };

    switch (op) {
    case FilterOp::eq: return quoted + QStringLiteral(" = ") + comparand(value);
    case FilterOp::neq: return quoted + QStringLiteral(" <> ") + comparand(value);
    case FilterOp::gt: return quoted + QStringLiteral(" > ") + comparand(value);
    case FilterOp::gte: return quoted + QStringLiteral(" >= ") + comparand(value);
    case FilterOp::lt: return quoted + QStringLiteral(" < ") + comparand(value);
    case FilterOp::lte: return quoted + QStringLiteral(" <= ") + comparand(value);
    case FilterOp::contains:
        // The outer % signs are added after escaping, so they remain wildcards while typed ones do
        // not: 50% gives the pattern %50\%%.
        return patternColumn + u' ' + patternWord + u' '
            + literal(u'%' + escapeLikePattern(value) + u'%') + escapeClause;
    case FilterOp::startsWith:
        return patternColumn + u' ' + patternWord + u' ' + literal(escapeLikePattern(value) + u'%') + escapeClause;
    // The pattern is the user's own here, so % and _ stay wildcards and no ESCAPE clause is added.
    case FilterOp::like: return quoted + u' ' + patternWord + u' ' + literal(value);
    case FilterOp::isNull: return quoted + QStringLiteral(" IS NULL");
    case FilterOp::notNull: return quoted + QStringLiteral(" IS NOT NULL");
    case FilterOp::inList: {
        QStringList items;
        for (const QString &piece : listPieces(value))
            items.append(comparand(trimmedHorizontal(piece)));
        return quoted + QStringLiteral(" IN (") + items.join(QStringLiteral(", ")) + u')';
    }
    }
    Q_UNREACHABLE();
    return {};
}

QString mongoValue(const QString &text)
{
    // The tests look at the trimmed text, but the string fallback at the end quotes the text as
    // typed, outer spaces included.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("\"\"");
    // A bare number matters because MongoDB compares by type: 42 does not match a field holding
    // the string "42".
    if (isPlainNumber(trimmed))
        return trimmed;
    if (trimmed == QLatin1String("true") || trimmed == QLatin1String("false") || trimmed == QLatin1String("null"))
        return trimmed;
    if (isSingleShellDocument(trimmed) || isShellConstructor(trimmed))
        return trimmed;
    return SQLDialect::jsonString(text);
}

QString filterMongo(FilterOp op, const QString &column, const QString &value)
{
    const QString key = SQLDialect::jsonString(column);
    // Builds a document with one operator, such as {"age": {"$gt": 30}}. The operand is inserted
    // as it is, so it must already be a finished shell value.
    const auto wrap = [&](const char *mongoOperator, const QString &operand) {
        return u'{' + key + QStringLiteral(": {\"") + QLatin1String(mongoOperator) + QStringLiteral("\": ") + operand
            + QStringLiteral("}}");
    };
    switch (op) {
    case FilterOp::eq: return u'{' + key + QStringLiteral(": ") + mongoValue(value) + u'}';
    case FilterOp::neq: return wrap("$ne", mongoValue(value));
    case FilterOp::gt: return wrap("$gt", mongoValue(value));
    case FilterOp::gte: return wrap("$gte", mongoValue(value));
    case FilterOp::lt: return wrap("$lt", mongoValue(value));
    case FilterOp::lte: return wrap("$lte", mongoValue(value));
    case FilterOp::contains:
        // Escapes twice, first for the regular expression and then for the JSON string: a.b
        // becomes a\.b and is written as "a\\.b". The option i ignores case, as ILIKE does.
        return u'{' + key + QStringLiteral(": {\"$regex\": ")
            + SQLDialect::jsonString(QRegularExpression::escape(value)) + QStringLiteral(", \"$options\": \"i\"}}");
    case FilterOp::startsWith:
        // The ^ is added after escaping, so it anchors the match to the start instead of standing
        // for a typed character.
        return u'{' + key + QStringLiteral(": {\"$regex\": ")
            + SQLDialect::jsonString(u'^' + QRegularExpression::escape(value)) + QStringLiteral(", \"$options\": \"i\"}}");
    // The value is used as a regular expression as typed, so % and _ match themselves, and case
    // counts because no option is given.
    case FilterOp::like: return wrap("$regex", SQLDialect::jsonString(value));
    // In MongoDB this matches documents that lack the field as well as those holding null. The $ne
    // form below excludes both.
    case FilterOp::isNull: return u'{' + key + QStringLiteral(": null}");
    case FilterOp::notNull: return wrap("$ne", QStringLiteral("null"));
    case FilterOp::inList: {
        QStringList items;
        for (const QString &piece : listPieces(value))
            items.append(mongoValue(piece));
        return wrap("$in", u'[' + items.join(QStringLiteral(", ")) + u']');
    }
    }
    Q_UNREACHABLE();
    return {};
}

} // namespace marlox
