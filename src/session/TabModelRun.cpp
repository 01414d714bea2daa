/*
 * Runs and explains the text of an SQL pad and turns the outcome into what the tab shows. The
 * entry points pick a selection, the statement at the cursor or the whole script, record where it
 * starts in the editor and hand the text to run. There it may stop to ask for parameter values or
 * for confirmation of destructive statements; otherwise the script is split, executed and its
 * results and summary stored. Failures of run and explainCurrent meet in showRunFailure. The
 * recorded start lets an error position be mapped back into the editor.
 */
#include "session/TabModel.h"

#include "model/SelectionStats.h"
#include "session/ExplainSummary.h"
#include "session/Session.h"

#include <QPointer>
#include <QRegularExpression>

namespace marlox {

namespace {

constexpr qsizetype kPreviewLength = 100;

// The one result shown for a run that could not run at all.
QueryResult failedResult(const QString &statement, const DatabaseError &error)
{
    QueryResult result;
    result.statement = statement;
    result.error = error;
    return result;
}

QString runSummary(const QList<QueryResult> &results)
{
    for (const QueryResult &result : results) {
        // The first error decides the whole summary, so the results of statements that succeeded
        // before it are not listed.
        if (!result.error)
            continue;
        return result.error->cancelled ? QStringLiteral("Cancelled") : QStringLiteral("Error: ") + result.error->message;
    }
    QStringList parts;
    for (const QueryResult &result : results)
        parts.append(result.summary());
    // The total is appended only when the script was timed as a whole, in which case no single
    // result can carry it.
    if (const std::optional<double> total = QueryResult::scriptTotal(results))
        parts.append(QueryResult::format(*total) + QStringLiteral(" in all"));
    return parts.join(QStringLiteral(" · "));
}

QString preview(const QString &sql)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    // Whitespace is folded before the length is measured, so line breaks and indentation do not
    // use up the 100 characters. A line of 150 characters becomes its first 100 plus the ellipsis.
    QString line = QString(sql).replace(whitespace, QStringLiteral(" ")).trimmed();
    if (line.size() > kPreviewLength)
        line = line.left(kPreviewLength) + QStringLiteral("…");
    return line;
}

bool isSQLEngine(DatabaseKind kind)
{
    return kind != DatabaseKind::mongo;
}

} // namespace

size_t qHash(const PadStatement &statement, size_t seed)
{
    return qHashMulti(seed, statement.index, statement.range.lowerBound, statement.range.upperBound, statement.preview);
}

SQLDialect TabModel::dialect() const
{
    return m_session->dialect();
}

SQLText::Flavour TabModel::flavour() const
{
    return dialect().textFlavour();
}

bool TabModel::canFormatSQL() const
{
    return m_state.kind.kind != TabKind::table && isSQLEngine(m_session->config().kind);
}

void TabModel::formatSQL()
{
    if (!canFormatSQL())
        return;
    const QString formatted = SQLText::format(m_state.sql, flavour());
    // Text that is already formatted is left alone, so no state change is raised for it.
    if (formatted == m_state.sql)
        return;
    TabState state = m_state;
    state.sql = formatted;
    setState(state);
}

QCoro::Task<void> TabModel::runCurrentStatement()
{
    const std::optional<TextRange> selection = m_selectedRangeUTF16;
    // A non-empty selection wins over the cursor, and its start is recorded as the offset for
    // error positions. An empty selection is treated as a bare cursor.
    if (selection && !selection->isEmpty()) {
        setLastRunOffset(selection->lowerBound);
        co_await run(m_state.sql.mid(selection->lowerBound, selection->length()));
        co_return;
    }
    const std::optional<SQLText::Statement> statement = SQLText::statement(m_cursorUTF16, m_state.sql, flavour());
    if (!statement)
        co_return;
    setLastRunOffset(statement->range.lowerBound);
    co_await run(statement->sql(m_state.sql));
}

QCoro::Task<void> TabModel::runSelectionOrScript()
{
    const std::optional<TextRange> selection = m_selectedRangeUTF16;
    if (selection && !selection->isEmpty()) {
        setLastRunOffset(selection->lowerBound);
        co_await run(m_state.sql.mid(selection->lowerBound, selection->length()));
        co_return;
    }
    co_await runScript();
}

QCoro::Task<void> TabModel::runScript()
{
    // The whole script starts at the top of the editor, so error positions need no shift.
    setLastRunOffset(0);
    co_await run(m_state.sql);
}

void TabModel::setRunSummary(const QString &summary, bool shownInResults)
{
    setLastRunSummary(summary);
    // The note repeats the summary only where the results do not already show it; otherwise it is
    // cleared so that no note from an earlier run stays behind.
    setRunNote(shownInResults ? std::nullopt : std::optional(summary));
}

QString TabModel::substituted(const QString &sql) const
{
    const SQLDialect sqlDialect = dialect();
    const auto value = [this, sqlDialect](const QString &name) {
        const QString entered = m_parameterValues.value(name);
        // A parameter marked raw goes into the SQL exactly as typed, which allows names and
        // expressions; the others become quoted literals of the dialect. A name without an entered
        // value reads as an empty string.
        return m_rawParameters.contains(name) ? entered : sqlDialect.quoteLiteral(entered);
    };
    return SQLText::substitute(sql, value, flavour());
}

QCoro::Task<void> TabModel::run(QString sql, bool force, bool substituted)
{
    // A second run is ignored while one is in progress, since both would write to the same results
    // and summary.
    if (m_isRunning)
        co_return;
    QString text = sql.trimmed();
    if (text.isEmpty())
        co_return;

    // The flag tells that values are already in the text. Without it, a value that happens to look
    // like a parameter would bring up the prompt again.
    if (!substituted && isSQLEngine(m_session->config().kind)) {
        const QStringList names = SQLText::parameters(text, flavour());
        if (!names.isEmpty()) {
            const bool allKnown = std::all_of(names.cbegin(), names.cend(),
                                              [this](const QString &name) { return m_parameterValues.contains(name); });
            // Even a forced run prompts when a name has no stored value. An unforced run prompts
            // whenever there are parameters, so the user can check the values used last time.
            if (!force || !allKnown) {
                setParameterPrompt(ParameterPrompt{text, names});
                co_return;
            }
            text = this->substituted(text);
        }
    }

    // Split once here; the session and the driver take these statements as they are.
    SQLScript script = SQLScript::split(text, flavour());
    const SessionHost *app = m_session->app();
    // Without a host to ask for the setting, the warning stays on.
    const bool warn = !app || app->warnDestructive();
    if (!force && warn) {
        QStringList unsafe;
        for (const SQLText::Statement &statement : script.statements) {
            if (SQLText::isUnsafe(statement.sql(script.text), flavour()))
                unsafe.append(statement.sql(script.text));
        }
        if (!unsafe.isEmpty()) {
            // The text is stored after substitution, so the confirmation refers to the statements
            // with their real values. Nothing has been run or reset up to here.
            setUnsafeConfirmation(UnsafeConfirmation{text, unsafe});
            co_return;
        }
    }

    // From here on, each path that finds the model still alive must reach the reset at the end, or
    // later runs would be refused.
    setIsRunning(true);
    setRunNote(std::nullopt);
    setExplainPlan(std::nullopt);
    setShowExplain(false);

    const QPointer<TabModel> self(this);
    try {
        const QList<QueryResult> results = co_await m_session->run(std::move(script), std::nullopt, this, true);
        if (!self)
            co_return;
        showResults(results);
        // The last result is selected, as in a script it belongs to the statement that ran last;
        // with no results the index is 0.
        setSelectedResultIndex(results.isEmpty() ? 0 : results.size() - 1);
        // Statements timed only as a whole have their time in the summary alone.
        setRunSummary(runSummary(results), !QueryResult::scriptTotal(results));
    } catch (const std::exception &) {
        if (!self)
            co_return;
        showRunFailure(std::current_exception(), text);
    }
    setIsRunning(false);
}

void TabModel::showResults(const QList<QueryResult> &results)
{
    // Rows picked in the results before are no rows of these.
    setSelection({});
    setResults(results);
}

void TabModel::showRunFailure(std::exception_ptr failure, const QString &statement)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseError &error) {
        // A database error becomes a result of its own, so it replaces the earlier results and
        // carries its position to editorErrorPosition. Other exceptions leave the results
        // untouched and appear only as a note.
        showResults({failedResult(statement, error)});
        setRunSummary(error.message, true);
    } catch (const std::exception &error) {
        setRunSummary(QString::fromUtf8(error.what()), false);
    }
}

QCoro::Task<void> TabModel::runWithParameters()
{
    if (!m_parameterPrompt)
        co_return;
    const QString sql = m_parameterPrompt->sql;
    // The SQL is copied out above because clearing the prompt ends the life of the object that
    // holds it.
    setParameterPrompt(std::nullopt);
    // Not forced, so the destructive check still applies to the text with the values filled in.
    co_await run(substituted(sql), false, true);
}

QCoro::Task<void> TabModel::explainCurrent(bool analyze)
{
    QString text;
    const std::optional<TextRange> selection = m_selectedRangeUTF16;
    if (selection && !selection->isEmpty()) {
        text = m_state.sql.mid(selection->lowerBound, selection->length());
    } else {
        const std::optional<SQLText::Statement> statement = SQLText::statement(m_cursorUTF16, m_state.sql, flavour());
        if (!statement)
            co_return;
        text = statement->sql(m_state.sql);
    }

    setIsRunning(true);
    setRunNote(std::nullopt);
    const QPointer<TabModel> self(this);
    // Holding the connection here keeps it alive through the await, so its server information can
    // still be read for the summary.
    const std::shared_ptr<DatabaseConnection> connection = m_session->connection();
    try {
        // The driver takes exactly one statement and undoes whatever an analysed
        // statement changes.
        const std::optional<ExplainPlan> plan = co_await m_session->explain(text, analyze, this);
        if (!self)
            co_return;
        setExplainPlan(plan);
        setShowExplain(true);
        setRunSummary(explainSummary(m_session->config().kind, connection ? connection->serverInfo() : QString(),
                                     analyze, plan ? plan->executionMs : std::nullopt),
                      plan.has_value());
    } catch (const std::exception &) {
        if (!self)
            co_return;
        showRunFailure(std::current_exception(), text);
    }
    setIsRunning(false);
}

std::optional<qint64> TabModel::editorErrorPosition() const
{
    if (m_selectedResultIndex < 0 || m_selectedResultIndex >= m_results.size())
        return std::nullopt;
    const QueryResult &shown = m_results.at(m_selectedResultIndex);
    if (!shown.error || !shown.error->position)
        return std::nullopt;
    // The error position counts within the text that was run: a run recorded at offset 40 with an
    // error at 7 points to 47 in the editor.
    return m_lastRunOffset + *shown.error->position;
}

QList<PadStatement> TabModel::padStatements() const
{
    QList<PadStatement> list;
    const SQLStatementList statements = SQLText::statements(m_state.sql, flavour());
    for (qsizetype i = 0; i < statements.size(); ++i)
        list.append(PadStatement{i + 1, statements.at(i).range, preview(statements.at(i).sql(m_state.sql))});
    return list;
}

std::optional<QString> TabModel::selectionSummary(const std::optional<QueryResult> &result) const
{
    // A summary needs at least two selected rows and a selected column that exists in this result.
    if (!result || !m_selectedColumn || m_selection.size() < 2 || *m_selectedColumn < 0
        || *m_selectedColumn >= result->columns.size())
        return std::nullopt;
    const ColumnMeta &column = result->columns.at(*m_selectedColumn);

    QList<std::optional<QString>> values;
    for (const ResultRow &row : result->rows) {
        if (!m_selection.contains(row.id))
            continue;
        // Rows with a negative id have no staged value looked up and go straight to the values
        // they carry.
        if (row.id >= 0) {
            if (const std::optional<RowKey> key = rowKey(row)) {
                // A staged value replaces the stored one, so the summary agrees with what the user
                // has edited but not yet applied.
                if (const std::optional<Cell> staged = m_pending.value(*key, column.name)) {
                    values.append(*staged);
                    continue;
                }
            }
        }
        values.append(row.values.value(column.index));
    }
    return SelectionStats::compute(values).summary();
}

} // namespace marlox
