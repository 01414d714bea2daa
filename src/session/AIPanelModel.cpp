/*
 * Links a session's tabs to its assistant through static functions that keep no state of their
 * own: the assistant, the tabs and the column cache are reached through the session. `send`
 * gathers SQL, schema, result rows, plan and error and passes them on as one request; `insert`
 * takes SQL back into a tab. Query and pad tabs are read through their text and list of results,
 * other tabs through their single page. Only fetching a plan and the request itself suspend, and
 * the session may be gone after either.
 */
#include "session/AIPanelModel.h"

#include "model/CSV.h"
#include "model/ExplainPlan.h"
#include "model/SQLText.h"
#include "session/AIAssistant.h"
#include "session/Session.h"
#include "session/TabModel.h"

#include <QPointer>

namespace marlox {

namespace {

// Accepts null, which `planText` and `insert` rely on when no tab is active.
bool isEditorTab(const TabModel *tab)
{
    return tab && (tab->state().kind.kind == TabKind::query || tab->state().kind.kind == TabKind::pad);
}

// A line break counts as content: "\n" gives true, " \t" gives false.
bool holdsMoreThanHorizontalSpace(const QString &text)
{
    for (QChar c : text) {
        if (c != u' ' && c != u'\t')
            return true;
    }
    return false;
}

SQLText::Flavour flavourOf(const Session &session) { return session.dialect().textFlavour(); }

} // namespace

AIAssistant &AIPanelModel::assistant(Session &session)
{
    // The cast gives null for empty storage too, so one test covers the first use.
    if (auto *existing = qobject_cast<AIAssistant *>(session.assistantStorage()))
        return *existing;
    auto *created = new AIAssistant();
    session.setAssistantStorage(created);
    return *created;
}

void AIPanelModel::matchDialect(Session &session)
{
    AIAssistant &engine = assistant(session);
    const SQLDialect wanted = SQLDialect::forKind(session.config().kind);
    // Reset only on a difference, as it empties the conversation.
    if (engine.dialect() != wanted)
        engine.reset(wanted);
}

// In an editor tab a non-empty selection wins, then the statement at the cursor, then the whole
// text.
std::optional<QString> AIPanelModel::currentSQL(const Session &session)
{
    const TabModel *tab = session.activeTab();
    if (!tab)
        return std::nullopt;
    if (!isEditorTab(tab))
        return tab->pageSQL();
    const QString &text = tab->state().sql;
    const std::optional<TextRange> selection = tab->selectedRangeUTF16();
    // Offsets count UTF-16 units, as QString does: in "SELECT 1; SELECT 2" a selection from 10 of
    // length 8 gives "SELECT 2".
    if (selection && !selection->isEmpty())
        return text.mid(selection->lowerBound, selection->length());
    if (const auto statement = SQLText::statement(tab->cursorUTF16(), text, flavourOf(session)))
        return statement->sql(text);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> AIPanelModel::currentError(const Session &session)
{
    const TabModel *tab = session.activeTab();
    if (!tab)
        return std::nullopt;
    if (!isEditorTab(tab))
        return tab->error() ? std::optional<QString>(tab->error()->message) : std::nullopt;
    // The first failing result counts, whichever one is selected; "syntax error" with the detail
    // "at end" reads "syntax error — at end".
    for (const QueryResult &result : tab->results()) {
        if (!result.error)
            continue;
        QString text = result.error->message;
        if (result.error->detail)
            text += QStringLiteral(" — ") + *result.error->detail;
        return text;
    }
    return std::nullopt;
}

std::optional<QueryResult> AIPanelModel::currentResult(const Session &session)
{
    const TabModel *tab = session.activeTab();
    if (!tab)
        return std::nullopt;
    if (!isEditorTab(tab))
        return tab->result();
    const qint64 index = tab->selectedResultIndex();
    // The range is tested before the list is indexed, as the tab may have no results at all.
    if (index < 0 || index >= tab->results().size() || !tab->results()[index].isRowSet())
        return std::nullopt;
    return tab->results()[index];
}

bool AIPanelModel::applies(const Session &session, AIAction action, const QString &input)
{
    switch (action) {
    case AIAction::chat: return true;
    case AIAction::writeSQL: return holdsMoreThanHorizontalSpace(input);
    case AIAction::explain:
    case AIAction::optimize: return currentSQL(session).has_value();
    case AIAction::fix: return currentError(session).has_value();
    case AIAction::describe: return currentResult(session).has_value();
    }
    return false;
}

bool AIPanelModel::ready(Session &session)
{
    const AIAssistant &engine = assistant(session);
    // Goes by the availability last read; the assistant's `send` probes again, so a true here can
    // still end in a dropped request.
    return engine.availability().isAvailable() && !engine.isResponding();
}

QString AIPanelModel::resultRowsCSV(const QueryResult &result, qsizetype rows)
{
    QList<CellRow> table;
    const qsizetype count = std::min(rows, result.rows.size());
    for (qsizetype i = 0; i < count; ++i) {
        const ResultRow row = result.rows.at(i);
        CellRow cells;
        // Cells are found by the column's own index, not its place in the loop; index 3 in a row
        // of 3 values gives an empty cell.
        for (const ColumnMeta &column : result.columns)
            cells.append(column.index < row.values.size() ? row.values[column.index] : std::nullopt);
        table.append(cells);
    }
    QStringList header;
    for (const ColumnMeta &column : result.columns)
        header << column.name;
    return CSV::serialize(table, header, u',');
}

QCoro::Task<std::optional<QString>> AIPanelModel::planText(Session &session, QString sql)
{
    const QPointer<Session> guard(&session);
    // The local pointer keeps the connection alive through the wait, even if the session drops it.
    if (const std::shared_ptr<DatabaseConnection> connection = session.connection()) {
        const bool analyze = !SQLText::mayChangeData(sql, flavourOf(session));
        try {
            const ExplainPlan plan = co_await connection->explain(sql, analyze);
            co_return plan.text;
        } catch (...) {
            // Falls back to the tab's last plan below.
        }
        // A failed explain may come back after the session is gone, and the fallback reads the
        // session's active tab. That tab is looked up only now, as a pointer taken before the wait
        // could dangle.
        if (!guard)
            co_return std::nullopt;
    }
    const TabModel *tab = session.activeTab();
    if (isEditorTab(tab) && tab->explainPlan())
        co_return tab->explainPlan()->text;
    co_return std::nullopt;
}

QCoro::Task<bool> AIPanelModel::send(Session &session, AIAction action, QString question)
{
    const QPointer<Session> guard(&session);
    const std::optional<QString> sql = currentSQL(session);

    QList<QPair<TableRef, QList<ColumnInfo>>> tables;
    const ColumnsCache &cache = session.columnsCache();
    for (const TableInfo &table : session.allTables())
        tables.append({table.ref, cache.value(table.ref)});
    const QString summary =
        AIContext::schemaSummary(tables, question + u' ' + sql.value_or(QString()), kSchemaBudget);

    AIAssistant &engine = assistant(session);
    std::optional<QString> results;
    // Result rows are added only with includeResults on, or for Describe, which is about them.
    if (engine.includeResults() || action == AIAction::describe) {
        if (const std::optional<QueryResult> result = currentResult(session))
            results = resultRowsCSV(*result);
    }

    std::optional<QString> plan;
    if (action == AIAction::optimize && sql) {
        plan = co_await planText(session, *sql);
        if (!guard)
            co_return false;
    }
    const std::optional<QString> error = currentError(session);
    QCoro::Task<bool> request = assistant(session).send(question, action, summary, sql, error, results, plan);
    // Nothing of the session is read once this wait is over, so no further guard is needed.
    co_return co_await std::move(request);
}

TabModel *AIPanelModel::insert(Session &session, const QString &sql, bool run)
{
    TabModel *tab = session.activeTab();
    if (!isEditorTab(tab))
        tab = session.newQueryTab();
    TabState state = tab->state();
    // Text of blanks alone is replaced; a tab holding "SELECT 1" keeps it, followed by an empty
    // line and the new SQL.
    if (!state.sql.trimmed().isEmpty())
        state.sql += QStringLiteral("\n\n") + sql;
    else
        state.sql = sql;
    tab->setState(state);
    session.setSelectedTabID(tab->id());
    // Passing `sql` and not the tab's text keeps statements already there from running again.
    if (run)
        [[maybe_unused]] auto running = tab->run(sql, false, false);
    return tab;
}

} // namespace marlox
