/*
 * Translates between three ways to name a grid row: the display row the view uses, the position in
 * the result's storage, and the row id that selection and edits use. Result rows come first, taken
 * through the optional order, and staged inserts follow with ids -1, -2 and so on. A cell's look
 * is settled by asking the tab for a staged value first and falling back to the packed bytes.
 * setResult drops the order, so setOrder has to follow it, with positions that belong to the new
 * rows. The number of inserts is cached, because the view must be told of added and removed rows
 * before rowCount() changes.
 */
#include "views/results/DataGridModel.h"

#include "session/TabModel.h"
#include "views/results/CellText.h"
#include "views/shared/Fonts.h"
#include "views/shared/SystemColors.h"
#include "views/shared/PlainText.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPalette>

#include <algorithm>

namespace marlox {

namespace {

QColor secondaryText()
{
    return SystemColors::secondaryText(nullptr);
}

QColor deletedTint()
{
    return SystemColors::withAlpha(SystemColors::red(), 0.12);
}

// The grey of a row staged for deletion, readable on the red tint over either of the
// grid's alternating row colours. It is opaque: the translucent grey let the tint through
// its letters, which on a dark desktop read as red on dark red.
QColor deletedText()
{
    const QPalette palette = QApplication::palette();
    // The translucent grey is flattened on the base colour first. The loop then adjusts it for the
    // tint over each row colour in turn, the second pass starting from the colour the first one
    // gave.
    QColor text = SystemColors::over(secondaryText(), palette.color(QPalette::Active, QPalette::Base));
    for (const QPalette::ColorRole row : {QPalette::Base, QPalette::AlternateBase})
        text = SystemColors::readableOn(text, SystemColors::over(deletedTint(), palette.color(QPalette::Active, row)));
    return text;
}

} // namespace

DataGridModel::DataGridModel(TabModel *tab, QObject *parent) : QAbstractTableModel(parent), m_tab(tab) {}

void DataGridModel::setResult(const QueryResult &result, bool editable, const QSet<qint64> &hiddenColumns)
{
    // Everything rowCount(), columnCount() and data() depend on changes between begin and end of
    // the reset, so the view never sees new rows with old columns.
    beginResetModel();
    m_result = result;
    m_editable = editable;
    m_visible.clear();
    for (const ColumnMeta &column : result.columns) {
        // A column left out here shifts the model columns but keeps its result index: with column
        // 1 of 0, 1, 2 hidden, model column 1 has index 2. Cells are read by that index, not by
        // the model column.
        if (!hiddenColumns.contains(column.index))
            m_visible.append(column);
    }
    // The old order holds positions of the old rows and could point past the end of the new ones.
    m_order.reset();
    m_displayOfPosition.clear();
    m_insertCount = editable && m_tab ? m_tab->pending().inserts.size() : 0;
    rebuildIdIndex();
    endResetModel();
}

void DataGridModel::rebuildIdIndex()
{
    m_idsArePositions = true;
    m_positionOfId.clear();
    const qsizetype count = m_result.rows.size();
    for (qsizetype i = 0; i < count; ++i) {
        // One id that differs from its position is enough to need the map for the whole result.
        if (m_result.rows.rowId(i) != i) {
            m_idsArePositions = false;
            break;
        }
    }
    if (m_idsArePositions)
        return;
    m_positionOfId.reserve(count);
    // Should an id occur twice, the later position replaces the earlier one.
    for (qsizetype i = 0; i < count; ++i)
        m_positionOfId.insert(m_result.rows.rowId(i), qint32(i));
}

void DataGridModel::setOrder(Order order)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_order = std::move(order);
    m_displayOfPosition.clear();
    if (m_order) {
        m_displayOfPosition.resize(m_order->size());
        // Inverts the permutation: order {2, 0, 1} shows position 2 in row 0, so the inverse is
        // {1, 2, 0}. The order must hold each position of the result exactly once, or slots stay
        // wrong or are written outside the vector.
        for (size_t i = 0; i < m_order->size(); ++i)
            m_displayOfPosition[size_t((*m_order)[i])] = qint32(i);
    }
    // The view selects again from the tab's selection, which holds row ids.
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void DataGridModel::refreshStaged()
{
    // Counted as in setResult: a grid that is not editable shows no inserts even while the tab
    // holds some.
    const qsizetype inserts = m_editable && m_tab ? m_tab->pending().inserts.size() : 0;
    const int base = int(m_result.rows.size());
    // Rows come and go at the end only. With 100 result rows, going from 1 insert to 3 announces
    // rows 101 to 102. m_insertCount changes between begin and end because rowCount() reads it.
    if (inserts > m_insertCount) {
        beginInsertRows({}, base + int(m_insertCount), base + int(inserts) - 1);
        m_insertCount = inserts;
        endInsertRows();
    } else if (inserts < m_insertCount) {
        beginRemoveRows({}, base + int(inserts), base + int(m_insertCount) - 1);
        m_insertCount = inserts;
        endRemoveRows();
    }
    // All cells are refreshed, since removing an insert from the middle shifts the values of those
    // after it, and an edit changes colours too. Without rows or columns there is no valid index
    // to report.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    Q_EMIT headerDataChanged(Qt::Vertical, 0, qMax(0, rowCount() - 1));
}

int DataGridModel::modelColumn(qint64 columnIndex) const
{
    for (int i = 0; i < m_visible.size(); ++i) {
        if (m_visible.at(i).index == columnIndex)
            return i;
    }
    return -1;
}

qint32 DataGridModel::resultPosition(int displayRow) const
{
    // Inserts and rows outside the grid both give -1, so a caller that gets -1 still has to check
    // the insert range itself.
    if (displayRow < 0 || displayRow >= m_result.rows.size())
        return -1;
    return m_order ? (*m_order)[size_t(displayRow)] : qint32(displayRow);
}

qint64 DataGridModel::rowId(int displayRow) const
{
    const qint32 position = resultPosition(displayRow);
    if (position >= 0)
        return m_result.rows.rowId(position);
    const qsizetype insert = displayRow - m_result.rows.size();
    // Insert 0 has id -1 and insert 2 has id -3. The 0 for a row outside the grid is no marker, as
    // a result row can have id 0 too; pass only rows below rowCount().
    return insert >= 0 && insert < m_insertCount ? -(insert + 1) : 0;
}

RowSelection DataGridModel::rowIds(int firstRow, int lastRow) const
{
    const int results = int(m_result.rows.size());
    QList<RowSelection::Run> runs;
    // Staged insert i shows at row results + i with id −(i + 1).
    const int firstInsert = std::max(firstRow, results);
    const int lastInsert = std::min(lastRow, results + int(m_insertCount) - 1);
    // Insert ids fall while rows rise, so the ends swap to keep the run ascending: with 10 result
    // rows, rows 10 to 12 become the run -3 to -1.
    if (firstInsert <= lastInsert)
        runs.append({-(lastInsert - results + 1), -(firstInsert - results + 1)});
    const int first = std::max(firstRow, 0);
    const int last = std::min(lastRow, results - 1);
    if (first <= last) {
        // Under a sort, neighbouring rows have scattered ids, so a part of the result goes in one
        // id at a time. The whole result is the same set of ids in any order and stays one run.
        if (m_idsArePositions && (!m_order || (first == 0 && last == results - 1))) {
            runs.append({first, last});
        } else {
            for (int row = first; row <= last; ++row) {
                const qint64 id = rowId(row);
                runs.append({id, id});
            }
        }
    }
    return RowSelection::fromRuns(std::move(runs));
}

QList<std::pair<int, int>> DataGridModel::displayRuns(const RowSelection &selection) const
{
    const qint64 results = m_result.rows.size();
    QList<std::pair<int, int>> spans;
    for (const RowSelection::Run &run : selection.runs()) {
        // Cuts the run to the inserts that exist: with 10 result rows and 2 inserts, a run from -5
        // to 3 becomes -2 to -1, shown in rows 10 to 11.
        const qint64 firstInsertId = std::max<qint64>(run.first, -m_insertCount);
        const qint64 lastInsertId = std::min<qint64>(run.last, -1);
        if (firstInsertId <= lastInsertId)
            spans.append({int(results - lastInsertId - 1), int(results - firstInsertId - 1)});
        // When ids are not positions, a run may cover ids that no row has. The result rows are
        // then tested one by one, once for all runs, after this loop.
        if (!m_idsArePositions)
            continue;
        const qint64 first = std::max<qint64>(run.first, 0);
        const qint64 last = std::min(run.last, results - 1);
        if (first > last)
            continue;
        if (!m_order || (first == 0 && last == results - 1)) {
            spans.append({int(first), int(last)});
        } else {
            for (qint64 position = first; position <= last; ++position) {
                const int row = m_displayOfPosition[size_t(position)];
                spans.append({row, row});
            }
        }
    }
    if (!m_idsArePositions) {
        for (qsizetype position = 0; position < results; ++position) {
            if (!selection.contains(m_result.rows.rowId(position)))
                continue;
            const int row = m_displayOfPosition.empty() ? int(position) : m_displayOfPosition[size_t(position)];
            spans.append({row, row});
        }
    }
    // Spans arrive in id order, not display order. Once sorted, those that touch or overlap merge:
    // {0,2}, {3,3}, {7,7} become {0,3}, {7,7}.
    std::sort(spans.begin(), spans.end());
    QList<std::pair<int, int>> joined;
    for (const auto &span : std::as_const(spans)) {
        if (!joined.isEmpty() && span.first <= joined.last().second + 1)
            joined.last().second = std::max(joined.last().second, span.second);
        else
            joined.append(span);
    }
    return joined;
}

ResultRow DataGridModel::row(int displayRow) const
{
    const qint32 position = resultPosition(displayRow);
    if (position >= 0)
        return m_result.rows.at(position);
    const qsizetype insert = displayRow - m_result.rows.size();
    ResultRow staged{-(insert + 1), {}};
    // The check asks the tab's live list, not m_insertCount, which may lag behind until
    // refreshStaged runs. An insert that is gone yields a row with an id and no values.
    if (!m_tab || insert < 0 || insert >= m_tab->pending().inserts.size())
        return staged;
    const InsertRow &values = m_tab->pending().inserts.at(insert);
    // Hidden columns are filled in too, so values line up with the result's columns as they do in
    // a loaded row.
    for (const ColumnMeta &column : m_result.columns)
        staged.values.append(values.values.value(column.name));
    return staged;
}

QList<ResultRow> DataGridModel::stagedInsertRows() const
{
    QList<ResultRow> rows;
    const int base = int(m_result.rows.size());
    for (qsizetype i = 0; i < m_insertCount; ++i)
        rows.append(row(base + int(i)));
    return rows;
}

int DataGridModel::displayRow(qint64 rowId) const
{
    if (rowId < 0) {
        // Undoes the numbering of rowId: id -3 is insert 2, shown two rows below the first insert.
        const qsizetype insert = -rowId - 1;
        return insert < m_insertCount ? int(m_result.rows.size() + insert) : -1;
    }
    qint64 position = -1;
    if (m_idsArePositions)
        position = rowId < m_result.rows.size() ? rowId : -1;
    else
        position = m_positionOfId.value(rowId, -1);
    if (position < 0)
        return -1;
    return m_displayOfPosition.empty() ? int(position) : m_displayOfPosition[size_t(position)];
}

int DataGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_result.rows.size() + m_insertCount);
}

int DataGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

std::optional<Cell> DataGridModel::stagedValue(int displayRow, const ColumnMeta &column) const
{
    if (!m_tab)
        return std::nullopt;
    const PendingChanges &pending = m_tab->pending();
    const qint32 position = resultPosition(displayRow);
    if (position < 0) {
        // A staged insert is edited in every cell; one it never set shows NULL.
        const qsizetype insert = displayRow - m_result.rows.size();
        if (insert < 0 || insert >= pending.inserts.size())
            return Cell();
        return pending.inserts.at(insert).values.value(column.name);
    }
    // Leaves early so that painting a cell does not build a row key while no update is staged.
    if (pending.updates.isEmpty())
        return std::nullopt;
    // Only the key's cells are read: the row may hold a value of many megabytes.
    const std::optional<RowKey> key = m_tab->rowKey(m_result.rows, position);
    return key ? pending.value(*key, column.name) : std::nullopt;
}

bool DataGridModel::isDeleted(int displayRow) const
{
    if (!m_tab || m_tab->pending().deletes.isEmpty())
        return false;
    const qint32 position = resultPosition(displayRow);
    // An insert has no position and is never shown as deleted.
    if (position < 0)
        return false;
    const std::optional<RowKey> key = m_tab->rowKey(m_result.rows, position);
    return key && m_tab->pending().deletes.contains(*key);
}

QVariant DataGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_visible.size())
        return {};
    const ColumnMeta &column = m_visible.at(index.column());
    const int displayRow = index.row();
    const qint32 position = resultPosition(displayRow);
    // A cell that is not staged is read straight from the packed storage.
    const auto loaded = [&]() -> std::optional<QByteArrayView> {
        return position >= 0 ? m_result.rows.utf8(position, column.index) : std::nullopt;
    };

    switch (role) {
    case Qt::DisplayRole: {
        // Two levels of optional: the outer one says whether something is staged, the inner one
        // whether that is a value or NULL.
        if (const std::optional<Cell> staged = stagedValue(displayRow, column))
            return *staged ? CellText::shown(**staged) : QStringLiteral("NULL");
        const auto bytes = loaded();
        return bytes ? CellText::shown(*bytes) : QStringLiteral("NULL");
    }
    case Qt::ToolTipRole: {
        if (const std::optional<Cell> staged = stagedValue(displayRow, column))
            return *staged ? QVariant(plainToolTip(CellText::tooltip(**staged))) : QVariant();
        const auto bytes = loaded();
        return bytes ? QVariant(plainToolTip(CellText::tooltip(*bytes))) : QVariant();
    }
    case NullRole:
    case Qt::FontRole:
    case Qt::ForegroundRole: {
        const std::optional<Cell> staged = stagedValue(displayRow, column);
        const bool isNull = staged ? !staged->has_value() : !loaded();
        if (role == NullRole)
            return isNull;
        if (role == Qt::FontRole) {
            if (!isNull)
                return {};
            QFont font = Fonts::fixed(12);
            font.setItalic(true);
            return font;
        }
        // Deletion is tested before NULL, so a NULL in a row staged for deletion takes the deleted
        // colour and keeps its italics.
        if (isDeleted(displayRow))
            return QBrush(deletedText());
        if (isNull)
            return QBrush(secondaryText());
        return {};
    }
    case Qt::BackgroundRole: {
        // A staged NULL counts as staged here. Every cell of an insert is yellow, and an edited
        // cell stays yellow in a row staged for deletion.
        if (stagedValue(displayRow, column))
            return QBrush(SystemColors::withAlpha(SystemColors::yellow(), 0.3));
        if (isDeleted(displayRow))
            return QBrush(deletedTint());
        return {};
    }
    case DeletedRole:
        return isDeleted(displayRow);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter
                                   | (CellText::isNumericType(column.typeName) ? Qt::AlignRight : Qt::AlignLeft));
    default:
        return {};
    }
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= m_visible.size())
            return {};
        if (role == Qt::DisplayRole)
            return m_visible.at(section).name;
        if (role == Qt::ToolTipRole)
            return plainToolTip(m_visible.at(section).typeName);
        return {};
    }
    // Row numbers: the row's id plus one; staged inserts (ids -1, -2, …) are new rows,
    // counted +1, +2, …, not numbered as if they stood before the first row.
    if (role == Qt::DisplayRole) {
        // The number follows the row through a sort: the row with id 6 reads 7 wherever it is
        // shown.
        const qint64 id = rowId(section);
        return id < 0 ? u'+' + QString::number(-id) : QString::number(id + 1);
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ForegroundRole)
        return QBrush(SystemColors::readableOn(secondaryText(), QApplication::palette().color(QPalette::Button)));
    return {};
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells are not marked editable for Qt, because DataGridView places its own editor widget over
    // a cell instead of using the delegate's editing.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace marlox
