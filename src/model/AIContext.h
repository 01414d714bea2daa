#pragma once

#include "model/GenerationSchema.h"
#include "model/SQLDialect.h"
#include "model/Schema.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace marlox {

// The kinds of request the assistant takes; the title is shown on buttons and starts
// the user's line in the conversation.
enum class AIAction { chat, writeSQL, explain, fix, optimize, describe };

inline constexpr AIAction kAllAIActions[] = {AIAction::chat,     AIAction::writeSQL, AIAction::explain,
                                             AIAction::fix,      AIAction::optimize, AIAction::describe};

QString toString(AIAction action);
// Exactly one of the six titles; anything else gives nothing.
std::optional<AIAction> aiActionFromString(QStringView title);

// The structured answer of a Write SQL request.
struct SQLSuggestion {
    QString sql;
    QString explanation;

    // The two string fields the model must fill, in this order.
    static const GenerationSchema &generationSchema();
    // Nothing unless both fields are present as strings.
    static std::optional<SQLSuggestion> fromGenerated(const QJsonObject &content);

    friend bool operator==(const SQLSuggestion &, const SQLSuggestion &) = default;
};

// The texts the assistant sends to the model: instructions, prompts, the schema
// summary, and the SQL read back out of an answer. Pure functions. Lengths count
// characters as a reader perceives them (grapheme clusters).
class AIContext {
public:
    AIContext() = delete;

    static QString instructions(SQLDialect dialect);
    static QString prompt(AIAction action, const QString &user, const QString &schema,
                          const std::optional<QString> &sql, const std::optional<QString> &error,
                          const std::optional<QString> &results, const std::optional<QString> &explain);
    // The body of the first fenced block, trimmed; nothing without a fence or when the
    // body is blank.
    static std::optional<QString> extractSQL(const QString &answer);
    // One line per table, mentioned tables first, as many as fit `budget`, then a line
    // counting the tables left out.
    static QString schemaSummary(const QList<QPair<TableRef, QList<ColumnInfo>>> &tables, const QString &mentioned,
                                 qsizetype budget);

    static constexpr qsizetype kPlanCharacters = 1500;
};

// Grapheme-cluster counting, shared with the callers that budget prompt text.
qsizetype graphemeCount(const QString &text);
QString graphemePrefix(const QString &text, qsizetype count);

} // namespace marlox
