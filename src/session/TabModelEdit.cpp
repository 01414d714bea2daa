/*
 * Stages cell edits, new rows and deletions over the loaded page without sending anything to the
 * database. A change is made on a copy of m_pending, by stage for one edit or stageEach for a
 * batch that needs one undo state per step, and stored through setPending. Loaded rows are
 * addressed by a key built from their page values, staged inserts by negative grid ids.
 * applyStatements then gathers the staged state and the type details for the apply to turn into
 * statements. Both staging paths refuse to start while stagingLocked holds.
 */
#include "model/NumberCells.h"
#include "session/Session.h"
#include "session/TabModel.h"

namespace marlox {

namespace {

// The position in `inserts` of a grid row id, when it names a staged insert.
std::optional<qsizetype> insertPosition(qint64 gridRowID, const PendingChanges &pending)
{
    // Ids from zero up belong to loaded rows; staged inserts count down from -1.
    if (gridRowID >= 0)
        return std::nullopt;
    // Id -1 is position 0 and -3 is position 2, so with two staged inserts -3 names none. Removing
    // an insert shifts the ids of those after it.
    const qint64 position = -gridRowID - 1;
    if (position >= pending.inserts.size())
        return std::nullopt;
    return qsizetype(position);
}

} // namespace

// A missing session counts as locked, so callers that get false may use m_session. Another tab's
// apply does not lock this one; a row change in the session locks them all.
bool TabModel::stagingLocked() const
{
    return !m_session || m_session->changingRows() || m_session->applyingTab() == m_id;
}

bool TabModel::isEditable() const
{
    return m_rowIdentifier.kind() != RowIdentifier::none && m_session && !m_session->config().readOnly && !stagingLocked();
}

std::optional<ForeignKeyInfo> TabModel::foreignKeyOf(const QString &column) const
{
    const auto found = std::find_if(m_foreignKeys.cbegin(), m_foreignKeys.cend(),
                                    [&](const ForeignKeyInfo &key) { return key.column == column; });
    // Should several foreign keys name the column, the first in the list wins.
    return found == m_foreignKeys.cend() ? std::nullopt : std::optional<ForeignKeyInfo>(*found);
}

Cell TabModel::pageValue(const ResultRow &row, const ColumnMeta &column)
{
    // A column outside the row reads as an empty cell, which callers cannot tell from a cell that
    // holds no value.
    if (column.index < 0 || column.index >= row.values.size())
        return std::nullopt;
    return row.values[column.index];
}

// Builds the key with one value per key column, in the identifier's order. `pageCell` supplies the
// loaded value, so a row keeps its key even while an edit to a key column is staged.
std::optional<RowKey> TabModel::keyOf(const std::function<Cell(const ColumnMeta &)> &pageCell) const
{
    if (m_rowIdentifier.kind() == RowIdentifier::none || !m_result)
        return std::nullopt;
    const QList<ColumnMeta> &columns = m_result->columns;
    RowKey key;
    for (const QString &name : m_rowIdentifier.keyColumns()) {
        // The address column the page query appends wins over a table column of its name.
        const auto found = std::find_if(columns.crbegin(), columns.crend(),
                                        [&](const ColumnMeta &column) { return column.name == name; });
        // A key column the page lacks still takes its place as an empty cell, keeping the values
        // lined up with keyColumns().
        key.values.append(found == columns.crend() ? Cell() : pageCell(*found));
    }
    return key;
}

std::optional<RowKey> TabModel::rowKey(const ResultRow &row) const
{
    return keyOf([&](const ColumnMeta &column) { return pageValue(row, column); });
}

std::optional<RowKey> TabModel::rowKey(const ResultRows &rows, qsizetype position) const
{
    return keyOf([&](const ColumnMeta &column) { return rows.value(position, column.index); });
}

std::optional<InsertRow> TabModel::insertedRow(qint64 gridRowID) const
{
    if (const auto position = insertPosition(gridRowID, m_pending))
        return m_pending.inserts[*position];
    return std::nullopt;
}

CellDisplay TabModel::displayValue(const ResultRow &row, const ColumnMeta &column) const
{
    // A staged insert has no loaded state to compare with, so its cells all count as staged.
    if (row.id < 0)
        return {pageValue(row, column), true};
    if (const auto key = rowKey(row)) {
        // Two levels of optional: an empty outer one means nothing is staged, while a staged empty
        // cell is a real edit and must hide the page value.
        if (const std::optional<Cell> staged = m_pending.value(*key, column.name))
            return {*staged, true};
    }
    return {pageValue(row, column), false};
}

void TabModel::edit(const ResultRow &row, const ColumnMeta &column, const Cell &value)
{
    stageCell(row, column, value);
}

void TabModel::revert(const ResultRow &row, const ColumnMeta &column)
{
    stageCell(row, column, std::nullopt);
}

// No `value` means revert; a `value` holding an empty Cell stages that empty cell. edit and revert
// differ only in this.
void TabModel::stageCell(const ResultRow &row, const ColumnMeta &column, const std::optional<Cell> &value)
{
    stage([&](PendingChanges &pending) {
        if (const auto insert = insertedRow(row.id)) {
            // A staged insert has no loaded value to go back to: reverting empties the cell.
            pending.setInsert(insert->id, column.name, value.value_or(Cell()));
            return;
        }
        const auto key = rowKey(row);
        if (!key)
            return;
        // Entering the loaded value again withdraws the edit: a cell loaded as 5, set to 7 and
        // then back to 5 leaves no update to send.
        if (!value || *value == pageValue(row, column))
            pending.revert(*key, column.name);
        else
            pending.set(*key, column.name, *value);
    });
}

void TabModel::addRow()
{
    if (stagingLocked())
        return;
    stage([](PendingChanges &pending) { pending.inserts.append(InsertRow{}); });
    const qint64 firstColumn = m_result && !m_result->columns.isEmpty() ? m_result->columns.first().index : 0;
    // The new row is the last insert, so its grid id is minus the new count: the third staged
    // insert is edited as row -3.
    setEditingCell(CellAddress{-qint64(m_pending.inserts.size()), firstColumn});
}

// Selected inserts are simply dropped, as the table never held them; loaded rows are marked for
// deletion. Each row is its own step, so each can be undone separately.
void TabModel::deleteRows(const RowSelection &ids)
{
    if (!m_result || stagingLocked())
        return;
    QList<StagingStep> steps;
    for (qsizetype i = 0; i < m_pending.inserts.size(); ++i) {
        if (!ids.contains(-(i + 1)))
            continue;
        // The step captures the insert's own id, not its position: once the first of two selected
        // inserts is removed, the second moves to position 0.
        steps.append([id = m_pending.inserts.at(i).id](PendingChanges &pending) {
            return pending.inserts.removeIf([&](const InsertRow &row) { return row.id == id; }) > 0;
        });
    }
    for (const RowKey &key : pageRowKeys(ids)) {
        steps.append([key](PendingChanges &pending) {
            // Worked out before the sets are touched. A row already marked but still holding
            // updates counts as changed, because those updates are dropped below.
            const bool changes = !pending.deletes.contains(key) || pending.updates.contains(key);
            pending.deletes.insert(key);
            pending.updates.remove(key);
            return changes;
        });
    }
    stageEach(steps);
    // Grid ids of the remaining inserts may have shifted, so the old selection could now name
    // other rows.
    setSelection({});
}

// Takes back the deletion mark only. Cell edits dropped when the row was marked do not return this
// way; stepping back through undo brings them back.
void TabModel::undeleteRows(const RowSelection &ids)
{
    if (!m_result || stagingLocked())
        return;
    QList<StagingStep> steps;
    for (const RowKey &key : pageRowKeys(ids))
        steps.append([key](PendingChanges &pending) { return pending.deletes.remove(key); });
    stageEach(steps);
}

// Follows page order, whatever the order of selection, and skips ids that are not loaded rows,
// staged inserts among them.
QList<RowKey> TabModel::pageRowKeys(const RowSelection &ids) const
{
    QList<RowKey> keys;
    if (!m_result)
        return keys;
    for (const ResultRow &row : m_result->rows) {
        if (!ids.contains(row.id))
            continue;
        if (const auto key = rowKey(row))
            keys.append(*key);
    }
    return keys;
}

void TabModel::stage(const std::function<void(PendingChanges &)> &change)
{
    if (stagingLocked())
        return;
    PendingChanges pending = m_pending;
    change(pending);
    setPending(pending);
}

// Each step runs twice, on the dry run and on the real copy, so it must touch nothing but its
// argument and report truthfully whether it changed it.
void TabModel::stageEach(const QList<StagingStep> &steps)
{
    if (stagingLocked())
        return;
    // A dry run finds the steps that change anything, so that the real one copies only
    // the states an undo can still reach: a page of thousands of rows stays one quick
    // pass however many steps it makes.
    PendingChanges dryRun = m_pending;
    QList<bool> changes;
    changes.reserve(steps.size());
    for (const StagingStep &step : steps)
        changes.append(step(dryRun));
    const qsizetype changing = changes.count(true);
    if (changing == 0)
        return;

    QList<PendingChanges> undo = m_pendingUndo;
    PendingChanges pending = m_pending;
    qsizetype seen = 0;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (!changes[i])
            continue;
        // `changing - seen` is how many changing steps are left, this one included. With 5 of them
        // and a limit of 3 the values run 5, 4, 3, 2, 1, so only the states before the last three
        // are copied.
        if (changing - seen++ <= kMaxPendingUndo)
            undo.append(pending);
        steps[i](pending);
    }
    // Older undo states go first, from the front; requestUndo takes from the back.
    while (undo.size() > kMaxPendingUndo)
        undo.removeFirst();
    setPendingUndo(undo);
    setPendingQuietly(pending);
}

// Raises the restoring flag around setPending. For callers that manage the undo list themselves,
// such as stageEach, requestUndo and discard.
void TabModel::setPendingQuietly(const PendingChanges &pending)
{
    setRestoringPending(true);
    setPending(pending);
    setRestoringPending(false);
}

// Clears the undo list too, otherwise undo after a successful apply could stage changes that are
// already written.
void TabModel::discard()
{
    setPendingQuietly({});
    setPendingUndo({});
    setEditingCell(std::nullopt);
}

void TabModel::requestApply(const std::function<void()> &commitDraft)
{
    if (m_state.kind.kind != TabKind::table || !isEditable() || m_loading || m_showApply)
        return;
    // The open editor's draft is committed before counting, so that an edit still being typed is
    // enough to open the apply view.
    if (commitDraft)
        commitDraft();
    if (m_pending.count() > 0)
        setShowApply(true);
}

// Reads all that build() needs from the tab up front, since apply may run build() off the GUI
// thread.
std::optional<ApplyStatements> TabModel::applyStatements() const
{
    if (m_state.kind.kind != TabKind::table || !m_session)
        return std::nullopt;
    const bool mongo = m_session->config().kind == DatabaseKind::mongo;
    return ApplyStatements{mongo,
                           m_session->dialect(),
                           m_state.kind.tableRef,
                           m_rowIdentifier,
                           m_pending,
                           mongo ? EditLiterals() : editLiterals(),
                           mongo ? mongoTypes() : MongoTypes()};
}

QStringList TabModel::applySQL() const
{
    const std::optional<ApplyStatements> statements = applyStatements();
    return statements ? statements->build() : QStringList();
}

MongoTypes TabModel::mongoTypes() const
{
    MongoTypes types;
    if (!m_result)
        return types;
    for (const ColumnMeta &column : m_result->columns) {
        // With repeated column names the first one's type is kept.
        if (!types.columns.contains(column.name))
            types.columns.insert(column.name, column.typeName);
    }
    // Staged documents are on the loaded page: it does not change while edits are staged.
    for (const ResultRow &row : m_result->rows) {
        const std::optional<RowKey> key = rowKey(row);
        if (!key || !(m_pending.updates.contains(*key) || m_pending.deletes.contains(*key)))
            continue;
        QHash<QString, QString> &fields = types.documents[*key];
        for (const ColumnMeta &column : m_result->columns) {
            // Fields without a value on the page get no type entry.
            if (pageValue(row, column))
                fields.insert(column.name, m_result->valueType(row.id, column));
        }
    }
    return types;
}

EditLiterals TabModel::editLiterals() const
{
    EditLiterals literals;
    if (!m_result || !m_session)
        return literals;
    // Each column by the type it stores its values in (a domain's base type), from the
    // catalog, not the page: a page column without a declared type is named by its first
    // value's class.
    const SQLDialect dialect = m_session->dialect();
    // An entry in m_targetColumns wins; the column's catalog type is the fallback.
    for (const ColumnInfo &column : m_columnsInfo)
        literals.columns.insert(column.name, m_targetColumns.value(column.name, TargetColumn(dialect, column.type)));
    if (dialect.kind() != SQLDialect::sqlite)
        return literals;
    const NumberCells numbers = NumberCells::ofResult(*m_result);
    qsizetype index = 0;
    for (const ResultRow &row : m_result->rows) {
        // Advanced before any row is skipped, so that `position` stays the row's place in the
        // result, which numbers.kind looks up.
        const qsizetype position = index++;
        const std::optional<RowKey> key = rowKey(row);
        const auto staged = key ? m_pending.updates.constFind(*key) : m_pending.updates.cend();
        if (staged == m_pending.updates.cend())
            continue;
        for (const ColumnMeta &column : m_result->columns) {
            if (!staged->contains(column.name))
                continue;
            const NumberCells::Kind kind = numbers.kind(m_result->rows, position, column.index);
            // Records true for a real and false for other numbers; cells that are not numbers get
            // no entry.
            if (kind != NumberCells::Kind::notNumber)
                literals.numbersNow[*key].insert(column.name, kind == NumberCells::Kind::real);
        }
    }
    return literals;
}

// When this holds, an apply that records undo goes through applyReversibleRows; inside a
// transaction or without autocommit it takes the ordinary path instead.
bool TabModel::supportsSavedUndo() const
{
    if (!m_session)
        return false;
    const DatabaseKind kind = m_session->config().kind;
    return (kind == DatabaseKind::postgres || kind == DatabaseKind::sqlite) && !m_session->inTransaction()
        && m_session->autoCommit();
}

// Staged steps are undone first, one per call. Only when none are left does it offer to undo rows
// already saved, and that waits for the user in the undo view.
void TabModel::requestUndo()
{
    if (!m_pendingUndo.isEmpty()) {
        QList<PendingChanges> steps = m_pendingUndo;
        const PendingChanges previous = steps.takeLast();
        setPendingUndo(steps);
        setPendingQuietly(previous);
        setEditingCell(std::nullopt);
        return;
    }
    if (m_session && m_session->canUndoRows())
        setShowUndo(true);
}

bool TabModel::canUndo() const
{
    if (stagingLocked())
        return false;
    // m_session is not null here, as stagingLocked returns true without one.
    return !m_pendingUndo.isEmpty() || m_session->canUndoRows();
}

} // namespace marlox
