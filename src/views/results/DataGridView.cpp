/*
 * Builds the results table and keeps it in step with the tab, which holds the selection, the
 * edited cell, the staged changes and the saved column layout. Changes go both ways through
 * signals, and m_updating marks those the view makes itself, so that they are not taken for the
 * user's and sent back. A new result passes through the model, the column layout, the selection,
 * the sort and the editor, in that order. Large sorts and copies run on the thread pool with
 * copies of what they need; their results return by a queued call and are dropped when a
 * generation counter or the result id has moved on.
 */
#include "views/results/DataGridView.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "views/results/CellText.h"
#include "views/results/GridCellDelegate.h"
#include "views/results/GridCellEditor.h"
#include "views/results/GridCopy.h"
#include "views/results/GridRowHeight.h"
#include "views/results/GridTable.h"
#include "views/shared/PopoverPlacement.h"
#include "views/shared/Fonts.h"
#include "views/shared/ResultsRoom.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QItemSelection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMouseEvent>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace marlox {

namespace {

// A local sort of more rows than this runs off the GUI thread; a copy or summary of a
// larger selection too.
constexpr qsizetype kSortInPlaceRows = 50'000;
constexpr qsizetype kCopyInPlaceRows = 20'000;
constexpr int kMinColumnWidth = 44;
constexpr int kMaxColumnWidth = 10'000;
// Limits only widths computed from cell values. A long title may exceed it, and the user may drag
// a column up to kMaxColumnWidth.
constexpr int kMaxAutoWidth = 480;
// Measuring text is slow, so only the first rows are sampled and the cost does not grow with the
// result.
constexpr int kWidthSampleRows = 100;

AppModel *appModelOf(TabModel *tab)
{
    // Callers must expect null: there may be no tab, no session, or an owner that is not an
    // AppModel.
    if (!tab || !tab->session())
        return nullptr;
    return qobject_cast<AppModel *>(tab->session()->app());
}

// Flushes column widths once, when the drag that resized them ends.
class ResizeEndFilter : public QObject {
public:
    ResizeEndFilter(QObject *parent, std::function<void()> onRelease) : QObject(parent), m_onRelease(std::move(onRelease)) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Any button release gets here, a plain click on a title included; flushResizedWidths
        // itself checks whether a column was resized.
        if (event->type() == QEvent::MouseButtonRelease)
            m_onRelease();
        // The event is passed on, so the header still sees the release and can finish its own
        // drag.
        return false;
    }

private:
    std::function<void()> m_onRelease;
};

} // namespace

DataGridView::DataGridView(TabModel *tab, const QueryResult &result, DataGridOptions options, QWidget *parent)
    : QWidget(parent), m_tab(tab), m_options(std::move(options))
{
    m_model = new DataGridModel(tab, this);
    m_table = new GridTable(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    // The model goes in before the selection is connected below: setModel gives the table a new
    // selection model, and a connection to the old one would stay silent.
    m_table->setModel(m_model);
    markResults(m_table);
    // The column headers paint no selection: the header asks, at every paint, whether
    // each row of each shown column is selected, a million checks per column once
    // Ctrl+A has selected a million rows. Its own empty selection answers at once.
    m_table->horizontalHeader()->setSelectionModel(new QItemSelectionModel(m_model, m_table));
    m_table->setItemDelegate(new GridCellDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Qt's own edit triggers are off; an editor opens when the tab's editing cell changes, through
    // syncEditor.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setFont(Fonts::fixed(12));
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    QHeaderView *header = m_table->horizontalHeader();
    header->setFont(Fonts::ui(13, QFont::Medium));
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 shows no arrow. This runs before sortIndicatorChanged is connected, so it starts
    // no sort.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setMinimumSectionSize(kMinColumnWidth);
    header->setMaximumSectionSize(kMaxColumnWidth);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse events of a header arrive at its viewport, so the filter has to sit there.
    header->viewport()->installEventFilter(new ResizeEndFilter(this, [this] { flushResizedWidths(); }));

    QHeaderView *rows = m_table->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumWidth(kMinColumnWidth);
    rows->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rows->setContextMenuPolicy(Qt::CustomContextMenu);

    connect(header, &QHeaderView::sortIndicatorChanged, this, &DataGridView::onHeaderSortChanged);
    connect(header, &QHeaderView::sectionMoved, this, [this] { onSectionMoved(); });
    // The signal comes at every step of a drag, so it only sets a flag, and the widths are stored
    // once at the release.
    connect(header, &QHeaderView::sectionResized, this, [this] {
        if (!m_updating)
            m_resizedByUser = true;
    });
    connect(header, &QWidget::customContextMenuRequested, this, &DataGridView::showHeaderMenu);
    // A press on a row number means the whole row, so any column clicked earlier is forgotten.
    connect(rows, &QHeaderView::sectionPressed, this, [this] { recordClickedColumn(std::nullopt); });
    connect(rows, &QWidget::customContextMenuRequested, this, &DataGridView::showRowNumberMenu);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_updating)
            syncSelectionToTab();
    });

    GridRowHeight &height = GridRowHeight::instance();
    connect(&height, &GridRowHeight::changed, this, &DataGridView::applyRowHeight);
    // The signal reports later changes only; the height in force now has to be applied by hand.
    applyRowHeight(height.value());
    if (AppModel *app = appModelOf(tab))
        connect(app, &AppModel::showRowNumbersChanged, this, &DataGridView::applyRowNumbers);
    applyRowNumbers();

    if (tab) {
        connect(tab, &TabModel::selectionChanged, this, [this] {
            // Counted before the m_updating check, because a background copy must be dropped after
            // any change of selection, the view's own included.
            ++m_selectionGeneration;
            // A new selection takes the column under the pointer as its column.
            if (!m_tab->selection().isEmpty() && m_tab->hoveredColumn()
                && m_tab->hoveredColumn() != m_tab->selectedColumn())
                m_tab->setSelectedColumn(m_tab->hoveredColumn());
            // While syncSelectionToTab writes, the table already shows this selection and must not
            // be selected again.
            if (!m_updating)
                syncSelectionFromTab();
        });
        connect(tab, &TabModel::pendingChanged, this, [this] {
            // The model comes first: widening measures the staged texts through it, and the editor
            // may belong on an insert row that exists only after the refresh.
            m_model->refreshStaged();
            widenForStagedValues();
            syncEditor();
        });
        connect(tab, &TabModel::editingCellChanged, this, &DataGridView::syncEditor);
    }
    // Comes last because it selects, sorts and may open an editor, which needs the table and the
    // connections above.
    setResult(result);
}

DataGridView::~DataGridView()
{
    // The worker owns a share of the flag and can read it after the view is gone; setting it saves
    // sorting rows nobody will see.
    if (m_sortCancel)
        m_sortCancel->store(true);
}

void DataGridView::setResult(const QueryResult &result)
{
    // Resetting the model and laying out columns raises selection, move and resize signals.
    // Unguarded, they would overwrite the tab's selection and saved layout.
    m_updating = true;
    // The editor is found through its index, which the reset makes invalid, so it is taken off the
    // table first.
    if (m_editorIndex.isValid())
        m_table->setIndexWidget(m_editorIndex, nullptr);
    m_editorIndex = QPersistentModelIndex();
    m_model->setResult(result, m_options.editable, m_options.hiddenColumns);
    restoreLayout();
    // Widths are measured once per result. Going through here again with the same result keeps
    // them, along with any widening for staged values.
    if (m_widthsFor != result.id)
        computeAutoWidths();
    applyColumnLayout();
    m_updating = false;
    // A rebuilt grid (back from the chart, a new page) shows the rows the tab holds as
    // selected; Copy acts on those.
    syncSelectionFromTab();
    // The reset put the rows back in result order, so the current sort has to run again.
    startLocalSort();
    syncEditor();
}

void DataGridView::applyInputs()
{
    // The argument refers to the model's own m_result, which the model then assigns to itself.
    // DataGridModel::setResult must therefore not clear m_result before it has read the argument.
    setResult(m_model->result());
}

void DataGridView::setEditable(bool editable)
{
    // Applying the inputs resets the model and sorts again, so an unchanged value stops here.
    if (m_options.editable == editable)
        return;
    m_options.editable = editable;
    applyInputs();
}

void DataGridView::setHiddenColumns(const QSet<qint64> &hidden)
{
    if (m_options.hiddenColumns == hidden)
        return;
    m_options.hiddenColumns = hidden;
    applyInputs();
}

int DataGridView::headerWidth(const QString &title)
{
    // This must be the font the constructor gives the header, or titles are measured wrongly. A
    // title 60.2 wide needs 61 + 36 = 97; one 5 wide is raised to the minimum of 44.
    const QFontMetricsF metrics(Fonts::ui(13, QFont::Medium));
    return std::max(int(std::ceil(metrics.horizontalAdvance(title))) + 36, kMinColumnWidth);
}

// ---- layout

void DataGridView::restoreLayout()
{
    if (!m_tab)
        return;
    loadCustomization();
    const QList<SortKey> &saved = m_tab->state().sort;
    // With no saved sort, m_sort keeps what it has, so a sort chosen in this grid survives a new
    // result.
    if (saved.isEmpty())
        return;
    const auto &columns = m_model->result().columns;
    // The saved sort names its column, while m_sort needs the index in this result. Only the first
    // saved key is used, and of columns with the same name the first one wins.
    const auto found = std::find_if(columns.begin(), columns.end(),
                                    [&](const ColumnMeta &column) { return column.name == saved.first().column; });
    if (found != columns.end())
        m_sort = ColumnSort{found->index, saved.first().ascending ? ColumnSort::Order::forward : ColumnSort::Order::reverse};
}

bool DataGridView::loadCustomization()
{
    const std::optional<QByteArray> &bytes = m_tab->state().columnCustomization;
    if (!bytes)
        return false;
    // The expected form is {"hidden":["a","b"]}. Bytes that are not JSON give a null document,
    // which the test below turns away.
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject() || !document.object().value(QStringLiteral("hidden")).isArray())
        return false; // unreadable: keep what the grid has
    QSet<QString> hidden;
    for (const QJsonValue &name : document.object().value(QStringLiteral("hidden")).toArray()) {
        if (name.isString())
            hidden.insert(name.toString());
    }
    // Set only after the whole list has been read, so unreadable bytes leave the old names in
    // place, while an empty list does clear them.
    m_hiddenNames = hidden;
    return true;
}

void DataGridView::storeCustomization()
{
    if (!m_tab)
        return;
    QStringList names(m_hiddenNames.begin(), m_hiddenNames.end());
    // A QSet has no fixed order; sorting gives the same bytes for the same set of names.
    names.sort();
    const QJsonObject object{{QStringLiteral("hidden"), QJsonArray::fromStringList(names)}};
    TabState state = m_tab->state();
    state.columnCustomization = QJsonDocument(object).toJson(QJsonDocument::Compact);
    m_tab->setState(state); // saved with the tab's next workspace write
}

void DataGridView::computeAutoWidths()
{
    const QueryResult &result = m_model->result();
    // Remembers the result measured here, so that setResult can skip this step for the same one.
    m_widthsFor = result.id;
    m_autoWidths.clear();
    const QFontMetricsF metrics(Fonts::fixed(12));
    const qsizetype sample = std::min<qsizetype>(result.rows.size(), kWidthSampleRows);
    for (const ColumnMeta &column : result.columns) {
        qreal widest = 0;
        for (qsizetype row = 0; row < sample; ++row) {
            // A row may hold fewer cells than there are columns; the missing ones do not count.
            if (result.rows.cellCount(row) <= column.index)
                continue;
            const auto bytes = result.rows.utf8(row, column.index);
            // Measures the text the model would show, which is cut to its first characters, so a
            // huge value costs little.
            const QString text = bytes ? CellText::shown(*bytes) : QStringLiteral("NULL");
            widest = std::max(widest, metrics.horizontalAdvance(text));
        }
        // A widest text of 300.4 gives 301 + 24 = 325. One of 900 is cut to 480, but a title that
        // needs 520 still gets 520.
        const int width = std::max(headerWidth(column.name), std::min(int(std::ceil(widest)) + 24, kMaxAutoWidth));
        // Columns with the same name share one entry, which keeps the wider of them.
        m_autoWidths[column.name] = std::max(m_autoWidths.value(column.name, 0), width);
    }
}

void DataGridView::widenForStagedValues()
{
    // A staged value longer than the loaded ones takes the room the grid keeps empty after
    // its last column, or what it needs where the grid scrolls sideways already; a column
    // the user sized keeps its width.
    QHeaderView *header = m_table->horizontalHeader();
    const int empty = m_table->viewport()->width() - header->length();
    // A negative value means the columns already overflow the viewport. The room is then 480 for
    // each section, more than the loop can use up, so only the cap per column counts.
    int room = empty < 0 ? kMaxAutoWidth * header->count() : empty;
    if (room == 0)
        return;
    const QMap<QString, double> saved = m_tab ? m_tab->state().resizedColumnWidths : QMap<QString, double>();
    const QFontMetricsF metrics(Fonts::fixed(12));
    const int sample = std::min(m_model->rowCount(), kWidthSampleRows);
    const auto &columns = m_model->visibleColumns();
    bool widened = false;
    for (int section = 0; section < columns.size() && room > 0; ++section) {
        const QString &name = columns.at(section).name;
        // A saved width is one the user set, and applyWidths would prefer it anyway.
        if (header->isSectionHidden(section) || saved.contains(name))
            continue;
        qreal widest = 0;
        for (int row = 0; row < sample; ++row)
            widest = std::max(widest, metrics.horizontalAdvance(m_model->index(row, section).data().toString()));
        const int shown = header->sectionSize(section);
        // With a column of 100, a text of 200 and 80 left, the column wants 224 - 100 = 124 and
        // gets 80. The result is negative for a column that is wide enough, so none gets narrower.
        const int extra = std::min(std::min(int(std::ceil(widest)) + 24, kMaxAutoWidth) - shown, room);
        if (extra > 0) {
            // Kept as the automatic width, so a later applyWidths does not shrink the column
            // again.
            m_autoWidths[name] = shown + extra;
            room -= extra;
            widened = true;
        }
    }
    if (!widened)
        return;
    // The old value is put back rather than false, so a guard set further up the call stays in
    // force.
    const bool updating = m_updating;
    m_updating = true;
    applyWidths();
    m_updating = updating;
}

void DataGridView::applyWidths()
{
    QHeaderView *header = m_table->horizontalHeader();
    const QMap<QString, double> saved = m_tab ? m_tab->state().resizedColumnWidths : QMap<QString, double>();
    const auto &columns = m_model->visibleColumns();
    for (int section = 0; section < columns.size(); ++section) {
        const QString &name = columns.at(section).name;
        // A saved width beats the measured one, and a column that was never measured falls back to
        // the width of its title. The clamp also covers saved values outside the allowed range.
        int width = m_autoWidths.value(name, headerWidth(name));
        if (saved.contains(name))
            width = int(std::lround(saved.value(name)));
        width = std::clamp(width, kMinColumnWidth, kMaxColumnWidth);
        if (std::abs(header->sectionSize(section) - width) > 1)
            header->resizeSection(section, width);
    }
}

void DataGridView::applyHiddenColumns()
{
    QHeaderView *header = m_table->horizontalHeader();
    const auto &columns = m_model->visibleColumns();
    // These columns are hidden in the header only and stay in the model, so the header menu and
    // copySnapshot still list them. Those in m_options.hiddenColumns never reach the model.
    for (int section = 0; section < columns.size(); ++section)
        header->setSectionHidden(section, m_hiddenNames.contains(columns.at(section).name));
}

void DataGridView::applyColumnLayout()
{
    QHeaderView *header = m_table->horizontalHeader();
    const auto &columns = m_model->visibleColumns();
    // Visual order follows the saved name order; unlisted columns keep result order
    // after the listed ones.
    const QStringList order = m_tab ? m_tab->state().columnOrder : QStringList();
    if (!order.isEmpty()) {
        QList<int> sections;
        for (int section = 0; section < columns.size(); ++section)
            sections.append(section);
        // Columns missing from the saved order share the last rank, and the stable sort keeps them
        // in result order: with c, a saved and columns a, b, c, the grid shows c, a, b.
        auto rank = [&](int section) {
            const qsizetype at = order.indexOf(columns.at(section).name);
            return at < 0 ? order.size() : at;
        };
        std::stable_sort(sections.begin(), sections.end(), [&](int a, int b) { return rank(a) < rank(b); });
        for (int visual = 0; visual < sections.size(); ++visual) {
            // Each move shifts the sections to its right, so the visual index is asked afresh
            // every time; the places on the left are already final. The caller must hold
            // m_updating, or each move would be stored as the user's.
            const int current = header->visualIndex(sections.at(visual));
            if (current != visual)
                header->moveSection(current, visual);
        }
    }
    applyHiddenColumns();
    applyWidths();
    applySortIndicator();
}

void DataGridView::applySortIndicator()
{
    QHeaderView *header = m_table->horizontalHeader();
    // The arrow is removed when nothing is sorted, and also when the sorted column is not in the
    // model.
    const int section = m_sort ? m_model->modelColumn(m_sort->index) : -1;
    const Qt::SortOrder order = m_sort && !m_sort->ascending() ? Qt::DescendingOrder : Qt::AscendingOrder;
    if (header->sortIndicatorSection() != section || header->sortIndicatorOrder() != order) {
        const bool updating = m_updating;
        m_updating = true; // the indicator shows a sort, it does not ask for one
        header->setSortIndicator(section, order);
        m_updating = updating;
    }
}

void DataGridView::applyRowHeight(int points)
{
    m_table->verticalHeader()->setDefaultSectionSize(points);
    // The minimum must not exceed the default: a height of 12 gives a minimum of 12, while 24
    // gives 16.
    m_table->verticalHeader()->setMinimumSectionSize(std::min(points, 16));
}

void DataGridView::applyRowNumbers()
{
    AppModel *app = appModelOf(m_tab);
    // Without an AppModel there is no setting to ask, and the numbers are shown.
    m_table->verticalHeader()->setVisible(app ? app->showRowNumbers() : true);
}

// ---- user actions on the header

void DataGridView::onHeaderSortChanged(int section, Qt::SortOrder order)
{
    if (m_updating)
        return;
    const auto &columns = m_model->visibleColumns();
    // The header reports section -1 when its indicator is cleared, which names no column.
    if (section < 0 || section >= columns.size())
        return;
    const ColumnSort sort{columns.at(section).index,
                          order == Qt::AscendingOrder ? ColumnSort::Order::forward : ColumnSort::Order::reverse};
    if (m_sort == sort)
        return;
    m_sort = sort;
    // Either the owner runs a sorted query and hands in a new result, or the rows loaded here are
    // reordered.
    if (m_options.onSort)
        m_options.onSort(sort.index, sort.ascending());
    else
        startLocalSort();
}

void DataGridView::onSectionMoved()
{
    if (m_updating || !m_tab)
        return;
    QHeaderView *header = m_table->horizontalHeader();
    const auto &columns = m_model->visibleColumns();
    QStringList names;
    // Walks the visual order, hidden sections included, so a hidden column returns to its place
    // when it is shown again.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int section = header->logicalIndex(visual);
        if (section >= 0 && section < columns.size())
            names.append(columns.at(section).name);
    }
    TabState state = m_tab->state();
    state.columnOrder = names;
    m_tab->setState(state);
    if (Session *session = m_tab->session())
        session->schedulePersist();
}

void DataGridView::flushResizedWidths()
{
    // Without the flag, a simple click on a title would store the automatic widths as if the user
    // had chosen them.
    if (!m_resizedByUser || !m_tab)
        return;
    m_resizedByUser = false;
    QHeaderView *header = m_table->horizontalHeader();
    const auto &columns = m_model->visibleColumns();
    TabState state = m_tab->state();
    for (int section = 0; section < columns.size(); ++section) {
        // Every shown column is stored, not just the dragged one, so widenForStagedValues leaves
        // all of them alone from then on. A hidden section reports a size of 0, which must not be
        // stored.
        if (!header->isSectionHidden(section))
            state.resizedColumnWidths[columns.at(section).name] = header->sectionSize(section);
    }
    m_tab->setState(state);
    if (Session *session = m_tab->session())
        session->schedulePersist();
}

void DataGridView::toggleColumn(const QString &name)
{
    if (m_hiddenNames.contains(name))
        m_hiddenNames.remove(name);
    else
        m_hiddenNames.insert(name);
    // Hiding and resizing sections raises sectionResized, which would otherwise pass for a drag by
    // the user.
    m_updating = true;
    applyHiddenColumns();
    applyWidths();
    m_updating = false;
    storeCustomization();
}

void DataGridView::showHeaderMenu(const QPoint &position)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const ColumnMeta &column : m_model->visibleColumns()) {
        QAction *action = menu->addAction(column.name);
        action->setCheckable(true);
        action->setChecked(!m_hiddenNames.contains(column.name));
        // The name is copied for the handler, because the menu stays open after this method
        // returns and the column list may be replaced meanwhile.
        const QString name = column.name;
        connect(action, &QAction::triggered, this, [this, name] { toggleColumn(name); });
    }
    menu->popup(menuOrigin(menu->sizeHint(), m_table->horizontalHeader()->viewport()->mapToGlobal(position),
                           roomOf(*window())));
}

// ---- sorting

void DataGridView::startLocalSort()
{
    if (m_options.onSort)
        return; // the owner's query orders the rows
    if (m_sortCancel)
        m_sortCancel->store(true); // a newer sort drops the older one
    m_sortCancel.reset();
    // Raised even when nothing is left to sort, so that an order already queued by an earlier
    // worker is refused when it arrives.
    const quint64 generation = ++m_sortGeneration;
    if (!m_sort) {
        if (m_model->order()) {
            m_model->setOrder(nullptr);
            syncSelectionFromTab();
        }
        Q_EMIT sortApplied();
        return;
    }
    const ResultRows rows = m_model->result().rows; // shares the storage
    const ColumnSort sort = *m_sort;
    if (rows.size() <= kSortInPlaceRows) {
        const std::atomic<bool> never{false};
        // The flag is never set, so an order always comes back and can be taken without a check.
        auto order = sortedOrder(rows, sort, never);
        m_model->setOrder(std::make_shared<const std::vector<qint32>>(std::move(*order)));
        syncSelectionFromTab();
        Q_EMIT sortApplied();
        return;
    }
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_sortCancel = cancel;
    // An order fits only the rows it was made from; on another result its positions could lie
    // outside the storage.
    const QUuid resultID = m_model->result().id;
    QPointer<DataGridView> guard(this);
    // The worker uses only its captured copies. It hands guard on without looking inside, because
    // the view belongs to the GUI thread.
    QThreadPool::globalInstance()->start([guard, rows, sort, cancel, generation, resultID] {
        auto order = sortedOrder(rows, sort, *cancel);
        // A cancelled sort posts nothing, and sortApplied stays silent for it.
        if (!order)
            return;
        auto shared = std::make_shared<const std::vector<qint32>>(std::move(*order));
        // The call is addressed to the application object, which runs it on the GUI thread even if
        // the view is gone by then; guard is tested there.
        QMetaObject::invokeMethod(
            qApp,
            [guard, shared, generation, resultID] {
                if (!guard || guard->m_sortGeneration != generation || guard->m_model->result().id != resultID)
                    return;
                guard->m_sortCancel.reset();
                // The display rows of the selected ids change with the order, so the selection is
                // drawn again right after it.
                guard->m_model->setOrder(shared);
                guard->syncSelectionFromTab();
                Q_EMIT guard->sortApplied();
            },
            Qt::QueuedConnection);
    });
}

// ---- selection

void DataGridView::syncSelectionFromTab()
{
    if (!m_tab)
        return;
    QItemSelection selection;
    const int lastColumn = m_model->columnCount() - 1;
    if (lastColumn >= 0) {
        // Each run becomes one range over all columns, so a selection of every row costs a single
        // range.
        for (const auto &[first, last] : m_model->displayRuns(m_tab->selection()))
            selection.select(m_model->index(first, 0), m_model->index(last, lastColumn));
    }
    // Blocks the selectionChanged handler, which would send the same selection back to the tab.
    // The flag ends up false whatever it was, so call this only outside another guarded stretch.
    m_updating = true;
    m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The cell the keyboard acts on stays in the one row chosen elsewhere, where a typed
    // character goes.
    const QModelIndex current = m_table->currentIndex();
    if (m_tab->selection().size() == 1) {
        // The row is -1 when the selected id is not in this grid, and the current cell then stays.
        // With no current cell the column is -1, which becomes the first column.
        const int row = m_model->displayRow(m_tab->selection().first());
        if (row >= 0 && row != current.row())
            m_table->selectionModel()->setCurrentIndex(m_model->index(row, std::max(current.column(), 0)),
                                                       QItemSelectionModel::NoUpdate);
    }
    m_updating = false;
}

void DataGridView::syncSelectionToTab()
{
    if (!m_tab)
        return;
    // Ctrl+A gives one range of every row, which stays one run of ids.
    QList<RowSelection::Run> runs;
    for (const QItemSelectionRange &range : m_table->selectionModel()->selection())
        runs += m_model->rowIds(range.top(), range.bottom()).runs();
    // The tab answers setSelection with its own signal, which must not select in the table again
    // while the table is reporting.
    m_updating = true;
    m_tab->setSelection(RowSelection::fromRuns(std::move(runs)));
    m_updating = false;
}

void DataGridView::showRowNumberMenu(const QPoint &position)
{
    QHeaderView *rows = m_table->verticalHeader();
    const int row = rows->logicalIndexAt(position);
    // The click was below the last row.
    if (row < 0)
        return;
    // As a right-click on a cell does: a row outside the selection becomes the selection
    // alone. No column was clicked, so the menu is the whole row's.
    if (!m_table->selectionModel()->isRowSelected(row, {})) {
        const QModelIndex first = m_table->model()->index(row, 0);
        m_table->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect
                                                              | QItemSelectionModel::Rows);
    }
    // Has to follow the selection change, whose handler may make the column under the pointer the
    // selected one.
    recordClickedColumn(std::nullopt);
    QMenu *menu = createContextMenu(m_table);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(menuOrigin(menu->sizeHint(), rows->viewport()->mapToGlobal(position), roomOf(*window())));
}

void DataGridView::recordClickedColumn(std::optional<qint64> columnIndex)
{
    if (!m_tab)
        return;
    // Both are set, because the next change of selection copies the hovered column into the
    // selected one and would bring the old column back.
    m_tab->setHoveredColumn(columnIndex);
    m_tab->setSelectedColumn(columnIndex);
}

GridCopySnapshot DataGridView::copySnapshot() const
{
    const QueryResult &result = m_model->result();
    // The snapshot shares the rows and the order and holds its own lists of the rest, so a worker
    // can render it without touching the model or the tab.
    GridCopySnapshot snapshot{result.rows, m_model->order(), m_model->stagedInsertRows(),
                              m_tab ? m_tab->selection() : RowSelection(), m_model->visibleColumns(),
                              m_tab ? m_tab->selectedColumn() : std::nullopt};
    snapshot.columns = result.columns;
    // Only a table tab stages cells, and it holds one page: reading each row's key here
    // stays small.
    if (m_tab && !m_tab->pending().updates.isEmpty()) {
        const auto &updates = m_tab->pending().updates;
        for (qsizetype position = 0; position < result.rows.size(); ++position) {
            const std::optional<RowKey> key = m_tab->rowKey(result.rows.at(position));
            // A row without a key and a row without updates both end at cend(). The staged cells
            // are filed under the position in the result, not the display row.
            if (const auto cells = key ? updates.constFind(*key) : updates.cend(); cells != updates.cend())
                snapshot.stagedCells.insert(position, *cells);
        }
    }
    return snapshot;
}

// ---- copying

QString DataGridView::copyText() const
{
    // Renders on the calling thread whatever the size of the selection, unlike copy().
    return m_tab ? copySnapshot().text() : QString();
}

void DataGridView::copy()
{
    if (m_tab)
        copyRendered([](const GridCopySnapshot &snapshot) { return snapshot.text(); });
}

void DataGridView::copyAs(Exporters::Format format)
{
    if (!m_tab)
        return;
    const TabKind &kind = m_tab->state().kind;
    // Only a table tab has a table to name in the exported text.
    const std::optional<TableRef> table =
        kind.kind == TabKind::table ? std::optional<TableRef>(kind.tableRef) : std::nullopt;
    const SQLDialect dialect = m_tab->session() ? m_tab->session()->dialect() : SQLDialect::postgres;
    // The table and dialect are captured by value, since the rendering may run on a worker after
    // the tab has changed or closed.
    copyRendered([format, table, dialect](const GridCopySnapshot &snapshot) {
        return Exporters::text(format, snapshot.visibleColumns, snapshot.shownSelectedRows(), table, dialect, true);
    });
}

void DataGridView::copyRendered(std::function<QString(const GridCopySnapshot &)> render)
{
    // Starting a copy makes any earlier one that is still rendering out of date, so it cannot
    // overwrite the newer text.
    const quint64 generation = ++m_copyGeneration;
    GridCopySnapshot snapshot = copySnapshot();
    // A selection of 20,000 rows is still rendered here; 20,001 go to the thread pool.
    if (snapshot.selection.size() <= kCopyInPlaceRows) {
        QGuiApplication::clipboard()->setText(render(snapshot));
        Q_EMIT copied();
        return;
    }
    const QUuid resultID = m_model->result().id;
    const quint64 selectionGeneration = m_selectionGeneration;
    QPointer<DataGridView> guard(this);
    QThreadPool::globalInstance()->start([guard, snapshot = std::move(snapshot), render = std::move(render), generation,
                                          resultID, selectionGeneration] {
        QString text = render(snapshot);
        QMetaObject::invokeMethod(
            qApp,
            [guard, text = std::move(text), generation, resultID, selectionGeneration] {
                // Lands only when nothing moved on meanwhile.
                if (!guard || !guard->m_tab || guard->m_copyGeneration != generation
                    || guard->m_model->result().id != resultID || guard->m_selectionGeneration != selectionGeneration)
                    return;
                // The clipboard belongs to the GUI thread, so only the rendering is done by the
                // worker.
                QGuiApplication::clipboard()->setText(text);
                Q_EMIT guard->copied();
            },
            Qt::QueuedConnection);
    });
}

// ---- editing

void DataGridView::editSelected()
{
    // The tab's editing cell is a single address, so exactly one selected row is needed to know
    // where to edit.
    if (!m_options.editable || !m_tab || m_tab->selection().size() != 1)
        return;
    // The column under the pointer comes first, then the one last chosen, then the first column of
    // the model.
    std::optional<qint64> column = m_tab->hoveredColumn();
    if (!column)
        column = m_tab->selectedColumn();
    if (!column) {
        if (m_model->visibleColumns().isEmpty())
            return;
        column = m_model->visibleColumns().first().index;
    }
    // No editor is made here: the tab's editingCellChanged signal leads to syncEditor, which
    // places it.
    m_tab->setEditingCell(CellAddress{m_tab->selection().first(), *column});
}

void DataGridView::editCurrentCell()
{
    const QModelIndex current = m_table->currentIndex();
    const QList<ColumnMeta> &columns = m_model->visibleColumns();
    if (m_tab && current.isValid() && current.column() < columns.size())
        m_tab->setSelectedColumn(columns.at(current.column()).index);
    // editSelected prefers the hovered column, so it is cleared to let the keyboard's current cell
    // win over the pointer.
    if (m_tab)
        m_tab->setHoveredColumn(std::nullopt);
    editSelected();
}

bool DataGridView::typeIntoCurrentCell(const QString &text)
{
    editCurrentCell();
    GridCellEditor *typing = editor();
    // No editor is open when the grid is not editable or when the selection is not a single row;
    // the text is then not used.
    if (!typing)
        return false;
    typing->replaceText(text);
    return true;
}

bool DataGridView::pickCurrentCell()
{
    const QModelIndex current = m_table->currentIndex();
    const QList<ColumnMeta> &columns = m_model->visibleColumns();
    // The foreign key is checked before editing starts, so a cell that refers to no other table is
    // not opened just to fail.
    if (!m_options.editable || !m_tab || !current.isValid() || current.column() >= columns.size()
        || !m_tab->foreignKeyOf(columns.at(current.column()).name))
        return false;
    editCurrentCell();
    GridCellEditor *picking = editor();
    return picking && picking->openPicker();
}

GridCellEditor *DataGridView::editor() const
{
    return m_editorIndex.isValid() ? qobject_cast<GridCellEditor *>(m_table->indexWidget(m_editorIndex)) : nullptr;
}

void DataGridView::moveDown(const CellAddress &edited)
{
    // The cell is found by id and column index, since a sort or a new insert may have moved it
    // while it was edited.
    const int row = m_model->displayRow(edited.row);
    const int column = m_model->modelColumn(edited.column);
    if (!m_tab || row < 0 || column < 0)
        return;
    // On the last row the cell stays where it is: with 10 rows, row 9 gives min(10, 9) = 9.
    const int below = std::min(row + 1, m_model->rowCount() - 1);
    m_tab->setHoveredColumn(std::nullopt); // the keyboard's column, not the pointer's
    m_table->setCurrentIndex(m_model->index(below, column));
    m_tab->setSelectedColumn(edited.column);
}

void DataGridView::syncEditor()
{
    if (!m_tab)
        return;
    const std::optional<CellAddress> cell = m_tab->editingCell();
    // The target stays invalid when the tab edits nothing, or when the cell's row or column is not
    // in this grid. Either way an open editor is closed below.
    QModelIndex target;
    if (cell) {
        const int row = m_model->displayRow(cell->row);
        const int column = m_model->modelColumn(cell->column);
        if (row >= 0 && column >= 0)
            target = m_model->index(row, column);
    }
    // The right editor is already open and is left alone, along with what has been typed into it.
    // The index is persistent, so it still names that cell after rows are added.
    if (m_editorIndex.isValid() && m_editorIndex == target)
        return;
    if (m_editorIndex.isValid()) {
        QWidget *editor = m_table->indexWidget(m_editorIndex);
        // The focus goes back to the grid before the editor hides: a hidden focused
        // widget hands the focus on as Tab does, which would move the current cell.
        if (editor && editor->hasFocus())
            m_table->setFocus(Qt::OtherFocusReason);
        if (editor)
            editor->hide(); // gone from the screen now, deleted once its own handlers return
        m_table->setIndexWidget(m_editorIndex, nullptr);
        m_editorIndex = QPersistentModelIndex();
    }
    if (!target.isValid())
        return;
    m_table->scrollTo(target);
    // The edited cell becomes the keyboard's cell, its row the selection: after Escape
    // the arrows move on from there, and typing goes where the mark is.
    m_updating = true;
    m_table->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_updating = false;
    // The handler was blocked during the change above, so the tab is told of the new selection
    // here.
    syncSelectionToTab();
    // row() supplies the values in full, whereas the text the grid displays is cut short and must
    // not be what gets edited.
    auto *editor = new GridCellEditor(m_tab, m_model->row(target.row()), m_model->visibleColumns().at(target.column()));
    m_table->setIndexWidget(target, editor);
    m_editorIndex = target;
    // The address is copied, because the local variable is gone by the time the editor submits.
    connect(editor, &GridCellEditor::submitted, this, [this, edited = *cell] { moveDown(edited); });
    editor->setFocus(Qt::OtherFocusReason);
}

} // namespace marlox
