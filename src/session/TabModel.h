#pragma once

#include "concurrency/CancelToken.h"
#include "model/ExplainPlan.h"
#include "model/PendingChanges.h"
#include "model/QueryResult.h"
#include "model/RowSelection.h"
#include "model/SQLDialect.h"
#include "model/SQLScript.h"
#include "model/SQLText.h"
#include "model/Schema.h"
#include "model/TabState.h"
#include "model/TextRange.h"
#include "session/ApplyStatements.h"
#include "session/Observable.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace marlox {

class Session;
namespace RowChangeSteps {
struct StagedRow;
}

using ParameterValues = QHash<QString, QString>;

// A destructive script waiting for the user's confirmation.
struct UnsafeConfirmation {
    QString sql;
    QStringList statements;
    friend bool operator==(const UnsafeConfirmation &, const UnsafeConfirmation &) = default;
};

// A script waiting for the values of its parameters.
struct ParameterPrompt {
    QString sql;
    QStringList names;
    friend bool operator==(const ParameterPrompt &, const ParameterPrompt &) = default;
};

// One statement of a query tab's text as the query pad lists it.
struct PadStatement {
    qint64 index = 0; // from 1
    TextRange range;  // in the editor text, UTF-16 units
    QString preview;  // on one line, at most 100 characters and an ellipsis

    friend bool operator==(const PadStatement &, const PadStatement &) = default;
};
size_t qHash(const PadStatement &statement, size_t seed = 0);

// What a grid cell shows: the staged value when there is one (`edited`), else the
// loaded one.
struct CellDisplay {
    Cell value;
    bool edited = false;

    friend bool operator==(const CellDisplay &, const CellDisplay &) = default;
};

// The live model of one open tab (a table, a query editor or the query pad): its saved
// state plus everything it shows or does while the program runs. The session owns its
// tabs; a tab refers back to its session without owning it.
class TabModel : public QObject {
    Q_OBJECT

    // Saved state and the filter bar's working copy of it.
    MARLOX_OBSERVABLE_ALWAYS(TabState, filterDraft, setFilterDraft);
    // Structure side.
    MARLOX_OBSERVABLE(std::optional<QString>, presentedSection, setPresentedSection);
    MARLOX_OBSERVABLE(QUuid, sectionLoadID, setSectionLoadID);
    // Table side.
    MARLOX_OBSERVABLE_ALWAYS(std::optional<QueryResult>, result, setResult);
    MARLOX_OBSERVABLE(QList<ColumnInfo>, columnsInfo, setColumnsInfo);
    MARLOX_OBSERVABLE(QList<ForeignKeyInfo>, foreignKeys, setForeignKeys);
    MARLOX_OBSERVABLE(QList<IndexInfo>, indexesInfo, setIndexesInfo);
    MARLOX_OBSERVABLE(QString, ddl, setDdl);
    MARLOX_OBSERVABLE(RowIdentifier, rowIdentifier, setRowIdentifier);
    // The storage engine of a table that cannot roll back (MariaDB's MyISAM, Aria, …).
    MARLOX_OBSERVABLE(std::optional<QString>, nonTransactionalEngine, setNonTransactionalEngine);
    MARLOX_OBSERVABLE(std::optional<qint64>, totalCount, setTotalCount);
    MARLOX_OBSERVABLE(bool, counting, setCounting);
    MARLOX_OBSERVABLE(std::optional<QString>, countError, setCountError);
    MARLOX_OBSERVABLE(QUuid, countRequest, setCountRequest);
    MARLOX_OBSERVABLE(std::optional<QUuid>, structureGeneration, setStructureGeneration);
    MARLOX_OBSERVABLE(QSet<QString>, loadedStructureSections, setLoadedStructureSections);
    MARLOX_OBSERVABLE(QUuid, structureRequest, setStructureRequest);
    MARLOX_OBSERVABLE(bool, structureLoading, setStructureLoading);
    MARLOX_OBSERVABLE(bool, loading, setLoading);
    MARLOX_OBSERVABLE(bool, pageReloadRequested, setPageReloadRequested);
    MARLOX_OBSERVABLE(std::optional<DatabaseError>, error, setError);
    // Edits.
    MARLOX_OBSERVABLE(QList<PendingChanges>, pendingUndo, setPendingUndo);
    MARLOX_OBSERVABLE(bool, restoringPending, setRestoringPending);
    MARLOX_OBSERVABLE(bool, showUndo, setShowUndo);
    MARLOX_OBSERVABLE(bool, showApply, setShowApply);
    // Grid selection.
    MARLOX_OBSERVABLE(RowSelection, selection, setSelection);
    MARLOX_OBSERVABLE(std::optional<qint64>, selectedColumn, setSelectedColumn);
    MARLOX_OBSERVABLE(std::optional<qint64>, hoveredColumn, setHoveredColumn);
    MARLOX_OBSERVABLE(std::optional<CellAddress>, editingCell, setEditingCell);
    MARLOX_OBSERVABLE(bool, hasLoaded, setHasLoaded);
    // Query side.
    MARLOX_OBSERVABLE_ALWAYS(QList<QueryResult>, results, setResults);
    MARLOX_OBSERVABLE(qint64, selectedResultIndex, setSelectedResultIndex);
    MARLOX_OBSERVABLE(bool, isRunning, setIsRunning);
    MARLOX_OBSERVABLE(qint64, cursorUTF16, setCursorUTF16);
    MARLOX_OBSERVABLE(std::optional<TextRange>, selectedRangeUTF16, setSelectedRangeUTF16);
    // How far the editor is scrolled (its scroll bar's value), kept while another tab shows.
    MARLOX_OBSERVABLE(int, editorScroll, setEditorScroll);
    MARLOX_OBSERVABLE(std::optional<TextRange>, editorSelectionRequest, setEditorSelectionRequest);
    MARLOX_OBSERVABLE(qint64, editorSelectionToken, setEditorSelectionToken);
    MARLOX_OBSERVABLE_ALWAYS(std::optional<ExplainPlan>, explainPlan, setExplainPlan);
    MARLOX_OBSERVABLE(bool, showExplain, setShowExplain);
    MARLOX_OBSERVABLE(std::optional<QString>, lastRunSummary, setLastRunSummary);
    // What the tab's toolbar says of the last run that the results pane does not: a cancel
    // still under way, a failure that left no result, a script's total time. Nothing while
    // a run runs or when a result, an error banner or a plan says it.
    MARLOX_OBSERVABLE(std::optional<QString>, runNote, setRunNote);
    MARLOX_OBSERVABLE(qint64, lastRunOffset, setLastRunOffset);
    // Parameters and confirmations.
    MARLOX_OBSERVABLE(std::optional<UnsafeConfirmation>, unsafeConfirmation, setUnsafeConfirmation);
    MARLOX_OBSERVABLE(std::optional<ParameterPrompt>, parameterPrompt, setParameterPrompt);
    MARLOX_OBSERVABLE(ParameterValues, parameterValues, setParameterValues);
    MARLOX_OBSERVABLE(QSet<QString>, rawParameters, setRawParameters);

public:
    // Starts nothing and loads nothing; the session appends the tab to its list.
    TabModel(TabState state, Session *session, QObject *parent = nullptr);

    const QUuid &id() const { return m_id; }
    Session *session() const { return m_session; }

    const TabState &state() const { return m_state; }
    // Notifies on every write. A new segment cancels the running section load; new
    // filters (groups, conjunction or raw condition) replace the filter draft with the
    // whole new state.
    void setState(const TabState &state);

    const PendingChanges &pending() const { return m_pending; }
    void setPending(const PendingChanges &pending);

    // ---- staged edits of a table tab
    //
    // Grid row ids: a page row keeps its ResultRow id (0 and up); the staged insert at
    // position i shows as -(i+1), so removing an insert renumbers those behind it.

    static constexpr qsizetype kMaxPendingUndo = 50;

    // A table tab with a row identifier, on a writable connection, while no row change
    // or apply of this tab runs.
    bool isEditable() const;
    std::optional<RowKey> rowKey(const ResultRow &row) const;
    // The key of the row at `position` of `rows`, read from its key cells alone.
    std::optional<RowKey> rowKey(const ResultRows &rows, qsizetype position) const;
    std::optional<InsertRow> insertedRow(qint64 gridRowID) const;
    CellDisplay displayValue(const ResultRow &row, const ColumnMeta &column) const;
    // The first of the table's foreign keys whose column is `column` (exact name).
    std::optional<ForeignKeyInfo> foreignKeyOf(const QString &column) const;
    // Editing a cell back to its loaded value unstages it.
    void edit(const ResultRow &row, const ColumnMeta &column, const Cell &value);
    void revert(const ResultRow &row, const ColumnMeta &column);
    // Stages a new row and opens the cell editor on its first column.
    void addRow();
    void deleteRows(const RowSelection &ids);
    void undeleteRows(const RowSelection &ids);
    // Drops every staged edit and the grid undo steps.
    void discard();
    // Asks for the apply sheet once `commitDraft` (an open cell editor's pending value)
    // has been staged, when there is anything to apply.
    void requestApply(const std::function<void()> &commitDraft = {});
    // What the statements of an apply are made of, now; nothing for a tab that is not a
    // table tab.
    std::optional<ApplyStatements> applyStatements() const;
    // The statements (MongoDB: commands) an apply would run, in order.
    QStringList applySQL() const;
    // How the staged values are written: each column as it takes values (TargetColumn, by
    // the type it stores them in), and on SQLite the staged cells that hold numbers now.
    EditLiterals editLiterals() const;
    // The BSON types of the loaded page's fields, and of each staged document's own.
    MongoTypes mongoTypes() const;
    // What the apply sheet says before applying: a table that cannot roll back keeps the
    // changes made before a failure.
    std::optional<QString> applyWarning() const;
    // Whether an apply can be recorded for a later undo.
    bool supportsSavedUndo() const;
    // Writes the staged edits in one unit: nothing on success, else the reason, with the
    // edits left staged. Never throws.
    QCoro::Task<std::optional<DatabaseError>> apply(bool recordUndo);
    // Steps back one staged state, or asks for the saved row changes' undo sheet.
    void requestUndo();
    bool canUndo() const;

    // The running section load, cancelled when the user moves on.
    const std::optional<CancelToken> &sectionLoad() const { return m_sectionLoad; }
    void setSectionLoad(std::optional<CancelToken> load) { m_sectionLoad = std::move(load); }
    // Cancels and forgets the running section load, takes a fresh load generation and
    // clears the presented section.
    void cancelSectionLoad();

    // ---- query runs (query tabs and the pad)

    // Runs a text in this tab: asks for parameter values and for the confirmation of
    // destructive statements first, unless `force` or `substituted` say they were given.
    // A run asked for while one runs is refused: nothing is queued to run later. Never
    // throws: every failure ends in the run summary.
    QCoro::Task<void> run(QString sql, bool force = false, bool substituted = false);
    QCoro::Task<void> runCurrentStatement();
    QCoro::Task<void> runSelectionOrScript();
    QCoro::Task<void> runScript();
    // The summary of the last run, and the toolbar's note of it unless the results pane
    // shows what it says (a result's summary, an error banner, a plan).
    void setRunSummary(const QString &summary, bool shownInResults);
    // The parameter sheet's run: substitutes the prompt's text with the entered values.
    QCoro::Task<void> runWithParameters();
    // The plan of the selection or the statement under the cursor.
    QCoro::Task<void> explainCurrent(bool analyze);
    // Whether the text is SQL the formatter may rewrite: a query tab's, never MongoDB
    // shell text, which it would break (upper-cased keys and calls). Menu, shortcut and
    // toolbar all ask this.
    bool canFormatSQL() const;
    // Rewrites the text with the formatter of the engine's flavour, in one state write;
    // nothing when formatting is not offered or changes nothing.
    void formatSQL();
    // Where the shown result's error lies in the editor text, counted from 1.
    std::optional<qint64> editorErrorPosition() const;
    QList<PadStatement> padStatements() const;
    // Statistics of the selected cells of one column, for the results pane's status line.
    std::optional<QString> selectionSummary(const std::optional<QueryResult> &result) const;

    // ---- structure sections (table tabs)

    // Loads what the shown section needs once the user has stayed on it for a moment.
    QCoro::Task<void> loadSelectedSection();
    // Fetches one structure section once per connection generation. A cancelled token
    // interrupts the driver call and drops its answer.
    QCoro::Task<void> loadStructure(QString section, CancelToken cancel = {});

    // ---- paging and counting (table tabs)

    // The statement of the current page; nothing for a tab that is not a table tab.
    std::optional<QString> pageSQL() const;
    // The applied filters for this tab's engine; nothing when nothing filters.
    std::optional<QString> whereClause() const;
    // The table's MySQL FLOAT columns, which pages and filters read and compare as floats.
    QSet<QString> floatColumns() const;
    // Why the applied filters cannot be sent to this tab's engine, or nothing.
    std::optional<QString> filterRefusal() const;
    // Loads columns, row identifier and foreign keys. Throws what the column or
    // identifier lookup throws, and TaskCancelled once `cancel` is cancelled.
    QCoro::Task<void> loadMetadata(CancelToken cancel = {});
    // Columns of `result` the grid must not show: the row address appended for edits.
    QSet<qint64> hiddenColumnIndexes() const;
    // Loads the current page; a request made while a load runs is merged into it.
    // Cancelling `cancel` stops the load quietly, keeping what the tab showed.
    QCoro::Task<void> loadPage(bool refreshCount, CancelToken cancel = {});
    // Reads the metadata again and reloads the current page.
    QCoro::Task<void> reload();
    // Counts the rows matching the applied filters.
    QCoro::Task<void> count();
    std::optional<qint64> pageCount() const;
    bool canGoForward() const;
    // Marks the page index as one the tab has not seen loaded on this connection: the
    // table may have shrunk meanwhile, and a page past its end then loads its last page.
    // A restored tab starts so, and a new connection marks every tab.
    void markPageUnverified() { m_pageUnverified = true; }
    QCoro::Task<void> goToPage(qint64 page);
    QCoro::Task<void> setPageSize(qint64 size);

    // ---- filters and sorting (table tabs)

    // Copies the draft's filters into the state, back on page 0; the caller loads.
    void applyFilterDraft();
    // Turns the draft's filters into its raw condition.
    void moveFiltersToRaw();
    // Orders the page by one column of the page result and loads page 0.
    QCoro::Task<void> sort(qint64 columnIndex, bool ascending);

Q_SIGNALS:
    void stateChanged();
    void filterDraftChanged();
    void presentedSectionChanged();
    void sectionLoadIDChanged();
    void resultChanged();
    void columnsInfoChanged();
    void foreignKeysChanged();
    void indexesInfoChanged();
    void ddlChanged();
    void rowIdentifierChanged();
    void nonTransactionalEngineChanged();
    void totalCountChanged();
    void countingChanged();
    void countErrorChanged();
    void countRequestChanged();
    void structureGenerationChanged();
    void loadedStructureSectionsChanged();
    void structureRequestChanged();
    void structureLoadingChanged();
    void loadingChanged();
    void pageReloadRequestedChanged();
    void errorChanged();
    void pendingChanged();
    void pendingUndoChanged();
    void restoringPendingChanged();
    void showUndoChanged();
    void showApplyChanged();
    void selectionChanged();
    void selectedColumnChanged();
    void hoveredColumnChanged();
    void editingCellChanged();
    void hasLoadedChanged();
    void resultsChanged();
    void selectedResultIndexChanged();
    void isRunningChanged();
    void cursorUTF16Changed();
    void selectedRangeUTF16Changed();
    void editorScrollChanged();
    void editorSelectionRequestChanged();
    void editorSelectionTokenChanged();
    void explainPlanChanged();
    void showExplainChanged();
    void lastRunSummaryChanged();
    void runNoteChanged();
    void lastRunOffsetChanged();
    void unsafeConfirmationChanged();
    void parameterPromptChanged();
    void parameterValuesChanged();
    void rawParametersChanged();

private:
    SQLDialect dialect() const;
    SQLText::Flavour flavour() const;
    bool hasStagedEdits() const;
    void refuse(const QString &message);
    QString substituted(const QString &sql) const;
    // The results of a run, with no row selected.
    void showResults(const QList<QueryResult> &results);
    // A failed run or explain: a database error becomes the tab's one failed result;
    // anything else only its summary line.
    void showRunFailure(std::exception_ptr failure, const QString &statement);
    QCoro::Task<void> runSectionLoad(CancelToken cancel);
    QCoro::Task<void> waitForPageLoad(CancelToken cancel);
    void finishPageLoad(const QUuid &generation);
    // The number of rows the applied filters match, or nothing when the count fails.
    QCoro::Task<std::optional<qint64>> matchingRows(CancelToken cancel);
    // Staging waits while a row change or this tab's apply runs.
    bool stagingLocked() const;
    // Stages what `change` makes of the staged edits as one grid undo step.
    void stage(const std::function<void(PendingChanges &)> &change);
    // One change of the staged edits; answers whether it changed anything.
    using StagingStep = std::function<bool(PendingChanges &)>;
    // Stages the steps in order, each that changes anything as its own grid undo step,
    // with one notification at the end.
    void stageEach(const QList<StagingStep> &steps);
    // Stages a cell's value; nothing reverts it.
    void stageCell(const ResultRow &row, const ColumnMeta &column, const std::optional<Cell> &value);
    // The keys of the loaded page's rows among `ids`.
    QList<RowKey> pageRowKeys(const RowSelection &ids) const;
    // The loaded page's value of a row's cell.
    static Cell pageValue(const ResultRow &row, const ColumnMeta &column);
    // A row's key from its cells as `pageCell` reads them.
    std::optional<RowKey> keyOf(const std::function<Cell(const ColumnMeta &)> &pageCell) const;
    // Restores or clears `pending` without recording a grid undo step.
    void setPendingQuietly(const PendingChanges &pending);
    QCoro::Task<std::optional<DatabaseError>> applyInTransaction(SQLScript script);
    QCoro::Task<std::optional<DatabaseError>> applyCommands(SQLScript script);
    // What checking an apply's row counts needs of the tab, taken before the first await.
    struct OneRowCheck {
        SQLDialect dialect;
        TableRef table;
        RowIdentifier identifier;
    };
    // The places in `results` of the staged changes whose statement did not change
    // exactly its one row.
    static QCoro::Task<QList<qsizetype>> changesNotOnOneRow(QPointer<Session> session, QPointer<TabModel> tab,
                                                            OneRowCheck check, QList<QueryResult> results,
                                                            PendingChanges applied);
    // Unstages the changes whose statements ran before the first failed one (all of them
    // when none failed) and returns how many there were.
    qsizetype unstageCompleted(const QList<QueryResult> &results, const PendingChanges &applied);
    // Takes changes that took effect out of the staged ones.
    void unstage(const QList<RowChangeSteps::StagedRow> &done);
    // What the user must know about a failed apply that could not roll back: the changes
    // that took effect (unstaged already, `written` of them) and the one the lost
    // connection interrupted, whose outcome is unknown. An interrupted insert is kept
    // for applyUnknownInsertRefusal().
    QString unrolledOutcome(const QList<QueryResult> &results, qsizetype written, const PendingChanges &applied);
    // What the user must know about an apply on a table that could not roll back, whose
    // statements all ran but those at `notOneRow` did not change exactly one row: the
    // changes that found none stay staged, the others took effect and are unstaged.
    QString notOneRowOutcome(const QList<QueryResult> &results, const QList<qsizetype> &notOneRow,
                             const PendingChanges &applied);
    // Refuses, once, to apply again a staged insert whose earlier run was interrupted:
    // it may be in the table already.
    std::optional<DatabaseError> applyUnknownInsertRefusal();
    static QCoro::Task<void> runQuietly(QPointer<Session> session, QPointer<TabModel> tab, QString sql);

    const QUuid m_id;
    Session *const m_session;
    TabState m_state;
    PendingChanges m_pending;
    // The table's columns by name as they take values, read with the columns: the type a
    // PostgreSQL domain stores its values in is its base type's.
    QHash<QString, TargetColumn> m_targetColumns;
    // Staged inserts whose statement was cut off by a lost connection, with that statement.
    QHash<QUuid, QString> m_unknownOutcomeInserts;
    std::optional<CancelToken> m_sectionLoad;
    bool m_pageUnverified;
};

} // namespace marlox
