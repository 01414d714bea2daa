/*
 * Shows the one selected row of a tab, either as a searchable list of fields or as a single field
 * in an editor, and a placeholder when there is no such row. Signals of the tab and its session,
 * the search text and the mode switch lead to refresh(), which repeats refreshNow() until no
 * further request came in meanwhile. A pass takes the result, then the row, then fills both modes.
 * The field list and the cell body are set up afresh only when a key string of result, row and
 * columns changes; otherwise they just receive the new row. A long row is decoded off the GUI
 * thread by readRow(), which then asks for another refresh.
 */
#include "views/inspector/InspectorView.h"

#include "concurrency/TextWork.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "views/inspector/CellEditor.h"
#include "views/shared/Divider.h"
#include "views/shared/FieldFrame.h"
#include "views/inspector/FieldList.h"
#include "views/shared/ContentUnavailableView.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SearchField.h"
#include "views/shared/SegmentedControl.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace marlox {

namespace {

// The field search: spaces and tabs around it do not count, nor does letter case.
QString searchTerm(const QString &filter)
{
    // Only spaces and tabs are cut, and only at the ends: " id " becomes "id", while a blank
    // inside the term stays and has to match. A term of nothing but blanks becomes empty, which
    // showRowMode() takes as no filter.
    qsizetype begin = 0;
    qsizetype end = filter.size();
    const auto space = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && space(filter.at(begin)))
        ++begin;
    while (end > begin && space(filter.at(end - 1)))
        --end;
    return filter.mid(begin, end - begin).toLower();
}

void retire(QWidget *widget)
{
    // The pointers handed in start out null, so the first replacement of each has nothing to
    // retire.
    if (!widget)
        return;
    // Deletion waits for the event loop, so the widget has to leave the screen now or it could
    // show beside its replacement until then.
    widget->hide();
    widget->deleteLater(); // it may be handling the event that led here
}

bool isTableTab(const TabModel &tab)
{
    return tab.state().kind.kind == TabKind::table;
}

} // namespace

InspectorView::InspectorView(TabModel *tab, QWidget *parent) : QWidget(parent), m_tab(tab)
{
    setFont(Fonts::ui(13));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);
    // The pages must exist before the first refresh(), which uses them without testing for null.
    buildInspector();

    if (m_tab) {
        for (auto signal : {&TabModel::resultChanged, &TabModel::resultsChanged, &TabModel::selectedResultIndexChanged,
                            &TabModel::selectionChanged, &TabModel::selectedColumnChanged, &TabModel::pendingChanged,
                            &TabModel::rowIdentifierChanged, &TabModel::stateChanged})
            connect(m_tab, signal, this, &InspectorView::refresh);
        // changingRows() and applyingTab() feed stagingWaits(), so the cell has to be looked at
        // again when either changes.
        if (Session *session = m_tab->session()) {
            for (auto signal : {&Session::changingRowsChanged, &Session::applyingTabChanged, &Session::configChanged})
                connect(session, signal, this, &InspectorView::refresh);
        }
    }
    refresh();
}

void InspectorView::buildInspector()
{
    m_inspector = new QWidget(m_pages);
    auto *column = new QVBoxLayout(m_inspector);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_mode = new SegmentedControl({QStringLiteral("Row"), QStringLiteral("Cell")}, m_inspector);
    m_mode->setAccessibleName(QStringLiteral("Inspect"));
    auto *modeRow = new QHBoxLayout;
    modeRow->setContentsMargins(12, 12, 12, 12);
    modeRow->addWidget(m_mode);
    column->addLayout(modeRow);
    // Index 0 is Row and 1 is Cell, the order in which the two pages are added to m_modes below;
    // refreshNow() sets both from m_showsCell and relies on that order.
    connect(m_mode, &SegmentedControl::activated, this, [this](int index) { setShowsCell(index == 1); });

    m_modes = new QStackedWidget(m_inspector);
    column->addWidget(m_modes, 1);

    // Row mode: the field search over the list of fields.
    auto *rowPage = new QWidget(m_modes);
    auto *rowColumn = new QVBoxLayout(rowPage);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(0);
    auto *searchBox = new FieldFrame(rowPage, 6, false);
    auto *searchContent = new SearchField(QStringLiteral("Find a field"), QStringLiteral("Clear field search"),
                                          int(Fonts::scaled(14)), searchBox);
    m_search = searchContent->lineEdit();
    m_clearSearch = searchContent->clearButton();
    searchBox->setContent(searchContent, 8, 8);
    auto *searchPadding = new QHBoxLayout;
    searchPadding->setContentsMargins(12, 0, 12, 12);
    searchPadding->addWidget(searchBox);
    rowColumn->addLayout(searchPadding);
    rowColumn->addWidget(new Divider(rowPage));
    m_listArea = new QStackedWidget(rowPage);
    m_list = new FieldList(m_tab, m_listArea);
    m_listArea->addWidget(m_list);
    rowColumn->addWidget(m_listArea, 1);
    m_modes->addWidget(rowPage);
    // textChanged, unlike textEdited, also reports changes made by code, so m_fieldFilter follows
    // the box however its text is changed.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_fieldFilter = text;
        refresh();
    });

    // Cell mode: the field menu over the cell editor.
    auto *cellPage = new QWidget(m_modes);
    // Kept as a member because showCellMode() swaps the body under the menu each time the cell's
    // key changes.
    m_cellColumn = new QVBoxLayout(cellPage);
    m_cellColumn->setContentsMargins(0, 0, 0, 0);
    m_cellColumn->setSpacing(0);
    m_fieldPicker = new QComboBox(cellPage);
    m_fieldPicker->setAccessibleName(QStringLiteral("Field"));
    auto *pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(12, 0, 12, 0);
    pickerRow->addWidget(m_fieldPicker);
    m_cellColumn->addLayout(pickerRow);
    m_modes->addWidget(cellPage);
    // QComboBox sends activated for a choice of the user, not for setCurrentIndex(), so showing
    // the tab's selected column in the menu does not write it back to the tab.
    connect(m_fieldPicker, &QComboBox::activated, this, [this](int item) {
        if (!m_tab)
            return;
        const qsizetype field = item - 1; // the first item is "Select a field"
        // The tab is given the column's own index, not its place in the menu. With column 1
        // hidden, item 2 is field 1, which is column 2. Item 0 gives field -1 and clears the
        // selected column.
        m_tab->setSelectedColumn(field >= 0 && field < m_pickerFields.size()
                                     ? std::optional<qint64>(m_pickerFields.at(field).index)
                                     : std::nullopt);
    });

    m_pages->addWidget(m_inspector);
}

std::optional<QueryResult> InspectorView::shownResult() const
{
    if (!m_tab)
        return std::nullopt;
    if (isTableTab(*m_tab))
        return m_tab->result();
    // The index can lie outside the list, for example when the list is empty; that counts as no
    // result.
    const qint64 index = m_tab->selectedResultIndex();
    if (index < 0 || index >= m_tab->results().size())
        return std::nullopt;
    return m_tab->results().at(index);
}

std::optional<ResultRow> InspectorView::shownRow(const QueryResult &result)
{
    // Without exactly one selected row the kept row is dropped. That also ends isReadingRow(), so
    // the placeholder can show, and makes readRow() discard a decode still under way.
    const RowSelection &selection = m_tab->selection();
    if (selection.size() != 1) {
        m_readRow.reset();
        return std::nullopt;
    }
    const qint64 id = selection.first();
    // Staged inserts have negative ids. Their values are looked up by column name in the order of
    // the result's columns, so that value and column line up by position.
    if (id < 0) {
        if (const std::optional<InsertRow> insert = m_tab->insertedRow(id)) {
            ResultRow row{id, {}};
            for (const ColumnMeta &column : result.columns)
                row.values.append(insert->values.value(column.name));
            return row;
        }
    }
    // While a long row is being decoded the entry matches but has no row yet: the caller gets
    // nothing, and no second read is started.
    if (m_readRow && m_readRow->resultID == result.id && m_readRow->rowID == id)
        return m_readRow->row;
    // Dropped before the search, so that an id not found in the page leaves no entry behind and
    // isReadingRow() stays false.
    m_readRow.reset();
    for (qsizetype position = 0; position < result.rows.size(); ++position) {
        if (result.rows.rowId(position) != id)
            continue;
        // The entry is made before any decoding: readRow() copies it at its start, and an entry
        // without a row is what marks the read as under way.
        m_readRow = ReadRow{result.id, id, std::nullopt};
        qsizetype bytes = 0;
        // The size is added up from the raw bytes, before any text is made of them; a cell without
        // a value counts as 0.
        for (qsizetype column = 0; column < result.rows.cellCount(position); ++column)
            bytes += result.rows.utf8(position, column).value_or(QByteArrayView()).size();
        // The limit is 1 << 18 = 262144 bytes: a row of exactly that size is still decoded here,
        // one of 262145 is handed to readRow().
        if (bytes > kRowReadInPlace) {
            readRow(result.rows, position);
            return std::nullopt;
        }
        m_readRow->row = result.rows.at(position);
        return m_readRow->row;
    }
    return std::nullopt;
}

// The rows are taken by value because the coroutine goes on after shownRow() has returned and its
// result may be gone.
QCoro::Task<void> InspectorView::readRow(ResultRows rows, qsizetype position)
{
    // Copied before the wait, since m_readRow may stand for another row, or for none, by the time
    // the text is there.
    const ReadRow reading = *m_readRow;
    const QPointer<InspectorView> self(this);
    auto decoding = offGuiThread([rows, position] { return rows.at(position); });
    ResultRow row = co_await std::move(decoding);
    // The view is tested first, as m_readRow is its member. If the selection or the result has
    // moved on, the text belongs to a row no longer wanted and is dropped without a refresh.
    if (!self || !m_readRow || m_readRow->resultID != reading.resultID || m_readRow->rowID != reading.rowID)
        co_return;
    m_readRow->row = std::move(row);
    refresh();
}

QList<ColumnMeta> InspectorView::fields(const QueryResult &result) const
{
    if (!isTableTab(*m_tab))
        return result.columns;
    // Hidden columns are matched by their index field. Of columns 0, 1 and 2 with 1 hidden, 0 and
    // 2 remain, so from here on a place in the list is not a column index.
    const QSet<qint64> hidden = m_tab->hiddenColumnIndexes();
    QList<ColumnMeta> shown;
    for (const ColumnMeta &column : result.columns) {
        if (!hidden.contains(column.index))
            shown.append(column);
    }
    return shown;
}

bool InspectorView::stagingWaits() const
{
    // A row change anywhere in the session counts, but an apply only when it is this tab's. A tab
    // without a session never waits.
    const Session *session = m_tab->session();
    return session && (session->changingRows() || session->applyingTab() == m_tab->id());
}

bool InspectorView::isEditable(const ResultRow &row) const
{
    if (!isTableTab(*m_tab) || !m_tab->isEditable())
        return false;
    // A staged insert is not looked up among the staged deletes; the tab being editable is enough.
    if (row.id < 0)
        return true;
    // A row for which the tab has no key cannot be found among the staged deletes, so it stays
    // editable here.
    const std::optional<RowKey> key = m_tab->rowKey(row);
    return !key || !m_tab->pending().deletes.contains(*key);
}

void InspectorView::setShowsCell(bool showsCell)
{
    m_showsCell = showsCell;
    refresh();
}

void InspectorView::refresh()
{
    // Editors made here take the focus and so select their column, which asks again.
    if (m_refreshing) {
        // The nested call returns at once and leaves the work to the loop below, so widgets are
        // not replaced while they are still being set up. Several requests during one pass cost
        // only one more pass.
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    do {
        // Cleared before the pass, not after it, or a request made during the pass would be lost.
        m_refreshAgain = false;
        refreshNow();
    } while (m_refreshAgain);
    m_refreshing = false;
}

void InspectorView::refreshNow()
{
    if (!m_tab)
        return;
    const std::optional<QueryResult> result = shownResult();
    // shownRow() is not called without a result, so its kept row is dropped here; a read still
    // under way would otherwise hold back the placeholder below.
    if (!result)
        m_readRow.reset();
    const std::optional<ResultRow> row = result ? shownRow(*result) : std::nullopt;
    // What shows stays while a long row is being read.
    if (!row && isReadingRow())
        return;
    if (!row) {
        // One selected row that is not in the result reads the same as none, "No row selected";
        // three give "3 rows selected".
        const qsizetype selected = m_tab->selection().size();
        showPlaceholder(selected < 2 ? QStringLiteral("No row selected")
                                     : QString::number(selected) + QStringLiteral(" rows selected"));
        return;
    }
    m_pages->setCurrentWidget(m_inspector);
    m_mode->setCurrentIndex(m_showsCell ? 1 : 0);
    m_modes->setCurrentIndex(m_showsCell ? 1 : 0);
    // Both modes are brought up to date whichever one shows, with the same row and the same answer
    // on editing.
    const bool editable = isEditable(*row);
    showRowMode(*result, *row, editable);
    showCellMode(*result, *row, editable);
}

void InspectorView::showPlaceholder(const QString &title)
{
    // The placeholder is kept while its title stays the same; going from 2 to 3 selected rows
    // changes the title and makes a new one.
    if (!m_placeholder || m_placeholderTitle != title) {
        retire(m_placeholder);
        m_placeholder = new ContentUnavailableView(title, QStringLiteral("rectangle.and.text.magnifyingglass"),
                                                   QStringLiteral("Select a single row to inspect and edit its values."),
                                                   m_pages);
        m_placeholderTitle = title;
        m_pages->addWidget(m_placeholder);
    }
    m_pages->setCurrentWidget(m_placeholder);
}

void InspectorView::showRowMode(const QueryResult &result, const ResultRow &row, bool editable)
{
    const QString term = searchTerm(m_fieldFilter);
    QList<ColumnMeta> listed;
    // Row 7 with columns 0 and 2 listed gives the result's id followed by "/7/0/2". Values and
    // editability are not in the key, so when only they change the list is refreshed instead of
    // being given its fields anew.
    QString key = result.id.toString() + u'/' + QString::number(row.id);
    for (const ColumnMeta &column : fields(result)) {
        if (term.isEmpty() || column.name.toLower().contains(term)) {
            listed.append(column);
            key += u'/' + QString::number(column.index);
        }
    }
    if (key != m_listKey) {
        m_listKey = key;
        m_list->setFields(listed, row, editable);
    } else {
        m_list->refresh(row, editable);
    }

    if (!listed.isEmpty()) {
        m_listArea->setCurrentWidget(m_list);
        return;
    }
    // The view carries the search text in its title, so a new one is made at each pass that lists
    // no field.
    retire(m_noResults);
    m_noResults = new ContentUnavailableView(QStringLiteral("No Results for “") + m_fieldFilter + QStringLiteral("”"),
                                             QStringLiteral("magnifyingglass"),
                                             QStringLiteral("Check the spelling or try a new search."), m_listArea);
    m_listArea->addWidget(m_noResults);
    m_listArea->setCurrentWidget(m_noResults);
}

void InspectorView::showCellMode(const QueryResult &result, const ResultRow &row, bool editable)
{
    const QList<ColumnMeta> all = fields(result);
    if (all != m_pickerFields) {
        // Must match the menu item for item, since the handler of the menu turns item n into field
        // n - 1.
        m_pickerFields = all;
        const QSignalBlocker block(m_fieldPicker);
        m_fieldPicker->clear();
        m_fieldPicker->addItem(QStringLiteral("Select a field"));
        for (const ColumnMeta &column : all)
            m_fieldPicker->addItem(column.name);
    }
    const std::optional<qint64> selected = m_tab->selectedColumn();
    // Stays -1 when no column is selected or the selected one is hidden or not in this result.
    qsizetype chosen = -1;
    for (qsizetype i = 0; selected && i < all.size(); ++i) {
        if (all.at(i).index == *selected) {
            chosen = i;
            break;
        }
    }
    {
        const QSignalBlocker block(m_fieldPicker);
        // The first item is the prompt, so field 2 is item 3 and -1 becomes item 0.
        m_fieldPicker->setCurrentIndex(int(chosen + 1));
    }

    // While a row change or the tab's apply runs the cell is read only for the while: its
    // editor stays, with what was typed, and one of a long value is not loaded again.
    const bool editableOnceFree = editable || stagingWaits();
    // For row 7 and column 2 the key ends in "-7-2-e" when the cell is editable or staging waits,
    // and in "-7-2" otherwise. The end of a wait therefore keeps the editor of an editable cell,
    // while a row staged for deletion gets a new one.
    const QString key = chosen < 0 ? QString()
                                   : result.id.toString(QUuid::WithoutBraces) + u'-' + QString::number(row.id) + u'-'
            + QString::number(all.at(chosen).index) + (editableOnceFree ? QStringLiteral("-e") : QString());
    // With no field chosen the key is empty, as m_cellKey is at the start; without the test of
    // m_cellBody the first pass would make no body at all.
    if (m_cellBody && key == m_cellKey) {
        if (CellEditor *editor = cellEditor()) {
            editor->setEditable(editable);
            editor->setRow(row);
        }
        return;
    }
    m_cellKey = key;
    QWidget *body = chosen < 0 ? static_cast<QWidget *>(new ContentUnavailableView(
                                     QStringLiteral("No cell selected"), QStringLiteral("square.dashed"),
                                     QStringLiteral("Choose a field from the menu above."), this))
                               : new CellEditor(m_tab, row, all.at(chosen), editable, this);
    // retire() deletes only later, so until then the old body would remain an item of the layout
    // beside the new one.
    if (m_cellBody)
        m_cellColumn->removeWidget(m_cellBody);
    retire(m_cellBody);
    m_cellBody = body;
    m_cellColumn->addWidget(body, 1);
}

ContentUnavailableView *InspectorView::placeholder() const
{
    // m_placeholder stays set after a row shows again, so the current page decides and not the
    // pointer.
    return m_pages->currentWidget() == m_placeholder ? qobject_cast<ContentUnavailableView *>(m_placeholder) : nullptr;
}

ContentUnavailableView *InspectorView::noSearchResults() const
{
    // m_listArea keeps its current page while the placeholder covers the inspector, so the outer
    // page has to be tested as well.
    return m_pages->currentWidget() == m_inspector && m_listArea->currentWidget() == m_noResults
        ? qobject_cast<ContentUnavailableView *>(m_noResults)
        : nullptr;
}

CellEditor *InspectorView::cellEditor() const
{
    // The cell body is either an editor or a placeholder; the cast gives null for the other kind
    // and before there is a body.
    return qobject_cast<CellEditor *>(m_cellBody);
}

ContentUnavailableView *InspectorView::noCellPlaceholder() const
{
    return qobject_cast<ContentUnavailableView *>(m_cellBody);
}

} // namespace marlox
