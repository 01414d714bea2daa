/*
 * Builds the texts sent to the model and reads its answers back. schemaSummary() turns table
 * descriptions into a bounded list that can serve as the `schema` argument of prompt();
 * instructions() gives the standing rules and prompt() the request for one action. An answer comes
 * back either as a JSON object, described by generationSchema() and read by fromGenerated(), or as
 * free text, from which extractSQL() takes the fenced block that instructions() asks for. Field
 * names, fence and action titles each have a writing and a reading side that must stay in step.
 */
#include "model/AIContext.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace marlox {

namespace {

const QString kFence = QStringLiteral("```");

// Missing and empty count alike, so the chat prompt gets no heading with nothing under it.
bool nonEmpty(const std::optional<QString> &value) { return value && !value->isEmpty(); }

QString engineName(SQLDialect dialect)
{
    switch (dialect.kind()) {
    case SQLDialect::postgres: return QStringLiteral("PostgreSQL");
    case SQLDialect::sqlite: return QStringLiteral("SQLite");
    case SQLDialect::mysql: return QStringLiteral("MySQL / MariaDB");
    case SQLDialect::mongo: return QStringLiteral("MongoDB");
    }
    return {};
}

// Schema "public" and table "orders" give public.orders; without a schema the bare name stands.
// Nothing is quoted, so this is text for reading and sorting, not for running.
QString qualifiedName(const TableRef &table)
{
    return table.schema ? *table.schema + u'.' + table.name : table.name;
}

// Gives public.users(id int4, name text), or only the name, without parentheses, when no columns
// are known.
QString summaryLine(const TableRef &table, const QList<ColumnInfo> &columns)
{
    QString line = qualifiedName(table);
    if (columns.isEmpty())
        return line;
    QStringList parts;
    for (const ColumnInfo &column : columns)
        parts << column.name + u' ' + column.type;
    return line + u'(' + parts.join(QStringLiteral(", ")) + u')';
}

} // namespace

qsizetype graphemeCount(const QString &text)
{
    // The finder starts at position 0 and each call moves it past one cluster, until it returns -1
    // at the end. An "e" followed by a combining accent counts 1, though its size() is 2; empty
    // text counts 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString graphemePrefix(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // `end` stays on a cluster boundary, so the cut never separates a letter from its combining
    // marks. Taking 1 from "e", combining accent, "x" leaves end at 2 and returns both code units
    // of the accented letter. A count of zero or less returns an empty string.
    for (qsizetype taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        end = next;
    }
    return text.left(end);
}

QString toString(AIAction action)
{
    switch (action) {
    case AIAction::chat: return QStringLiteral("Ask");
    case AIAction::writeSQL: return QStringLiteral("Write SQL");
    case AIAction::explain: return QStringLiteral("Explain query");
    case AIAction::fix: return QStringLiteral("Fix error");
    case AIAction::optimize: return QStringLiteral("Optimize");
    case AIAction::describe: return QStringLiteral("Describe data");
    }
    return {};
}

std::optional<AIAction> aiActionFromString(QStringView title)
{
    // The match is exact and case-sensitive. An action added to the enum but not to kAllAIActions
    // would have a title that this loop never finds.
    for (AIAction action : kAllAIActions) {
        if (toString(action) == title)
            return action;
    }
    return std::nullopt;
}

const GenerationSchema &SQLSuggestion::generationSchema()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const GenerationSchema schema{
        QStringLiteral("SQLSuggestion"),
        {{QStringLiteral("sql"), QStringLiteral("One SQL statement for the target database. No markdown fences, no commentary.")},
         {QStringLiteral("explanation"), QStringLiteral("One or two short sentences saying what the statement does.")}}};
    return schema;
}

std::optional<SQLSuggestion> SQLSuggestion::fromGenerated(const QJsonObject &content)
{
    const QJsonValue sql = content.value(QStringLiteral("sql"));
    const QJsonValue explanation = content.value(QStringLiteral("explanation"));
    // A missing key reads as an undefined value, which is no string either, so one test covers
    // both absence and a wrong type. Empty strings are accepted.
    if (!sql.isString() || !explanation.isString())
        return std::nullopt;
    return SQLSuggestion{sql.toString(), explanation.toString()};
}

QString AIContext::instructions(SQLDialect dialect)
{
    const QString engine = engineName(dialect);
    QString text = QStringLiteral("You are Tovarin's assistant for a ") + engine
        + QStringLiteral(" database. Be brief and concrete.\n"
                         "Use only tables and columns that appear in the schema you are given; if something is missing, "
                         "say so.\n"
                         "Always qualify table names with the schema shown, including public. Quote identifiers when "
                         "needed. Never assume a table is on the search path.\n"
                         "Write SQL for ")
        + engine
        + QStringLiteral(" inside a ```sql code block. Never propose DROP, TRUNCATE, DELETE or UPDATE without a WHERE "
                         "clause unless the user explicitly asks for it.");
    // A MongoDB query tab runs shell commands, not SQL.
    if (dialect.kind() == SQLDialect::mongo)
        text += QStringLiteral("\nFor MongoDB, write MongoDB shell commands such as db.collection.find({...}) in that "
                               "code block instead of SQL.");
    return text;
}

// The schema opens every prompt; of the other arguments each action reads only its own and ignores
// the rest. Chat leaves out empty parts, while fix and describe put a placeholder where a missing
// error or result would stand.
QString AIContext::prompt(AIAction action, const QString &user, const QString &schema,
                          const std::optional<QString> &sql, const std::optional<QString> &error,
                          const std::optional<QString> &results, const std::optional<QString> &explain)
{
    QString text = QStringLiteral("Schema:\n") + (schema.isEmpty() ? QStringLiteral("(unknown)") : schema) + u'\n';
    switch (action) {
    case AIAction::chat:
        if (nonEmpty(sql))
            text += QStringLiteral("\nCurrent SQL:\n```sql\n") + *sql + QStringLiteral("\n```\n");
        if (nonEmpty(error))
            text += QStringLiteral("Last error: ") + *error + u'\n';
        if (nonEmpty(results))
            text += QStringLiteral("Current result (CSV, first rows):\n") + *results + u'\n';
        text += QStringLiteral("\nUser: ") + user;
        break;
    case AIAction::writeSQL:
        text += QStringLiteral("\nWrite one SQL statement for this request: ") + user;
        break;
    case AIAction::explain:
        // Without `sql`, the user's own text is taken as the statement to explain.
        text += QStringLiteral("\nExplain step by step, in plain language, what this SQL does:\n```sql\n")
            + (sql ? *sql : user) + QStringLiteral("\n```");
        break;
    case AIAction::fix:
        text += QStringLiteral("\nThis SQL failed:\n```sql\n") + sql.value_or(QString()) + QStringLiteral("\n```\nError: ")
            + error.value_or(QStringLiteral("(unknown)"))
            + QStringLiteral("\nExplain the cause in one or two sentences and give a corrected statement.");
        break;
    case AIAction::optimize:
        text += QStringLiteral("\nSQL:\n```sql\n") + sql.value_or(QString()) + QStringLiteral("\n```\n");
        // Only the plan is shortened here. Schema, SQL and results go in whole, so the caller has
        // to bound their length.
        if (explain)
            text += QStringLiteral("EXPLAIN ANALYZE output:\n") + graphemePrefix(*explain, kPlanCharacters) + u'\n';
        text += QStringLiteral("Suggest how to make this query faster: indexes to add, rewrites, or things to avoid. "
                               "Keep it short.");
        break;
    case AIAction::describe:
        text += QStringLiteral("\nHere are the first rows of the current result as CSV:\n")
            + results.value_or(QStringLiteral("(none)"))
            + QStringLiteral("\nDescribe what the data shows, notable patterns, and anything that looks wrong.");
        break;
    }
    return text;
}

std::optional<QString> AIContext::extractSQL(const QString &answer)
{
    const qsizetype open = answer.indexOf(kFence);
    if (open < 0)
        return std::nullopt;
    QString rest = answer.mid(open + kFence.size());
    // What follows the opening fence on its line is the language tag: in "```sql\nSELECT 1\n```"
    // this drops "sql" and leaves "SELECT 1\n```". Without a line feed there is nothing to drop.
    const qsizetype lineEnd = rest.indexOf(u'\n');
    if (lineEnd >= 0)
        rest = rest.mid(lineEnd + 1);
    const qsizetype close = rest.indexOf(kFence);
    // An answer that stops before its closing fence still yields the text it has so far.
    if (close < 0)
        return rest.trimmed();
    const QString body = rest.left(close).trimmed();
    if (body.isEmpty())
        return std::nullopt;
    return body;
}

QString AIContext::schemaSummary(const QList<QPair<TableRef, QList<ColumnInfo>>> &tables, const QString &mentioned,
                                 qsizetype budget)
{
    const QString request = mentioned.toLower();
    struct Entry {
        bool isMentioned;
        QList<uint> key; // code points, which the ordering compares
        const QPair<TableRef, QList<ColumnInfo>> *table;
    };
    QList<Entry> entries;
    entries.reserve(tables.size());
    for (const auto &table : tables)
        entries.append({request.contains(table.first.name.toLower()), qualifiedName(table.first).toLower().toUcs4(), &table});
    // Mentioned tables come first, then names in order regardless of case; names that differ only
    // in case keep the order of the input. Code points are compared because UTF-16 units would put
    // characters beyond U+FFFF before some below it.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.isMentioned != b.isMentioned)
            return a.isMentioned;
        return a.key < b.key;
    });

    QString text;
    qsizetype length = 0;
    qsizetype added = 0;
    for (const Entry &entry : entries) {
        const QString line = summaryLine(entry.table->first, entry.table->second);
        const qsizetype lineLength = graphemeCount(line);
        // The 1 is the line feed. With a budget of 30 and lines of 17 and 15 clusters, the first
        // brings length to 18 and the second would need 34, so the loop ends. It stops at the
        // first line that does not fit, even if a later one is shorter, so the tables left out are
        // the tail of the order.
        if (length + lineLength + 1 > budget)
            break;
        text += line + u'\n';
        length += lineLength + 1;
        ++added;
    }
    // This line comes on top of the budget. When not even the first table fits, it is the whole
    // summary.
    if (added < entries.size())
        text += QStringLiteral("… (") + QString::number(entries.size() - added) + QStringLiteral(" more tables)\n");
    return text;
}

} // namespace marlox
