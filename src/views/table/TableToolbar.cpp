#include "views/table/TableToolbar.h"

#include "session/Session.h"
#include "session/TabModel.h"
#include "views/shared/ButtonWords.h"
#include "views/shared/FlipRow.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SheetParts.h"
#include "views/shared/TableEditCommit.h"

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
constexpr int kStackSpacing = 9;

QString keyText(const QKeySequence &sequence) { return sequence.toString(QKeySequence::NativeText); }

} // namespace

const QStringList &TableToolbar::segments()
{
    static const QStringList list{QStringLiteral("data"), QStringLiteral("structure"), QStringLiteral("indexes"),
                                  QStringLiteral("ddl")};
    return list;
}

QString TableToolbar::segmentLabel(const QString &segment)
{
    if (segment == QLatin1String("ddl"))
        return QStringLiteral("DDL");
    return segment.left(1).toUpper() + segment.mid(1);
}

QPushButton *TableToolbar::button(const QString &text, const QString &symbol, const QString &help, const QString &name)
{
    auto *button = symbol.isEmpty() ? new QPushButton(text, this) : new QPushButton(Icons::symbol(symbol), text, this);
    button->setObjectName(name);
    button->setAccessibleName(text);
    if (!symbol.isEmpty())
        button->setProperty("symbol", symbol);
    if (!help.isEmpty())
        button->setToolTip(help);
    // A cell editor keeps the keyboard while the toolbar is used.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

TableToolbar::TableToolbar(TabModel *tab, QWidget *parent) : QWidget(parent), m_tab(tab)
{
    setObjectName(QStringLiteral("tableToolbar"));
    setFont(Fonts::ui(14, QFont::Medium));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(kStackSpacing);
    rows->addWidget(buildSegments(), 0, Qt::AlignLeft);

    // Filter row.
    m_filters = button(tr("Filter"), QStringLiteral("line.3.horizontal.decrease.circle"),
                       tr("Filters (%1)").arg(keyText(QKeySequence(Qt::CTRL | Qt::Key_F))), QStringLiteral("filters"));
    m_filters->setCheckable(true);
    m_filters->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(m_filters, &QPushButton::toggled, this, &TableToolbar::filtersToggled);
    QPushButton *sqlFilter = button(tr("SQL Filter"), {}, tr("Write the WHERE clause yourself"), QStringLiteral("sqlFilter"));
    connect(sqlFilter, &QPushButton::clicked, this, &TableToolbar::sqlFilterRequested);
    // The window toolbar's own symbol for a new query tab: Add Row beside it has the plus.
    QPushButton *newQuery = button(tr("New Query"), QStringLiteral("square.and.pencil"),
                                   tr("New query tab (%1)").arg(keyText(QKeySequence(Qt::CTRL | Qt::Key_T))),
                                   QStringLiteral("newQuery"));
    connect(newQuery, &QPushButton::clicked, this, [tab] { tab->session()->newQueryTab(); });
    auto *whereControls = new FlipRow({m_filters, sqlFilter}, kLineSpacing, kStackSpacing);
    auto *filterRow = new FlipRow({whereControls, newQuery}, kLineSpacing, kStackSpacing);

    // Row-actions row.
    m_addRow = button(tr("Add Row"), QStringLiteral("plus"), {}, QStringLiteral("addRow"));
    connect(m_addRow, &QPushButton::clicked, this, [tab] { tab->addRow(); });
    m_delete = button(tr("Delete"), QStringLiteral("minus"),
                      tr("Delete selected rows (%1)").arg(keyText(QKeySequence(Qt::Key_Backspace))),
                      QStringLiteral("deleteRows"));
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
    m_export->setPopupMode(QToolButton::InstantPopup);
    m_export->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    m_export->setFocusPolicy(Qt::NoFocus);
    auto *menu = new QMenu(m_export);
    for (Exporters::Format format : Exporters::allFormats())
        menu->addAction(tr("Export whole table as %1…").arg(Exporters::toString(format)), this,
                        [this, format] { Q_EMIT exportRequested(format); });
    menu->addSeparator();
    m_import = menu->addAction(tr("Import CSV…"), this, &TableToolbar::importRequested);
    m_export->setMenu(menu);
    m_rowEditControls = new FlipRow({m_addRow, m_delete}, kLineSpacing, kStackSpacing);
    auto *historyAndExport = new FlipRow({new FlipRow({m_refresh, m_undo}, kLineSpacing, kStackSpacing), m_export},
                                         kLineSpacing, kStackSpacing);
    m_actionsRow = new FlipRow({m_rowEditControls, historyAndExport}, kLineSpacing, kStackSpacing);

    // Pending-edit row.
    m_discard = button(tr("Discard Changes"), {}, {}, QStringLiteral("discard"));
    connect(m_discard, &QPushButton::clicked, this, [tab] { tab->discard(); });
    m_apply = button(QString(), {}, tr("Apply changes (%1)").arg(keyText(QKeySequence(Qt::CTRL | Qt::Key_S))),
                     QStringLiteral("apply"));
    SheetParts::makeProminent(*m_apply);
    m_apply->setDefault(false);
    m_apply->setAutoDefault(false);
    connect(m_apply, &QPushButton::clicked, this, &TableToolbar::requestApply);
    m_pendingControls = new FlipRow({m_discard, m_apply}, kLineSpacing, kStackSpacing);

    m_dataRows = new QWidget(this);
    auto *dataRows = new QVBoxLayout(m_dataRows);
    dataRows->setContentsMargins(0, 0, 0, 0);
    dataRows->setSpacing(kStackSpacing);
    for (QWidget *row : {static_cast<QWidget *>(filterRow), static_cast<QWidget *>(m_actionsRow),
                         static_cast<QWidget *>(m_pendingControls)}) {
        row->setParent(m_dataRows);
        dataRows->addWidget(row);
    }
    rows->addWidget(m_dataRows);

    Session *session = tab->session();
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
        connect(segmentButton, &QPushButton::clicked, this, [this, segment] {
            if (m_tab->state().segment == segment)
                return;
            TabState state = m_tab->state();
            state.segment = segment;
            m_tab->setState(state);
            m_tab->session()->schedulePersist();
        });
    }
    // Equal buttons, each with room for the longest label at the desktop's font size.
    int widest = 0;
    for (const QPushButton *segmentButton : std::as_const(m_segmentButtons))
        widest = std::max(widest, segmentButton->fontMetrics().horizontalAdvance(segmentButton->text()));
    const int segmentCount = int(m_segmentButtons.size());
    box->setFixedWidth(std::max(int(Fonts::scaled(320)), segmentCount * (widest + 24) + (segmentCount - 1) * 2 + 4));
    return box;
}

void TableToolbar::setFiltersChecked(bool checked)
{
    m_filters->setChecked(checked);
}

void TableToolbar::requestApply()
{
    // Takes the cell still being typed, which keeps the focus: the buttons take none.
    m_tab->requestApply(focusedTableEditCommit());
}

void TableToolbar::refresh()
{
    const TabModel &tab = *m_tab;
    const QString &segment = tab.state().segment;
    for (QPushButton *segmentButton : std::as_const(m_segmentButtons))
        segmentButton->setChecked(segmentButton->objectName() == QStringLiteral("table-section-") + segment);

    const bool dataShown = segment == QLatin1String("data") && tab.presentedSection() == segment;
    m_dataRows->setVisible(dataShown);

    const bool editable = tab.isEditable();
    // The pair goes as a whole: an empty group would still take the line's spacing and
    // push the buttons after it off the toolbar's leading edge.
    m_rowEditControls->setVisible(editable);
    m_delete->setEnabled(!tab.selection().isEmpty());
    m_refresh->setEnabled(!tab.loading());
    m_undo->setEnabled(tab.canUndo());
    m_import->setEnabled(!(tab.rowIdentifier().kind() == RowIdentifier::none && tab.state().kind.tableRef.isView));

    const qsizetype staged = tab.pending().count();
    // Nothing staged, the row takes no room: an empty band under the toolbar would sit
    // there in every table for the sake of an edit that may never come.
    m_pendingControls->setVisible(staged >= 1);
    m_apply->setText(tr("Apply Changes (%1)").arg(staged));
    fitRowActions();
}

void TableToolbar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitRowActions();
}

// Words beside the symbols while the row's buttons fit on one line with them; their
// symbols alone, each named in its tool tip, when they do not, before the row takes a
// second line from the grid below.
void TableToolbar::fitRowActions()
{
    const QMargins margins = layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    showRowActionWords(true);
    if (m_actionsRow->lineWidth() > room)
        showRowActionWords(false);
}

void TableToolbar::showRowActionWords(bool words)
{
    for (QPushButton *button : {m_addRow, m_delete, m_refresh, m_undo})
        showButtonWords(*button, words);
    m_export->setToolButtonStyle(words ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
}

} // namespace marlox
