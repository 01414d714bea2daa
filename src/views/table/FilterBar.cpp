/*
 * Edits a tab's filters as a list of condition rows plus one free-text condition. The draft held
 * by the tab is the one source of truth: a control's edit is written to a copy of the draft, which
 * is handed back with setFilterDraft(), and the draft's change signal runs sync(), which brings
 * rows, text field and buttons in line with it. Because this is a circle, the code that fills the
 * controls must not look like a user's edit. Adding or editing a condition changes just the draft;
 * apply() puts it into effect and loads the page, and removing or clearing calls it at once.
 */
#include "views/table/FilterBar.h"

#include "session/Session.h"
#include "session/TabModel.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/LongValue.h"
#include "views/shared/SheetParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace marlox {

namespace {

// The column picker's names: a name the table no longer has stays first, so the
// condition still shows what it filters on.
QStringList columnOptions(const QString &column, const QStringList &columns)
{
    // An empty column name is not added. For columns id and name, a filter on age gives age, id,
    // name.
    QStringList options = columns;
    if (!column.isEmpty() && !columns.contains(column))
        options.prepend(column);
    return options;
}

void fillPicker(QComboBox &picker, const QStringList &options, const QString &current)
{
    QStringList shown;
    for (int i = 0; i < picker.count(); ++i)
        shown.append(picker.itemText(i));
    // Both the refill and the new index would emit currentTextChanged, which the row reports as an
    // edit, so the picker is silent until this function returns.
    const QSignalBlocker quiet(&picker);
    if (shown != options) {
        picker.clear();
        picker.addItems(options);
    }
    // A name that is not among the options gives index -1, which leaves the picker with nothing
    // selected.
    picker.setCurrentIndex(options.indexOf(current));
}

} // namespace

FilterConditionRow::FilterConditionRow(const Filter &filter, const QStringList &columns, QWidget *parent)
    : QWidget(parent), m_id(filter.id)
{
    setObjectName(QStringLiteral("filterCondition"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_enabled = new QCheckBox(this);
    m_enabled->setObjectName(QStringLiteral("conditionEnabled"));
    m_enabled->setAccessibleName(tr("Enable condition"));
    row->addWidget(m_enabled);

    auto *editors = new QWidget(this);
    m_editors = new QBoxLayout(QBoxLayout::LeftToRight, editors);
    m_editors->setContentsMargins(0, 0, 0, 0);
    m_editors->setSpacing(8);
    auto *selectors = new QWidget(editors);
    auto *selectorRow = new QHBoxLayout(selectors);
    selectorRow->setContentsMargins(0, 0, 0, 0);
    selectorRow->setSpacing(8);
    selectors->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_column = new QComboBox(selectors);
    m_column->setObjectName(QStringLiteral("columnPicker"));
    m_column->setAccessibleName(tr("Column"));
    m_column->setFixedWidth(150);
    m_operator = new QComboBox(selectors);
    m_operator->setObjectName(QStringLiteral("operatorPicker"));
    m_operator->setAccessibleName(tr("Operator"));
    m_operator->setFixedWidth(120);
    // The items stand in the order of allFilterOps(); current() and display() turn an index into
    // an operator and back by that order, so the picker must not be sorted or given extra items.
    for (FilterOp op : allFilterOps())
        m_operator->addItem(toString(op));
    selectorRow->addWidget(m_column);
    selectorRow->addWidget(m_operator);
    m_editors->addWidget(selectors, 0, Qt::AlignLeft);
    m_value = new QLineEdit(editors);
    m_value->setObjectName(QStringLiteral("valueField"));
    LongValue::holdAnyLength(*m_value);
    m_value->setMinimumWidth(100);
    m_editors->addWidget(m_value, 1);
    // Stands in for the value field when the operator takes no value: it takes up the free width,
    // so the pickers stay at the left. Its height of 0 keeps it from adding a tall empty line in
    // the stacked layout.
    m_valueSpace = new QWidget(editors);
    m_valueSpace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_valueSpace->setFixedHeight(0);
    m_editors->addWidget(m_valueSpace, 1);
    row->addWidget(editors, 1);

    auto *remove = new QToolButton(this);
    remove->setObjectName(QStringLiteral("removeCondition"));
    remove->setIcon(Icons::symbol(QStringLiteral("minus.circle")));
    remove->setAutoRaise(true);
    remove->setToolTip(tr("Remove condition"));
    remove->setAccessibleName(tr("Remove condition"));
    row->addWidget(remove);

    // Filled before the signals are connected, so building a row reports no edit.
    display(filter, columns);
    connect(m_enabled, &QCheckBox::toggled, this, [this] { Q_EMIT edited(current()); });
    connect(m_column, &QComboBox::currentTextChanged, this, [this] { Q_EMIT edited(current()); });
    connect(m_operator, &QComboBox::currentIndexChanged, this, [this] { Q_EMIT edited(current()); });
    // textEdited comes from typing and not from setText(), so display() can set this field without
    // a signal blocker, unlike the check box and the pickers.
    connect(m_value, &QLineEdit::textEdited, this, [this] { Q_EMIT edited(current()); });
    connect(m_value, &QLineEdit::returnPressed, this, &FilterConditionRow::applyRequested);
    connect(remove, &QToolButton::clicked, this, [this] { Q_EMIT removeRequested(m_id); });
}

Filter FilterConditionRow::current() const
{
    Filter filter;
    filter.id = m_id;
    filter.enabled = m_enabled->isChecked();
    filter.column = m_column->currentText();
    // With nothing selected the index is -1, which is outside the list, and value() then falls
    // back to eq.
    filter.op = allFilterOps().value(m_operator->currentIndex(), FilterOp::eq);
    filter.value = m_value->text();
    return filter;
}

// Brings the controls in line with a stored condition without emitting edited(). The value is set
// just when it differs, because setText() moves the cursor to the end, which would disturb typing
// in the middle of the text each time the draft comes back through sync().
void FilterConditionRow::display(const Filter &filter, const QStringList &columns)
{
    {
        const QSignalBlocker quiet(m_enabled);
        m_enabled->setChecked(filter.enabled);
    }
    fillPicker(*m_column, columnOptions(filter.column, columns), filter.column);
    {
        const QSignalBlocker quiet(m_operator);
        m_operator->setCurrentIndex(allFilterOps().indexOf(filter.op));
    }
    // The value stays stored while an operator without one hides its field.
    if (m_value->text() != filter.value)
        m_value->setText(filter.value);
    m_value->setPlaceholderText(filter.op == FilterOp::inList ? tr("a, b, c") : tr("Value"));
    // One of the field and its placeholder space is shown at a time, so the editors keep one
    // stretching item either way.
    m_value->setVisible(needsValue(filter.op));
    m_valueSpace->setVisible(!needsValue(filter.op));
}

// Compact puts the value under the two pickers instead of beside them; the check box and the
// remove button stay at the sides.
void FilterConditionRow::setCompact(bool compact)
{
    m_compact = compact;
    m_editors->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_editors->setSpacing(compact ? 6 : 8);
}

FilterBar::FilterBar(TabModel *tab, QWidget *parent) : QWidget(parent), m_tab(tab)
{
    setObjectName(QStringLiteral("filterBar"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(8);

    auto *rows = new QWidget(this);
    m_rowStack = new QVBoxLayout(rows);
    m_rowStack->setContentsMargins(0, 0, 0, 0);
    m_rowStack->setSpacing(8);
    stack->addWidget(rows);

    m_rawSection = new QWidget(this);
    m_rawSection->setObjectName(QStringLiteral("rawSection"));
    auto *rawStack = new QVBoxLayout(m_rawSection);
    rawStack->setContentsMargins(0, 0, 0, 0);
    rawStack->setSpacing(4);
    m_rawCaption = new QLabel(m_rawSection);
    m_rawCaption->setObjectName(QStringLiteral("rawCaption"));
    m_rawCaption->setFont(Fonts::caption());
    SheetParts::makeSecondary(*m_rawCaption);
    m_raw = new QLineEdit(m_rawSection);
    LongValue::holdAnyLength(*m_raw);
    m_raw->setObjectName(QStringLiteral("rawWhere"));
    m_raw->setFont(Fonts::fixed(12));
    rawStack->addWidget(m_rawCaption);
    rawStack->addWidget(m_raw);
    stack->addWidget(m_rawSection);
    connect(m_raw, &QLineEdit::textEdited, this, [this](const QString &text) {
        // The draft is copied, changed in one place and set as a whole, so the conditions in it
        // are carried along unchanged.
        TabState draft = m_tab->filterDraft();
        draft.rawWhere = text;
        m_tab->setFilterDraft(draft);
    });
    connect(m_raw, &QLineEdit::returnPressed, this, [this] { apply(); });

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_add = new QPushButton(Icons::symbol(QStringLiteral("plus")), tr("Add Condition"), this);
    m_add->setObjectName(QStringLiteral("addCondition"));
    connect(m_add, &QPushButton::clicked, this, &FilterBar::addCondition);
    m_apply = new QToolButton(this);
    m_apply->setObjectName(QStringLiteral("applyFilters"));
    m_apply->setPopupMode(QToolButton::MenuButtonPopup);
    m_apply->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_apply->setToolTip(tr("Apply filters; use the menu to match all (AND) or any (OR) conditions"));
    m_apply->setStyleSheet(QStringLiteral("QToolButton { background: palette(highlight); color: white;"
                                          " border-radius: 6px; padding: 4px 14px; }"));
    // Without a conjunction apply() keeps the one the groups already have; the two menu entries
    // below pass theirs.
    connect(m_apply, &QToolButton::clicked, this, [this] { apply(); });
    auto *menu = new QMenu(m_apply);
    m_applyAnd = menu->addAction(tr("Apply with AND — match all"), this, [this] { apply(Conjunction::and_); });
    m_applyOr = menu->addAction(tr("Apply with OR — match any"), this, [this] { apply(Conjunction::or_); });
    menu->addSeparator();
    m_editAsText = menu->addAction(QString(), this, &FilterBar::editAsText);
    m_apply->setMenu(menu);
    m_clear = new QPushButton(tr("Clear"), this);
    m_clear->setObjectName(QStringLiteral("clearFilters"));
    connect(m_clear, &QPushButton::clicked, this, &FilterBar::clear);
    buttons->addWidget(m_add);
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    buttons->addWidget(m_clear);
    stack->addLayout(buttons);

    // The draft, the table's columns and the connection's settings all decide what the bar shows,
    // so a change to one of them runs the full sync(). The call after the connections fills the
    // bar the first time.
    connect(tab, &TabModel::filterDraftChanged, this, &FilterBar::sync);
    connect(tab, &TabModel::columnsInfoChanged, this, &FilterBar::sync);
    connect(tab->session(), &Session::configChanged, this, &FilterBar::sync);
    sync();
}

// Read from the session at each call and not stored, so a sync() after a configuration change
// picks up the new kind.
bool FilterBar::isMongo() const { return m_tab->session()->config().kind == DatabaseKind::mongo; }

QStringList FilterBar::columnNames() const
{
    QStringList names;
    for (const ColumnInfo &column : m_tab->columnsInfo())
        names.append(column.name);
    return names;
}

// Counts the filters of all groups, disabled ones included. Groups themselves are not counted,
// since a group may be empty.
qsizetype FilterBar::conditionCount() const
{
    qsizetype count = 0;
    for (const FilterGroup &group : m_tab->filterDraft().filterGroups)
        count += group.filters.size();
    return count;
}

// Rows are replaced just when the list of ids differs in content or order. Otherwise the existing
// rows are updated in place, which keeps the keyboard focus and cursor of the one being edited.
void FilterBar::sync()
{
    const TabState &draft = m_tab->filterDraft();
    QList<QUuid> ids;
    for (const FilterGroup &group : draft.filterGroups)
        for (const Filter &filter : group.filters)
            ids.append(filter.id);
    // Must be worked out before rebuildRows(), which overwrites m_rowIDs. Going from two ids to
    // three counts as grown, while swapping one id for another does not.
    const bool grew = ids.size() > m_rowIDs.size();
    if (ids != m_rowIDs)
        rebuildRows();
    const QStringList columns = columnNames();
    // Rows and filters are walked in the same flattened order, group by group; m_rows[index]
    // matches its filter because rebuildRows() uses that order too.
    qsizetype index = 0;
    for (const FilterGroup &group : draft.filterGroups)
        for (const Filter &filter : group.filters)
            m_rows[index++]->display(filter, columns);

    const bool mongo = isMongo();
    m_rawCaption->setText(mongo ? tr("JSON filter") : tr("SQL filter"));
    m_raw->setPlaceholderText(mongo ? tr("JSON filter document") : tr("WHERE condition"));
    if (m_raw->text() != draft.rawWhere)
        m_raw->setText(draft.rawWhere);
    // isHidden() tells whether the section itself is hidden, whereas isVisible() would also be
    // false whenever the bar is off screen.
    const bool rawWasShown = !m_rawSection->isHidden();
    // The section stays open while it holds text, and m_showRaw keeps it open when the text is
    // empty.
    m_rawSection->setVisible(m_showRaw || !draft.rawWhere.isEmpty());
    // The field takes the keyboard each time it comes on screen.
    if (!rawWasShown && !m_rawSection->isHidden() && m_shownOnce)
        m_raw->setFocus();
    refreshButtons();
    // Before the first show, a growing list is just the draft being filled in, so focus is left to
    // showEvent().
    if (grew && m_shownOnce)
        focusLastCondition();
}

// Deletes the old rows and builds new ones from the draft; m_rows and m_rowIDs are filled together
// and must stay the same length and order, as sync() relies on both.
void FilterBar::rebuildRows()
{
    qDeleteAll(m_rows);
    m_rows.clear();
    m_rowIDs.clear();
    const QStringList columns = columnNames();
    for (const FilterGroup &group : m_tab->filterDraft().filterGroups) {
        for (const Filter &filter : group.filters) {
            auto *row = new FilterConditionRow(filter, columns, this);
            // resizeEvent() tells the rows about the layout just when it changes, so a new row has
            // to be given the current one here.
            row->setCompact(m_compact);
            connect(row, &FilterConditionRow::edited, this, &FilterBar::editCondition);
            connect(row, &FilterConditionRow::removeRequested, this, &FilterBar::removeCondition);
            connect(row, &FilterConditionRow::applyRequested, this, [this] { apply(); });
            m_rowStack->addWidget(row);
            m_rows.append(row);
            m_rowIDs.append(filter.id);
        }
    }
}

void FilterBar::refreshButtons()
{
    const TabState &draft = m_tab->filterDraft();
    const bool hasConditions = conditionCount() > 0;
    if (hasConditions) {
        // first() needs a non-empty list, which hasConditions ensures: a counted condition lies in
        // some group. The label follows the first group, so OR there gives "Apply (OR)".
        const bool firstIsOr = draft.filterGroups.first().conjunction == Conjunction::or_;
        m_apply->setText(tr("Apply (%1)").arg(firstIsOr ? QStringLiteral("OR") : QStringLiteral("AND")));
    } else {
        m_apply->setText(tr("Apply"));
    }
    m_applyAnd->setEnabled(hasConditions);
    m_applyOr->setEnabled(hasConditions);
    m_editAsText->setText(isMongo() ? tr("Edit as JSON") : tr("Edit as SQL"));
    m_editAsText->setEnabled(hasConditions);
    m_clear->setEnabled(hasConditions || !draft.rawWhere.isEmpty());
}

// Finds the stored condition by id and replaces it; an unknown id changes nothing. The id stays
// the same, so the sync() that follows updates the row in place and does not rebuild it.
void FilterBar::editCondition(const Filter &filter)
{
    TabState draft = m_tab->filterDraft();
    for (FilterGroup &group : draft.filterGroups) {
        for (Filter &stored : group.filters) {
            if (stored.id != filter.id)
                continue;
            // The picker shows the operator; a value hidden by it stays stored.
            Filter edited = filter;
            if (!needsValue(filter.op))
                edited.value = stored.value;
            // An edit that leaves the condition equal stops here and does not set the draft again.
            if (stored == edited)
                return;
            stored = edited;
            m_tab->setFilterDraft(draft);
            return;
        }
    }
}

void FilterBar::removeCondition(const QUuid &id)
{
    TabState draft = m_tab->filterDraft();
    // Removes the filter but not a group left empty by it, so the number of groups does not tell
    // whether conditions remain.
    for (FilterGroup &group : draft.filterGroups)
        group.filters.removeIf([&id](const Filter &filter) { return filter.id == id; });
    m_tab->setFilterDraft(draft);
    apply();
}

// The new condition starts on the first column, or on an empty name while no columns are known. It
// waits for Apply; sync() sees the longer list and moves the focus to its value field.
void FilterBar::addCondition()
{
    Filter filter;
    const QStringList columns = columnNames();
    filter.column = columns.isEmpty() ? QString() : columns.first();
    filter.op = FilterOp::eq;
    TabState draft = m_tab->filterDraft();
    draft.addFilter(filter);
    m_tab->setFilterDraft(draft);
}

void FilterBar::clear()
{
    TabState draft = m_tab->filterDraft();
    draft.filterGroups.clear();
    draft.rawWhere.clear();
    // Reset before the draft is set, because sync() reads it: left true, it would keep the emptied
    // text section open.
    m_showRaw = false;
    m_tab->setFilterDraft(draft);
    apply();
}

void FilterBar::editAsText()
{
    m_tab->moveFiltersToRaw();
    focusRawWhere();
}

void FilterBar::apply(std::optional<Conjunction> conjunction)
{
    if (conjunction) {
        TabState draft = m_tab->filterDraft();
        // The choice is written to every group, so the label built from the first group holds for
        // the others too.
        for (FilterGroup &group : draft.filterGroups)
            group.conjunction = *conjunction;
        m_tab->setFilterDraft(draft);
    }
    // The draft is put into effect before the page is loaded, so that the load comes after the
    // filter change.
    m_tab->applyFilterDraft();
    m_tab->loadPage(true);
}

void FilterBar::focusRawWhere()
{
    // Keeps the section open through later sync() calls even if the text is empty.
    m_showRaw = true;
    m_rawSection->show();
    // Before the bar's first show the request is just noted, and showEvent() carries it out.
    if (isVisible())
        m_raw->setFocus();
    else
        m_rawFocusPending = true;
}

// Does nothing when the last condition's operator takes no value, since its field is then hidden.
void FilterBar::focusLastCondition()
{
    if (!m_rows.isEmpty() && !m_rows.last()->valueField()->isHidden())
        m_rows.last()->valueField()->setFocus();
}

void FilterBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The limit itself still counts as wide. Rows are touched just when the width crosses it, not
    // at each step of a resize.
    const bool compact = event->size().width() < kCompactBelow;
    if (compact == m_compact)
        return;
    m_compact = compact;
    for (FilterConditionRow *row : std::as_const(m_rows))
        row->setCompact(compact);
}

void FilterBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    // Set before the groups are moved below, so that a sync() caused by the move may already give
    // the text field the focus.
    m_shownOnce = true;
    // The bar shows one flat list: several groups become one free-text condition.
    if (m_tab->filterDraft().filterGroups.size() > 1)
        m_tab->moveFiltersToRaw();
    if (!m_rows.isEmpty() && !m_rows.first()->valueField()->isHidden())
        m_rows.first()->valueField()->setFocus();
    // Comes last so that a noted request for the text field wins over the first condition's field;
    // exchange() clears the note as it reads it.
    if (std::exchange(m_rawFocusPending, false))
        m_raw->setFocus();
}

} // namespace marlox
