/*
 * Decides when SQL completion should open, which part of the text it replaces and what it offers.
 * CompletionLists prepares lower-cased and quoted forms once, so that matching while the user
 * types only compares strings. triggers() judges the last keystroke, completionRange() finds the
 * range to replace, and candidates() matches the text in that range against the lists and ranks
 * the result. The functions keep no state between calls, and positions count UTF-16 units.
 */
#include "views/query/SQLCompletion.h"

#include "model/AIContext.h"

#include <QSet>

#include <algorithm>
#include <numeric>

namespace marlox {

namespace {

bool isAsciiWordUnit(char16_t u)
{
    // Setting bit 0x20 folds ASCII capitals onto small letters: 'A' (0x41) becomes 0x61. The
    // neighbours stay out, as '@' becomes 0x60, just below 'a', and '[' becomes 0x7B, just above
    // 'z'.
    return (u >= '0' && u <= '9') || ((u | 0x20) >= 'a' && (u | 0x20) <= 'z') || u == '_';
}

// The characters a reader sees: a letter and its combining accents, or an emoji of two
// UTF-16 units, are one each. Plain ASCII needs no boundary search.
qsizetype characterCount(const QString &text)
{
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar unit) { return unit.unicode() < 0x80; });
    return ascii ? text.size() : graphemeCount(text);
}

// Names as they map to columns: an alias first, then the name itself, each exactly and
// then lower-cased.
struct ColumnLookup {
    // Both maps are held by reference, so a lookup must not outlive the candidates() call that
    // makes it.
    const QHash<QString, QString> &aliases;
    const QHash<QString, QStringList> &tableColumns;

    // Follows a single alias step and returns a pointer into the map, or null for an unknown name.
    // With alias u for users, the name U fails exactly, matches as u and yields the columns of
    // users.
    const QStringList *columns(const QString &name) const
    {
        QString resolved = name;
        if (const auto found = aliases.constFind(name); found != aliases.constEnd())
            resolved = *found;
        else if (const auto lower = aliases.constFind(name.toLower()); lower != aliases.constEnd())
            resolved = *lower;
        if (const auto found = tableColumns.constFind(resolved); found != tableColumns.constEnd())
            return &*found;
        if (const auto lower = tableColumns.constFind(resolved.toLower()); lower != tableColumns.constEnd())
            return &*lower;
        return nullptr;
    }
};

} // namespace

CompletionLists::CompletionLists(QStringList completions, QHash<QString, QStringList> tableColumns,
                                 QList<TableRef> tables, SQLDialect dialect)
    : m_completions(std::move(completions)), m_tableColumns(std::move(tableColumns)), m_tables(std::move(tables)),
      m_dialect(dialect)
{
    // Sorting gives the keywords a fixed order, which the index tie-break in candidates() relies
    // on. They are appended after the session's own words.
    QStringList keywords = SQLText::keywords().values();
    std::sort(keywords.begin(), keywords.end());
    m_sessionWords.reserve(m_completions.size() + keywords.size());
    for (const QString &word : std::as_const(m_completions))
        m_sessionWords.append({word, word.toLower()});
    for (const QString &word : std::as_const(keywords))
        m_sessionWords.append({word, word.toLower()});

    m_tableEntries.reserve(m_tables.size());
    // Matching uses the unquoted lower-case forms and insertion the quoted ones. For table Orders
    // in schema Sales, lowerName is orders and lowerQualified is sales.orders, while entry joins
    // the two quoted names with a dot.
    for (const TableRef &table : std::as_const(m_tables)) {
        TableEntry entry;
        entry.hasSchema = table.schema.has_value();
        entry.schema = table.schema.value_or(QString());
        entry.lowerName = table.name.toLower();
        entry.quotedName = dialect.quoteIdentifier(table.name);
        entry.lowerQuotedName = entry.quotedName.toLower();
        if (entry.hasSchema) {
            entry.lowerQualified = (entry.schema + u'.' + table.name).toLower();
            entry.entry = dialect.quoteIdentifier(entry.schema) + u'.' + entry.quotedName;
        } else {
            entry.entry = entry.quotedName;
        }
        entry.lowerEntry = entry.entry.toLower();
        m_tableEntries.append(std::move(entry));
    }
}

// Every unit above 127 counts as part of a word, both halves of a surrogate pair included, so a
// scan does not stop inside a character.
bool SQLCompletion::isWordUnit(QChar unit)
{
    return isAsciiWordUnit(unit.unicode()) || unit.unicode() > 127;
}

// Counts only to the left of the cursor: with the cursor between "na" and "me" the result is 2.
qsizetype SQLCompletion::currentWordLength(QStringView text, qsizetype cursor)
{
    qsizetype start = std::clamp<qsizetype>(cursor, 0, text.size());
    const qsizetype end = start;
    while (start > 0 && isWordUnit(text[start - 1]))
        --start;
    return end - start;
}

// The upper bound is exclusive. For "u.na" with the cursor at 4 the range is 2 to 4; for "u." at 2
// it is empty at 2, ready for an insertion; after a space there is none.
std::optional<TextRange> SQLCompletion::completionRange(QStringView text, qsizetype cursor)
{
    cursor = std::clamp<qsizetype>(cursor, 0, text.size());
    const qsizetype word = currentWordLength(text, cursor);
    if (word > 0)
        return TextRange{cursor - word, cursor};
    if (cursor >= 1 && text[cursor - 1] == u'.')
        return TextRange{cursor, cursor};
    return std::nullopt;
}

// The text must have grown by exactly one unit, which rules out deletions and longer pastes. After
// "SELECT ", typing n gives a word of 1 and no list, then a gives 2 and opens it. A dot opens it
// at once. The typed unit must be ASCII, though accented letters before it count towards the
// length.
bool SQLCompletion::triggers(QStringView text, qsizetype cursor, qsizetype lastLength, bool composing)
{
    if (text.size() != lastLength + 1 || composing || cursor < 1 || cursor > text.size())
        return false;
    const char16_t unit = text[cursor - 1].unicode();
    if (unit == u'.')
        return true;
    return isAsciiWordUnit(unit) && currentWordLength(text, cursor) >= 2;
}

QStringList SQLCompletion::candidates(const CompletionLists &lists, const QString &text, TextRange range)
{
    return candidates(lists, text, range, SQLText::aliases(text, lists.m_dialect.textFlavour()));
}

QStringList SQLCompletion::candidates(const CompletionLists &lists, const QString &text, TextRange range,
                                      const QHash<QString, QString> &aliases)
{
    // sliced() requires positions inside the text, so both ends are clamped, the upper one never
    // below the lower.
    range.lowerBound = std::clamp<qsizetype>(range.lowerBound, 0, text.size());
    range.upperBound = std::clamp<qsizetype>(range.upperBound, range.lowerBound, text.size());
    const QString word = text.sliced(range.lowerBound, range.length()).toLower();
    const ColumnLookup lookup{aliases, lists.m_tableColumns};

    QStringList referenced;
    QSet<QString> seenTables;
    // Two aliases may stand for the same table, whose columns should be collected only once.
    for (const QString &table : std::as_const(aliases)) {
        if (seenTables.contains(table))
            continue;
        seenTables.insert(table);
        if (const QStringList *columns = lookup.columns(table))
            referenced += *columns;
    }
    const QSet<QString> referencedSet(referenced.cbegin(), referenced.cend());

    struct Entry {
        QString text;
        QString lower;
    };
    QList<Entry> tableEntries;
    QList<Entry> matches;
    // A candidate must be longer than the typed word: for "id", "id" itself is dropped and
    // "identity" kept. An empty word, as after a dot, matches everything. Tables bypass this test,
    // so a fully typed table name is still offered.
    const auto offer = [&word, &matches](const QString &candidate, const QString &lower) {
        if (lower.size() > word.size() && lower.startsWith(word))
            matches.append({candidate, lower});
    };

    const bool qualified = range.lowerBound >= 1 && text[range.lowerBound - 1] == u'.';
    if (qualified) {
        const qsizetype dot = range.lowerBound - 1;
        qsizetype start = dot;
        // Walks back over names, dots and quotes to the start of the qualifier. In SELECT "u".na
        // the scan stops at the space, and removing the quotes leaves u.
        while (start > 0) {
            const QChar unit = text[start - 1];
            if (!isWordUnit(unit) && unit != u'.' && unit != u'"' && unit != u'`')
                break;
            --start;
        }
        QString qualifier = text.sliced(start, dot - start);
        qualifier.remove(u'"');
        qualifier.remove(u'`');
        if (const QStringList *columns = lookup.columns(qualifier)) {
            for (const QString &column : *columns)
                offer(column, column.toLower());
        } else {
            // The qualifier has no known columns, so it is tried as a schema, in its exact case.
            // It already stands in the text, so only the table's own name is offered.
            for (const auto &table : lists.m_tableEntries) {
                if (table.hasSchema && table.schema == qualifier && table.lowerName.startsWith(word))
                    tableEntries.append({table.quotedName, table.lowerQuotedName});
            }
        }
    } else {
        if (word.isEmpty())
            return {};
        for (const QString &column : std::as_const(referenced))
            offer(column, column.toLower());
        for (const auto &sessionWord : lists.m_sessionWords)
            offer(sessionWord.text, sessionWord.lower);
        for (const auto &table : lists.m_tableEntries) {
            // The qualified form lets the schema's name find its tables: "sal" matches
            // sales.orders.
            if (table.lowerName.startsWith(word) || (table.hasSchema && table.lowerQualified.startsWith(word)))
                tableEntries.append({table.entry, table.lowerEntry});
        }
    }

    QList<Entry> combined;
    QSet<QString> seen;
    // Duplicates are dropped by exact text and the first one wins, so a table entry goes before an
    // equal column or word.
    for (const QList<Entry> *part : {&tableEntries, &matches}) {
        for (const Entry &entry : *part) {
            if (!seen.contains(entry.text)) {
                seen.insert(entry.text);
                combined.append(entry);
            }
        }
    }

    // Columns of referenced tables that lead the list keep their order. The run ends at the first
    // other entry, so a matching table in front usually leaves it empty and the columns are ranked
    // with the rest.
    qsizetype head = 0;
    while (head < combined.size() && head < kMaxEntries && referencedSet.contains(combined[head].text))
        ++head;
    QStringList result;
    for (qsizetype i = 0; i < head; ++i)
        result.append(combined[i].text);

    // The rest by the characters a reader counts, then lower-cased text, equal ones in
    // their order; only the entries that make the cut are put in order.
    QList<qsizetype> rest(combined.size() - head);
    std::iota(rest.begin(), rest.end(), head);
    // Indexed by position in combined, like the values in rest; the slots below head stay unused.
    QList<qsizetype> characters(combined.size());
    for (const qsizetype i : std::as_const(rest))
        characters[i] = characterCount(combined[i].text);
    const auto before = [&combined, &characters](qsizetype a, qsizetype b) {
        const Entry &x = combined[a];
        const Entry &y = combined[b];
        if (characters[a] != characters[b])
            return characters[a] < characters[b];
        if (const int order = x.lower.compare(y.lower); order != 0)
            return order < 0;
        // partial_sort is not stable, so the original position settles ties and keeps the order
        // repeatable.
        return a < b;
    };
    // head stops at kMaxEntries, so this cannot be negative.
    const qsizetype wanted = std::min<qsizetype>(rest.size(), kMaxEntries - head);
    std::partial_sort(rest.begin(), rest.begin() + wanted, rest.end(), before);
    for (qsizetype i = 0; i < wanted; ++i)
        result.append(combined[rest[i]].text);
    return result;
}

} // namespace marlox
