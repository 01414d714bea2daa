#pragma once

#include "model/SQLDialect.h"
#include "model/SQLText.h"
#include "model/Schema.h"
#include "model/TextRange.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace marlox {

// The session's lists that completion offers, with their lower-cased forms worked out
// once: the editor asks on almost every key, the lists change only when the schema does.
class CompletionLists {
public:
    CompletionLists() = default;
    CompletionLists(QStringList completions, QHash<QString, QStringList> tableColumns, QList<TableRef> tables,
                    SQLDialect dialect);

    const QStringList &completions() const { return m_completions; }
    const QHash<QString, QStringList> &tableColumns() const { return m_tableColumns; }
    const QList<TableRef> &tables() const { return m_tables; }
    SQLDialect dialect() const { return m_dialect; }

private:
    friend class SQLCompletion;

    struct Word {
        QString text;
        QString lower;
    };
    struct TableEntry {
        QString schema;       // as stored; empty without a schema
        bool hasSchema = false;
        QString lowerName;
        QString lowerQualified; // schema "." name, lower-cased; empty without a schema
        QString quotedName;
        QString lowerQuotedName;
        QString entry;          // what the plain case offers
        QString lowerEntry;
    };

    QStringList m_completions;
    QHash<QString, QStringList> m_tableColumns;
    QList<TableRef> m_tables;
    SQLDialect m_dialect = SQLDialect::postgres;
    QList<Word> m_sessionWords; // the completions, then every keyword sorted
    QList<TableEntry> m_tableEntries;
};

// What the editor offers for the word at the caret: table and column names, the session's
// words and the keywords, and a qualifier's columns or tables after a dot.
class SQLCompletion {
public:
    static constexpr qsizetype kMaxEntries = 60;

    // Letters and digits of ASCII, "_" and every unit above 127.
    static bool isWordUnit(QChar unit);
    // The word units right before the caret.
    static qsizetype currentWordLength(QStringView text, qsizetype cursor);
    // The range the chosen entry replaces: the word before the caret, or the empty range
    // at the caret right after a dot; nothing when there is neither.
    static std::optional<TextRange> completionRange(QStringView text, qsizetype cursor);
    // Whether a user edit that took the text from `lastLength` to its length opens the
    // list by itself: exactly one unit added, no input-method composition, and a dot or
    // the second unit of a word before the caret.
    static bool triggers(QStringView text, qsizetype cursor, qsizetype lastLength, bool composing);

    // At most kMaxEntries entries for the partial word `range` of `text`, whose aliases
    // (SQLText::aliases of the whole text) are given: the editor keeps them up to date
    // edit by edit (ScriptAliases).
    static QStringList candidates(const CompletionLists &lists, const QString &text, TextRange range,
                                  const QHash<QString, QString> &aliases);
    // The same, reading the aliases of the whole text first.
    static QStringList candidates(const CompletionLists &lists, const QString &text, TextRange range);
};

} // namespace marlox
