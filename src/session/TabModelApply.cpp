#include "concurrency/TextWork.h"
#include "drivers/StrictSQLMode.h"
#include "model/CountedNoun.h"
#include "model/StatementLimit.h"
#include "session/RowChangeSteps.h"
#include "session/Session.h"
#include "session/TabModel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>

namespace marlox {

namespace {

using namespace RowChangeSteps;

// Inside a transaction the user controls, the apply is undone to here on failure and
// never commits the user's work.
const QString kSavepoint = QStringLiteral("marlox_apply");

DatabaseError notOneRowError(bool rolledBack)
{
    return DatabaseError(rolledBack ? QStringLiteral("Expected to change exactly one row. ") + changesRolledBack()
                                    : QStringLiteral("Expected each change to change exactly one row."));
}

// A server with a packet limit (MySQL) drops the connection on a longer statement: such
// changes are refused before anything is sent, naming the value that makes them long.
std::optional<DatabaseError> tooLongToSend(const QStringList &statements, const PendingChanges &pending,
                                           const RowIdentifier &identifier, SQLDialect dialect,
                                           std::optional<qint64> limit)
{
    if (!limit)
        return std::nullopt;
    qint64 script = 0;
    for (const QString &statement : statements) {
        const qint64 bytes = utf8Length(statement);
        if (bytes > *limit) {
            if (const std::optional<PendingChanges::StagedCell> cell = pending.longestValue(identifier, dialect))
                return valueTooLong(cell->row, cell->column, bytes, *limit);
            return statementTooLong(bytes, *limit);
        }
        script += bytes + 2; // the statements go as one script, joined by ";\n"
    }
    if (script - 2 > *limit)
        return statementTooLong(script - 2, *limit);
    return std::nullopt;
}

// The apply's script, split as the session runs it, or why it is not sent.
struct BuiltScript {
    SQLScript script;
    std::optional<DatabaseError> refusal;
};

// A command of a staged row that holds a document's _id found that document: a deletion
// deleted it, an update matched it (whether or not it changed a value). The update of a
// document the same apply deleted first finds nothing, as it should.
bool foundItsDocument(const StagedRow &row, const QueryResult &result, const PendingChanges &applied)
{
    if (!row.key)
        return true;
    return result.matchedRows == 1 || (result.matchedRows == 0 && row.isUpdateOfDeletedRow(applied));
}

// The statements that the apply's own rollback undid, each marked with the reason the
// apply gives the user: the history then tells the same story as the sheet.
void markUndone(QList<QueryResult> &results, const DatabaseError &failure)
{
    for (QueryResult &result : results) {
        if (result.error)
            continue;
        result.reversal = Reversal::applyFailed;
        result.reversalReason = failure.message;
    }
}

void throwFirstError(const QList<QueryResult> &results)
{
    for (const QueryResult &result : results) {
        if (result.error)
            throw *result.error;
    }
}

} // namespace

QCoro::Task<std::optional<DatabaseError>> TabModel::apply(bool recordUndo)
{
    if (!m_session)
        co_return DatabaseError(QStringLiteral("Not connected"));
    if (m_session->changingRows())
        co_return DatabaseError(QStringLiteral("A row change is already in progress."));
    if (m_session->applyingTab())
        co_return DatabaseError(QStringLiteral("Changes are already being applied."));
    if (m_session->config().kind != DatabaseKind::mongo) {
        if (const std::optional<QString> column = m_pending.columnHoldingNul())
            co_return DatabaseError(QStringLiteral("The value for column \"") + *column
                                    + QStringLiteral("\" holds a NUL character, which cannot be saved as text. "
                                                     "Remove it and apply again."));
    }
    if (m_state.kind.kind == TabKind::table) {
        if (const std::optional<PendingChanges::RefusedValue> refused =
                m_pending.refusedValue(m_rowIdentifier, m_session->dialect(), editLiterals()))
            co_return DatabaseError(refused->cell.row + QStringLiteral(", column \"") + refused->cell.column
                                    + QStringLiteral("\": ") + refused->refusal + QStringLiteral(" Correct it and apply again."));
    }
    if (std::optional<DatabaseError> refusal = applyUnknownInsertRefusal())
        co_return refusal;
    if (recordUndo && supportsSavedUndo() && !m_pending.isEmpty())
        co_return co_await m_session->applyReversibleRows(this);

    const std::optional<ApplyStatements> source = applyStatements();
    if (!source || source->pending.isEmpty())
        co_return std::nullopt;

    // The apply holds the connection from its first statement to its last: no other
    // tab's statement may land inside its transaction, and nothing new is staged that
    // the closing discard would drop.
    const QPointer<Session> session(m_session);
    const QUuid id = m_id;
    const auto release = [session, id] {
        if (session && session->applyingTab() == id)
            session->setApplyingTab(std::nullopt);
    };
    m_session->setApplyingTab(id);
    auto released = qScopeGuard(release);

    const QPointer<TabModel> self(this);
    const std::shared_ptr<DatabaseConnection> connection = m_session->connection();
    const std::optional<qint64> limit = connection ? connection->statementByteLimit() : std::nullopt;
    const SQLText::Flavour textFlavour = flavour();
    const auto buildScript = [source, limit, textFlavour] {
        BuiltScript built;
        const QStringList statements = source->build();
        built.refusal = tooLongToSend(statements, source->pending, source->identifier, source->dialect, limit);
        QString text = statements.join(QStringLiteral(";\n"));
        built.script = source->mongo ? SQLScript::unsplit(std::move(text)) : SQLScript::split(std::move(text), textFlavour);
        return built;
    };
    // The script of a staged value of megabytes is built, measured and split beside the
    // window; an ordinary one at once, so that its first statement leaves before anything
    // else can happen to the tab.
    BuiltScript built;
    if (source->buildsInPlace()) {
        built = buildScript();
    } else {
        auto building = offGuiThread(buildScript);
        built = co_await std::move(building);
        if (!self || !session)
            co_return DatabaseError(QStringLiteral("The tab closed before the changes were applied."));
    }
    if (built.refusal)
        co_return built.refusal;
    if (built.script.text.isEmpty())
        co_return std::nullopt;

    const PendingChanges staged = m_pending;
    std::optional<DatabaseError> outcome;
    if (m_session->config().kind == DatabaseKind::mongo) {
        outcome = co_await applyCommands(built.script);
    } else {
        // MySQL would store a value it cannot take adjusted instead of refusing it. The tab
        // may close while the mode is set; nothing has been sent for it then.
        StrictSQLMode strict;
        try {
            strict = co_await StrictSQLMode::enter(m_session->connection());
        } catch (const DatabaseError &error) {
            outcome = error;
        }
        if (!outcome && !self)
            outcome = DatabaseError(QStringLiteral("The tab closed before the changes were applied."));
        if (!outcome)
            outcome = co_await applyInTransaction(built.script);
        co_await strict.leave();
    }
    // The table tabs reload with the connection free again: held, it would turn their
    // page queries away.
    released.dismiss();
    release();
    // A failed apply that still wrote some of the changes (a table without transactions,
    // MongoDB) unstaged those: the page shows what the table holds now, with the rest
    // still staged over it.
    const bool partlyWritten = outcome && self && m_pending != staged;
    if ((!outcome || partlyWritten) && session)
        co_await session->refreshTablePages();
    if (partlyWritten && self)
        co_await loadPage(true);
    co_return outcome;
}

QCoro::Task<std::optional<DatabaseError>> TabModel::applyInTransaction(SQLScript script)
{
    // The tab may close while the apply waits: after each await only `self` and
    // `session` are trusted, and a tab that is gone ends the unit with a rollback.
    const QPointer<TabModel> self(this);
    const QPointer<Session> session(m_session);
    const auto stillHere = [&] {
        if (!self || !session)
            throw TaskCancelled();
    };
    const PendingChanges applied = m_pending;
    const bool usersTransaction = !session->autoCommit() || session->inTransaction();
    const OneRowCheck check{session->dialect(), m_state.kind.tableRef, m_rowIdentifier};

    // (Texts are bound to locals: a temporary inside a co_await expression is not safe
    // with every compiler this builds with.)
    const QString open = usersTransaction ? QStringLiteral("SAVEPOINT ") + kSavepoint : QStringLiteral("BEGIN");
    const QString close = usersTransaction ? QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint : QStringLiteral("COMMIT");
    const QString undo = usersTransaction
        ? QStringLiteral("ROLLBACK TO SAVEPOINT ") + kSavepoint + QStringLiteral(";\nRELEASE SAVEPOINT ") + kSavepoint
        : QStringLiteral("ROLLBACK");
    // On a table that cannot roll back, every statement that succeeded stays written.
    const bool rollsBack = !m_nonTransactionalEngine;
    QList<QueryResult> results;
    QList<qsizetype> notOneRow;
    std::exception_ptr failure;
    // The history hears of the statements once it is known whether they stay.
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    QElapsedTimer clock;
    std::optional<DatabaseError> scriptFailure;
    try {
        if (usersTransaction) {
            co_await session->openImplicitTransaction();
            stillHere();
        }
        // A statement that fails comes back inside its result, BEGIN and COMMIT included:
        // each one is checked, or a COMMIT the server refused would read as saved.
        throwFirstError(co_await session->run(open, std::nullopt, self.data(), false));
        stillHere();
        clock.start();
        try {
            results = co_await session->run(script, std::nullopt, self.data(), false);
        } catch (const DatabaseError &error) {
            scriptFailure = error;
            throw;
        }
        stillHere();
        throwFirstError(results);
        notOneRow = co_await changesNotOnOneRow(session, self, check, results, applied);
        if (!notOneRow.isEmpty())
            throw notOneRowError(rollsBack);
        throwFirstError(co_await session->run(close, std::nullopt, self.data(), false));
        stillHere();
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure)
        co_await runQuietly(session, self, undo);
    const std::optional<DatabaseError> failed = failure ? std::optional(asDatabaseError(failure)) : std::nullopt;
    if (session) {
        if (failed && rollsBack)
            markUndone(results, *failed);
        if (scriptFailure)
            session->recordFailure(*scriptFailure, script.text, startedAt, clock.elapsed());
        else if (!results.isEmpty())
            session->recordHistory(results, script.text, startedAt);
    }
    if (failed) {
        DatabaseError error = *failed;
        if (!rollsBack && self)
            error.message += notOneRow.isEmpty()
                ? self->unrolledOutcome(results, self->unstageCompleted(results, applied), applied)
                : self->notOneRowOutcome(results, notOneRow, applied);
        co_return error;
    }
    self->discard();
    co_return std::nullopt;
}

QCoro::Task<QList<qsizetype>> TabModel::changesNotOnOneRow(QPointer<Session> session, QPointer<TabModel> tab,
                                                           OneRowCheck check, QList<QueryResult> results,
                                                           PendingChanges applied)
{
    // An answer without an error is not yet the staged change: every INSERT must have
    // written one row (a rule or a trigger may drop it unsaid), every keyed UPDATE and
    // DELETE touched exactly one (zero: the row is gone; several: the key did not
    // identify it).
    QList<qsizetype> wrong;
    const QList<StagedRow> rows = stagedRows(applied);
    for (qsizetype i = 0; i < rows.size() && i < results.size(); ++i) {
        const StagedRow &row = rows[i];
        const qint64 affected = results[i].affectedRows.value_or(-1);
        if (affected == 1 || (affected == 0 && row.isUpdateOfDeletedRow(applied)))
            continue;
        // MySQL counts an UPDATE that leaves its values as they were as no change: ask
        // whether the key still finds exactly one row.
        if (!row.key || affected != 0 || row.isDelete() || check.dialect.kind() != SQLDialect::mysql) {
            wrong.append(i);
            continue;
        }
        const QString count = QStringLiteral("SELECT COUNT(*) FROM ") + check.dialect.qualifiedName(check.table)
            + QStringLiteral(" WHERE ") + check.identifier.predicate(*row.key, check.dialect);
        const QList<QueryResult> counted = co_await session->run(count, std::nullopt, tab.data(), false);
        if (!session || !tab)
            throw TaskCancelled();
        if (counted.isEmpty() || counted.first().rows.isEmpty() || counted.first().rows.value(0, 0) != QStringLiteral("1"))
            wrong.append(i);
    }
    co_return wrong;
}

QString TabModel::notOneRowOutcome(const QList<QueryResult> &results, const QList<qsizetype> &notOneRow,
                                   const PendingChanges &applied)
{
    // Every statement ran: what changed no row wrote nothing and stays staged; the rest
    // took effect, those that changed several rows included.
    const QList<StagedRow> staged = stagedRows(applied);
    QList<StagedRow> done;
    QStringList nothing;
    QStringList several;
    QStringList written;
    for (qsizetype i = 0; i < staged.size() && i < results.size(); ++i) {
        const QString &statement = results[i].statement;
        const qint64 affected = results[i].affectedRows.value_or(0);
        if (notOneRow.contains(i) && affected <= 0) {
            nothing.append(statement);
            continue;
        }
        if (notOneRow.contains(i))
            several.append(statement + QStringLiteral(" (") + QString::number(affected) + QStringLiteral(" rows)"));
        done.append(staged[i]);
        written.append(statement);
    }
    unstage(done);
    QString text;
    if (!nothing.isEmpty())
        text += QStringLiteral("\nThese changes found no row, so nothing was written for them: the row was deleted, or "
                               "its key changed, after the page was loaded. They stay staged:\n")
            + nothing.join(u'\n');
    if (!several.isEmpty())
        text += QStringLiteral("\nThese changes changed more than one row:\n") + several.join(u'\n');
    if (!written.isEmpty())
        text += QStringLiteral("\n")
            + counted(written.size(), QStringLiteral("change"), QStringLiteral("changes"))
            + QStringLiteral(" took effect and cannot be rolled back on this table; they are no longer staged:\n")
            + written.join(u'\n');
    return text;
}

QCoro::Task<std::optional<DatabaseError>> TabModel::applyCommands(SQLScript script)
{
    // Commands run one by one without a transaction and stop at the first failure; the
    // ones that ran are unstaged so that applying again does not repeat them. What the
    // commands did holds whether or not the tab is still there to show it.
    const QPointer<TabModel> self(this);
    const QPointer<Session> session(m_session);
    const PendingChanges applied = m_pending;
    QList<QueryResult> results;
    try {
        results = co_await session->run(script, std::nullopt, this, true);
    } catch (const TaskCancelled &) {
        co_return DatabaseError(QStringLiteral("The connection closed while the changes were being applied, so which "
                                               "of them took effect is unknown. Look at the collection before "
                                               "applying again."));
    } catch (...) {
        co_return asDatabaseError(std::current_exception());
    }

    // A command that failed ends the script; one that found no document (deleted since
    // the page was loaded) did nothing. Both stay staged; what the others did holds and
    // is unstaged.
    const QList<StagedRow> staged = stagedRows(applied);
    QList<StagedRow> done;
    QStringList notFound;
    std::optional<DatabaseError> failure;
    for (qsizetype i = 0; i < results.size() && i < staged.size(); ++i) {
        if (results[i].error) {
            failure = *results[i].error;
            break;
        }
        if (foundItsDocument(staged[i], results[i], applied))
            done.append(staged[i]);
        else
            notFound.append(results[i].statement);
    }
    if (!notFound.isEmpty()) {
        const QString text = QStringLiteral("No document matched, so nothing changed: the document was deleted after the "
                                            "page was loaded. This stays staged:\n")
            + notFound.join(u'\n');
        if (failure)
            failure->message += u'\n' + text;
        else
            failure = DatabaseError(text);
    }
    if (!self)
        co_return failure;
    if (!failure) {
        self->discard();
        co_return std::nullopt;
    }
    self->unstage(done);
    co_return failure;
}

void TabModel::unstage(const QList<RowChangeSteps::StagedRow> &done)
{
    if (done.isEmpty())
        return;
    // Earlier grid steps still hold the changes that took effect; stepping back to one
    // would stage them again.
    setPendingQuietly(withoutRows(m_pending, done));
    setPendingUndo({});
}

qsizetype TabModel::unstageCompleted(const QList<QueryResult> &results, const PendingChanges &applied)
{
    const auto failed = std::find_if(results.cbegin(), results.cend(),
                                     [](const QueryResult &result) { return result.error.has_value(); });
    const QList<StagedRow> staged = stagedRows(applied);
    const QList<StagedRow> completed = staged.first(std::min(staged.size(), qsizetype(failed - results.cbegin())));
    unstage(completed);
    return completed.size();
}

QString TabModel::unrolledOutcome(const QList<QueryResult> &results, qsizetype written, const PendingChanges &applied)
{
    QString text;
    if (written > 0) {
        QStringList statements;
        for (qsizetype i = 0; i < written; ++i)
            statements.append(results[i].statement);
        text += QStringLiteral("\n") + QString::number(written)
            + QStringLiteral(" change(s) took effect before the failure and cannot be rolled back on this "
                             "table; they are no longer staged:\n")
            + statements.join(u'\n');
    }
    // The server may have finished the statement it was running when the connection
    // went, or not: only the table can tell.
    if (written >= results.size() || !results[written].error || !results[written].error->connectionLost)
        return text;
    const QString statement = results[written].statement;
    text += QStringLiteral("\nThe connection was lost while this change ran, so whether it took effect is unknown; "
                           "it stays staged:\n")
        + statement;
    const QList<StagedRow> staged = stagedRows(applied);
    if (written < staged.size() && !staged[written].change.inserts.isEmpty()) {
        m_unknownOutcomeInserts.insert(staged[written].change.inserts.first().id, statement);
        text += QStringLiteral("\nLook at the table before applying again: if the row is there already, remove it "
                               "from the staged changes.");
    }
    return text;
}

std::optional<DatabaseError> TabModel::applyUnknownInsertRefusal()
{
    QStringList statements;
    for (const InsertRow &row : std::as_const(m_pending.inserts)) {
        if (const auto unknown = m_unknownOutcomeInserts.constFind(row.id); unknown != m_unknownOutcomeInserts.cend())
            statements.append(*unknown);
    }
    m_unknownOutcomeInserts.clear();
    if (statements.isEmpty())
        return std::nullopt;
    return DatabaseError(QStringLiteral("The connection was lost while this row was being inserted, so it may be in "
                                        "the table already:\n")
                         + statements.join(u'\n')
                         + QStringLiteral("\nLook at the table first: if the row is there, remove it from the staged "
                                          "changes; apply again to insert it anyway."));
}

std::optional<QString> TabModel::applyWarning() const
{
    if (!m_nonTransactionalEngine)
        return std::nullopt;
    return QStringLiteral("This table uses the ") + *m_nonTransactionalEngine
        + QStringLiteral(" storage engine, which has no transactions: if a change fails, the changes before it stay "
                         "saved and cannot be rolled back.");
}

QCoro::Task<void> TabModel::runQuietly(QPointer<Session> session, QPointer<TabModel> tab, QString sql)
{
    if (!session)
        co_return;
    if (!tab)
        session->setApplyingTab(std::nullopt); // the closed tab's hold ends with it
    try {
        co_await session->run(sql, std::nullopt, tab.data(), false);
    } catch (...) {
        // The apply's own failure is what the user needs to see.
    }
}

} // namespace marlox
