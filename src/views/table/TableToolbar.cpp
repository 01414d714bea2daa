/*
 * Builds a table tab's toolbar: a strip of section buttons above two rows of data commands, the
 * latter shown only with the data section. Commands either act directly on the tab and its session
 * or go out as signals, such as those for filters, export and import, for the owning view to
 * handle. The buttons' state is derived: changes in the tab or session lead to one refresh, which
 * reads everything anew. The Filter button is the exception, since the owning view sets its check
 * mark.
 */
#include "views/table/TableToolbar.h"

#include "session/Session.h"
#include "session/TabModel.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SheetParts.h"
#include "views/shared/TableEditCommit.h"
#include "views/shared/ToolbarRow.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace marlox {

namespace {

constexpr int kLineSpacing = 8;
constexpr int kRowSpacing = 9;

// Short of room, the row actions give up their words first, the filter commands next,
// and Discard and Apply keep theirs longest, shortened at most.
constexpr int kRowActionPriority = 0;
constexpr int kFilterPriority = 1;
// A higher number keeps its words longer, which gives the order described above.
constexpr int kPendingPriority = 2;

// The platform's own spelling of a key, such as "Ctrl+F" on Windows and the Command symbol with F
// on macOS.
QString keyText(const QKeySequence &sequence) { return sequence.toString(QKeySequence::NativeText); }

} // namespace

// These strings are identifiers, not labels: they are stored as the tab state's segment, compared
// in refresh and built into the buttons' object names. Their order is the order of the buttons.
const QStringList &TableToolbar::segments()
{
    static const QStringList list{QStringLiteral("data"), QStringLiteral("structure"), QStringLiteral("indexes"),
                                  QStringLiteral("ddl")};
    return list;
}

// Raises the first letter, so "structure" becomes "Structure". The abbreviation needs its own
// case, or it would read "Ddl".
QString TableToolbar::segmentLabel(const QString &segment)
{
    if (segment == QLatin1String("ddl"))
        return QStringLiteral("DDL");
    return segment.left(1).toUpper() + segment.mid(1);
}

// Makes a button that never takes the focus. An empty symbol means no icon and an empty help no
// tooltip. The accessible name is stored apart from the visible text, which a narrow row may
// shorten.
QPushButton *TableToolbar::button(const QString &text, const QString &symbol, const QString &help, const QString &name)
{
    auto *button = symbol.isEmpty() ? new QPushButton(text, this) : new QPushButton(Icons::symbol(symbol), text, this);
    button->setObjectName(name);
    button->setAccessibleName(text);
    // A QIcon does not give back the name it was made from, so the name is kept as a property.
    if (!symbol.isEmpty())
        button->setProperty("symbol", symbol);
    if (!help.isEmpty())
        button->setToolTip(help);
    // A cell editor keeps the keyboard while the toolbar is used.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Buttons are made first, then laid out in rows, then the signals are connected. The closing
// refresh uses the segment buttons, the import action and the filter row, so it has to stay last.
TableToolbar::TableToolbar(TabModel *tab, QWidget *parent) : QWidget(parent), m_tab(tab)
{
    setObjectName(QStringLiteral("tableToolbar"));
    setFont(Fonts::ui(14, QFont::Medium));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    // The toolbar never grows taller than its hint, so spare height goes to the section below it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(kRowSpacing);
    // Without an alignment the column offers it its whole width, up to its most.
    rows->addWidget(buildSegments());

    // Filter row.
    m_filters = button(tr("Filter"), QStringLiteral("line.3.horizontal.decrease.circle"),
                       tr("Filters (%1)").arg(keyText(QKeySequence(Qt::CTRL | Qt::Key_F))), QStringLiteral("filters"));
    m_filters->setCheckable(true);
    // Only this button binds its key here; the keys named in the other buttons' tooltips are just
    // text in this constructor.
    m_filters->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(m_filters, &QPushButton::toggled, this, &TableToolbar::filtersToggled);
    QPushButton *sqlFilter = button(tr("SQL Filter"), {}, tr("Write the WHERE clause yourself"), QStringLiteral("sqlFilter"));
    connect(sqlFilter, &QPushButton::clicked, this, &TableToolbar::sqlFilterRequested);
    // The window toolbar's own symbol for a new query tab: Add Row beside it has the plus.
    QPushButton *newQuery = button(tr("New Query"), QStringLiteral("square.and.pencil"),
                                   tr("New query tab (%1)").arg(keyText(QKeySequence(Qt::CTRL | Qt::Key_T))),
                                   QStringLiteral("newQuery"));
    // The session is asked for at the click, not captured when the toolbar is built.
    connect(newQuery, &QPushButton::clicked, this, [tab] { tab->session()->newQueryTab(); });

    // Row-actions row.
    m_addRow = button(tr("Add Row"), QStringLiteral("plus"), {}, QStringLiteral("addRow"));
    connect(m_addRow, &QPushButton::clicked, this, [tab] { tab->addRow(); });
    m_delete = button(tr("Delete"), QStringLiteral("minus"),
                      tr("Delete selected rows (%1)").arg(keyText(QKeySequence(Qt::Key_Backspace))),
                      QStringLiteral("deleteRows"));
    // Reads the selection at the moment of the click, so it cannot be outdated.
    connect(m_delete, &QPushButton::clicked, this, [tab] { tab->deleteRows(tab->selection()); });
    m_refresh = button(tr("Refresh"), QStringLiteral("arrow.clockwise"),
                       tr("Refresh table (%1)").arg(keyText(QKeySequence(Qt::CTRL | Qt::Key_R))),
                       QStringLiteral("refresh"));
    connect(m_refresh, &QPushButton::clicked, this, [tab] { tab->reload(); });
    m_undo = button(tr("Undo"), QStringLiteral("arrow.uturn.backward"),
                    tr("Undo row change (%1)").arg(keyText(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z))),
                    QStringLiteral("undo"));
    connect(m_undo, &QPushButton::clicked, this, [tab] { tab->requestUndo(); });
    m_export = new QToolButton(this);
    m_export->setObjectName(QStringLiteral("exportMenu"));
    m_export->setText(tr("Export"));
    m_export->setIcon(Icons::symbol(QStringLiteral("square.and.arrow.up")));
    m_export->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_export->setToolTip(tr("Import / export"));
    // A click opens the menu at once; the button has no action of its own.
    m_export->setPopupMode(QToolButton::InstantPopup);
    m_export->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    m_export->setFocusPolicy(Qt::NoFocus);
    auto *menu = new QMenu(m_export);
    // The format is captured by value, since the loop variable is gone by the time an entry is
    // chosen.
    for (Exporters::Format format : Exporters::allFormats())
        menu->addAction(tr("Export whole table as %1…").arg(Exporters::toString(format)), this,
                        [this, format] { Q_EMIT exportRequested(format); });
    menu->addSeparator();
    // Kept as a member because refresh enables and disables this entry.
    m_import = menu->addAction(tr("Import CSV…"), this, &TableToolbar::importRequested);
    m_export->setMenu(menu);

    // Pending-edit row.
    m_discard = button(tr("Discard Changes"), {}, {}, QStringLiteral("discard"));
    connect(m_discard, &QPushButton::clicked, this, [tab] { tab->discard(); });
    m_apply = button(QString(), {}, tr("Apply changes (%1)").arg(keyText(QKeySequence(Qt::CTRL | Qt::Key_S))),
                     QStringLiteral("apply"));
    SheetParts::makeProminent(*m_apply);
    // With both off, Return cannot press Apply as a dialog's default button.
    m_apply->setDefault(false);
    m_apply->setAutoDefault(false);
    connect(m_apply, &QPushButton::clicked, this, &TableToolbar::requestApply);
    // The first staged edit brings Discard and Apply: their room at the end of the filter
    // row is kept while nothing is staged, so no row and none of the grid's cells move.
    for (QPushButton *pending : {m_discard, m_apply}) {
        QSizePolicy policy = pending->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        pending->setSizePolicy(policy);
    }

    m_dataRows = new QWidget(this);
    auto *dataRows = new QVBoxLayout(m_dataRows);
    dataRows->setContentsMargins(0, 0, 0, 0);
    dataRows->setSpacing(kRowSpacing);
    auto *filterRow = new QWidget(m_dataRows);
    filterRow->setObjectName(QStringLiteral("filterRow"));
    m_filterRow = new ToolbarRow(filterRow, kLineSpacing);
    for (QWidget *control : {static_cast<QWidget *>(m_filters), static_cast<QWidget *>(sqlFilter),
                             static_cast<QWidget *>(newQuery)})
        m_filterRow->addControl(control);
    // The stretch pushes Discard and Apply to the right end of the row.
    m_filterRow->addStretch();
    m_filterRow->addControl(m_discard);
    m_filterRow->addControl(m_apply);
    m_filterRow->setWords(m_filters, kFilterPriority, {tr("Filter")});
    // The wordings run from longest to shortest: "SQL Filter" can shrink to "SQL", while "Filter"
    // has no shorter form.
    m_filterRow->setWords(sqlFilter, kFilterPriority, {tr("SQL Filter"), tr("SQL")});
    m_filterRow->setWords(newQuery, kFilterPriority, {tr("New Query")});
    m_filterRow->setWords(m_discard, kPendingPriority, {tr("Discard Changes"), tr("Discard")});
    // Zero is a starting value; refresh replaces both wordings with the real count.
    m_filterRow->setWords(m_apply, kPendingPriority, {applyWords(0), applyWords(0, true)});
    dataRows->addWidget(filterRow);

    auto *actionsRow = new QWidget(m_dataRows);
    actionsRow->setObjectName(QStringLiteral("rowActions"));
    // Unlike the filter row, this one is not kept in a member: its words stay fixed after this.
    auto *actions = new ToolbarRow(actionsRow, kLineSpacing);
    for (QWidget *control : {static_cast<QWidget *>(m_addRow), static_cast<QWidget *>(m_delete),
                             static_cast<QWidget *>(m_refresh), static_cast<QWidget *>(m_undo),
                             static_cast<QWidget *>(m_export)})
        actions->addControl(control);
    actions->addStretch();
    actions->setWords(m_addRow, kRowActionPriority, {tr("Add Row")});
    actions->setWords(m_delete, kRowActionPriority, {tr("Delete")});
    actions->setWords(m_refresh, kRowActionPriority, {tr("Refresh")});
    actions->setWords(m_undo, kRowActionPriority, {tr("Undo")});
    actions->setWords(m_export, kRowActionPriority, {tr("Export")});
    dataRows->addWidget(actionsRow);
    rows->addWidget(m_dataRows);

    Session *session = tab->session();
    // The braced list deduces a single pointer type, so a signal with a different signature needs
    // its own connect.
    for (auto changed : {&TabModel::stateChanged, &TabModel::presentedSectionChanged, &TabModel::pendingChanged,
                         &TabModel::selectionChanged, &TabModel::loadingChanged, &TabModel::rowIdentifierChanged,
                         &TabModel::pendingUndoChanged, &TabModel::editingCellChanged})
        connect(tab, changed, this, &TableToolbar::refresh);
    for (auto changed : {&Session::configChanged, &Session::changingRowsChanged, &Session::rowUndoHistoryChanged,
                         &Session::stateChanged, &Session::connectionChanged, &Session::runningChanged,
                         &Session::autoCommitChanged, &Session::inTransactionChanged, &Session::applyingTabChanged})
        connect(session, changed, this, &TableToolbar::refresh);
    refresh();
}

QWidget *TableToolbar::buildSegments()
{
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("segments"));
    box->setAccessibleName(tr("Table view"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    // A button group is exclusive by default: one section is checked at a time, and clicking the
    // checked one does not uncheck it.
    auto *group = new QButtonGroup(box);
    for (const QString &segment : segments()) {
        auto *segmentButton = new QPushButton(segmentLabel(segment), box);
        segmentButton->setObjectName(QStringLiteral("table-section-") + segment);
        segmentButton->setCheckable(true);
        segmentButton->setFocusPolicy(Qt::NoFocus);
        segmentButton->setCursor(Qt::PointingHandCursor);
        segmentButton->setStyleSheet(QStringLiteral(
            "QPushButton { border: none; border-radius: 7px; padding: 7px 0; background: transparent; }"
            "QPushButton:checked { background: palette(highlight); color: white; }"));
        group->addButton(segmentButton);
        row->addWidget(segmentButton, 1);
        m_segmentButtons.append(segmentButton);
        // Uses clicked, which setChecked does not emit. On toggled, the check marks set by refresh
        // would write back into the tab's state.
        connect(segmentButton, &QPushButton::clicked, this, [this, segment] {
            if (m_tab->state().segment == segment)
                return;
            // Changes a copy and hands it over whole, so the rest of the state stays as it was.
            // The session is then asked to schedule a save.
            TabState state = m_tab->state();
            state.segment = segment;
            m_tab->setState(state);
            m_tab->session()->schedulePersist();
        });
    }
    // Equal buttons, each with room for the longest label at the desktop's font size. A
    // tab narrowed beside the side panes takes from the room around the words, never the
    // words.
    int widest = 0;
    for (const QPushButton *segmentButton : std::as_const(m_segmentButtons))
        widest = std::max(widest, segmentButton->fontMetrics().horizontalAdvance(segmentButton->text()));
    const int segmentCount = int(m_segmentButtons.size());
    // Adds the gaps of 2 between buttons and the box's margins of 2 on either side. With four
    // buttons and a widest label of 60, a room of 8 gives 4 * 68 + 6 + 4 = 282.
    const auto widthWithRoom = [&](int room) { return segmentCount * (widest + room) + (segmentCount - 1) * 2 + 4; };
    box->setMinimumWidth(widthWithRoom(8));
    // The larger of the two wins: in the same example a room of 24 needs 346, so a scaled 320
    // would give way to it.
    box->setMaximumWidth(std::max(int(Fonts::scaled(320)), widthWithRoom(24)));
    box->setSizePolicy(QSizePolicy::Expanding, box->sizePolicy().verticalPolicy());
    return box;
}

// A real change emits toggled, which reaches the tab view's setShowFilters, and that calls back
// here. The second call finds the value already set and emits nothing, so the loop ends.
void TableToolbar::setFiltersChecked(bool checked)
{
    m_filters->setChecked(checked);
}

// The Apply button and the tab view's own shortcut both end here. The staged count is not checked,
// so the shortcut also works while the button is hidden.
void TableToolbar::requestApply()
{
    // Takes the cell still being typed, which keeps the focus: the buttons take none.
    m_tab->requestApply(focusedTableEditCommit());
}

// Can run at any time and any number of times, since it sets each control from the current state
// and keeps nothing between calls.
void TableToolbar::refresh()
{
    const TabModel &tab = *m_tab;
    const QString &segment = tab.state().segment;
    // The checked button of an exclusive group ignores setChecked(false). It loses its mark when
    // the matching button gets it, so the order of the loop does not matter.
    for (QPushButton *segmentButton : std::as_const(m_segmentButtons))
        segmentButton->setChecked(segmentButton->objectName() == QStringLiteral("table-section-") + segment);

    // Both have to say "data": after a switch back, the command rows stay hidden until the tab
    // presents that section.
    const bool dataShown = segment == QLatin1String("data") && tab.presentedSection() == segment;
    m_dataRows->setVisible(dataShown);

    const bool editable = tab.isEditable();
    // A table that cannot be edited loses Add Row and Delete entirely; the other row actions stay.
    m_addRow->setVisible(editable);
    m_delete->setVisible(editable);
    m_delete->setEnabled(!tab.selection().isEmpty());
    m_refresh->setEnabled(!tab.loading());
    m_undo->setEnabled(tab.canUndo());
    // Import is off only for a view without a row identifier. A table without one can still be
    // imported into.
    m_import->setEnabled(!(tab.rowIdentifier().kind() == RowIdentifier::none && tab.state().kind.tableRef.isView));

    const qsizetype staged = tab.pending().count();
    // Hidden at zero, yet both buttons keep their place through the size policy set in the
    // constructor.
    m_discard->setVisible(staged >= 1);
    m_apply->setVisible(staged >= 1);
    // Also runs at zero, because the hidden button still takes up room in the row.
    m_filterRow->setFullWords(m_apply, applyWords(staged), applyWords(staged, true));
}

// For three staged edits this gives "Apply Changes (3)", or "Apply (3)" when brief.
QString TableToolbar::applyWords(qsizetype staged, bool brief)
{
    return (brief ? tr("Apply (%1)") : tr("Apply Changes (%1)")).arg(staged);
}

} // namespace marlox
