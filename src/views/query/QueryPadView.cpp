/*
 * Puts a query tab next to a list of the statements in its text, shown as a side column when the
 * view is wide and as a popover when it is narrow. Each state change of the tab restarts a short
 * timer, and its timeout fetches the statements again and refills the list. A click on an item
 * goes through statementAt to select, which hands the statement's range to the tab. Each form has
 * its own flag for being wanted; toggleQueries, hideQueries and select change flags and then call
 * refreshLayout, which turns flags and width into what is visible.
 */
#include "views/query/QueryPadView.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "store/LocalStore.h"
#include "views/query/PadStatementDelegate.h"
#include "views/query/QueryTabView.h"
#include "views/shared/Divider.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SheetParts.h"
#include "views/shared/PlainText.h"
#include "views/shared/RowsAtWidth.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace marlox {

namespace {
const QString kPadSetting = QStringLiteral("queryPad");
constexpr int kListPauseMs = 200;
constexpr int kWritePauseMs = 500;
} // namespace

QueryPadView::QueryPadView(AppModel &app, TabModel *tab, QueryTabView::ResultsFactory results, QWidget *parent)
    : QWidget(parent), m_app(app), m_tab(tab),
      m_queryTab(new QueryTabView(app, tab, [this] { toggleQueries(); }, std::move(results), this))
{
    setObjectName(QStringLiteral("queryPad"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_queryTab->setMinimumWidth(320);
    // Focus given to the pad goes on to the query tab.
    setFocusProxy(m_queryTab);
    row->addWidget(m_queryTab, 1);
    m_divider = new Divider(this, Qt::Vertical);
    row->addWidget(m_divider);
    m_side = buildSideColumn();
    row->addWidget(m_side);

    // A popup window closes by itself on an outside click, which is why its Hide event is watched
    // below.
    m_popover = new QFrame(this, Qt::Popup);
    m_popover->setObjectName(QStringLiteral("queriesPopover"));
    m_popover->setFrameShape(QFrame::StyledPanel);
    m_popover->setFixedSize(280, 320);
    auto *compact = new QVBoxLayout(m_popover);
    compact->setContentsMargins(12, 12, 12, 12);
    compact->setSpacing(12);
    auto *title = new QLabel(tr("Queries"), m_popover);
    title->setFont(Fonts::headline());
    compact->addWidget(title);
    m_compactList = new QListWidget(m_popover);
    m_compactList->setObjectName(QStringLiteral("compactQueries"));
    m_compactList->setWordWrap(true);
    compact->addWidget(m_compactList, 1);
    connect(m_compactList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (const auto statement = statementAt(item)) {
            m_picked = statement->index;
            select(*statement);
        }
    });
    m_popover->installEventFilter(this);

    m_listTimer = new QTimer(this);
    // Single-shot and restarted on each change: changes at 0, 100 and 150 ms lead to one rebuild
    // at 350 ms.
    m_listTimer->setSingleShot(true);
    m_listTimer->setInterval(kListPauseMs);
    connect(m_listTimer, &QTimer::timeout, this, &QueryPadView::rebuildStatements);
    m_writeTimer = new QTimer(this);
    m_writeTimer->setSingleShot(true);
    m_writeTimer->setInterval(kWritePauseMs);
    connect(m_writeTimer, &QTimer::timeout, this, &QueryPadView::flush);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &QueryPadView::flush);
    connect(tab, &TabModel::stateChanged, this, &QueryPadView::textChanged);

    // Fills the list and the count at once instead of waiting for the first change. Both calls
    // need the widgets created above.
    rebuildStatements();
    refreshLayout();
}

// flush may still go through the tab to its session's store, so these must be alive when the view
// is destroyed.
QueryPadView::~QueryPadView()
{
    flush();
}

QWidget *QueryPadView::buildSideColumn()
{
    auto *side = new QWidget(this);
    side->setObjectName(QStringLiteral("queriesColumn"));
    side->setFixedWidth(220);
    side->setAutoFillBackground(true);
    side->setBackgroundRole(QPalette::AlternateBase);
    auto *stack = new QVBoxLayout(side);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->setSpacing(8);
    auto *title = new QLabel(tr("Queries"), side);
    title->setFont(Fonts::ui(13, QFont::DemiBold));
    m_count = new QLabel(side);
    m_count->setObjectName(QStringLiteral("statementCount"));
    m_count->setFont(Fonts::caption());
    SheetParts::makeSecondary(*m_count);
    auto *hide = new QToolButton(side);
    hide->setObjectName(QStringLiteral("hideQueries"));
    hide->setIcon(Icons::symbol(QStringLiteral("xmark")));
    hide->setAutoRaise(true);
    hide->setToolTip(tr("Hide queries"));
    hide->setAccessibleName(tr("Hide queries"));
    connect(hide, &QToolButton::clicked, this, &QueryPadView::hideQueries);
    header->addWidget(title);
    header->addWidget(m_count);
    header->addStretch(1);
    header->addWidget(hide);
    stack->addLayout(header);

    m_list = new QListWidget(side);
    m_list->setObjectName(QStringLiteral("statements"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFont(Fonts::fixed(12));
    // Rows are measured at the list's width, and again when it changes.
    measureRowsAtEveryWidth(*m_list);
    m_list->setItemDelegate(new PadStatementDelegate(m_list));
    stack->addWidget(m_list, 1);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (const auto statement = statementAt(item)) {
            m_picked = statement->index;
            select(*statement);
        }
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        if (const auto statement = statementAt(item)) {
            m_picked = statement->index;
            select(*statement);
            // After the selection is in the tab, so the run takes exactly this statement.
            QTimer::singleShot(0, m_tab, [tab = m_tab] { tab->runSelectionOrScript(); });
        }
    });

    auto *footer = new QLabel(tr("Click selects · double-click runs"), side);
    footer->setContentsMargins(10, 10, 10, 10);
    footer->setFont(Fonts::caption2());
    SheetParts::makeSecondary(*footer);
    stack->addWidget(footer);
    return side;
}

bool QueryPadView::sideColumnShown() const { return isWide() && m_showQueries; }
bool QueryPadView::popoverShown() const { return m_popover->isVisible(); }

// Switches only the flag of the form in use at this width, so closing the popover in a narrow view
// leaves the side column's choice as it was.
void QueryPadView::toggleQueries()
{
    if (isWide())
        m_showQueries = !m_showQueries;
    else
        m_showCompactQueries = !m_showCompactQueries;
    refreshLayout();
}

// Clears both flags, so the list does not come back in the other form when the width changes.
void QueryPadView::hideQueries()
{
    m_showQueries = false;
    m_showCompactQueries = false;
    refreshLayout();
}

// Can be called at any time after construction: it sets everything from the flags and the width,
// and leaves a popover that is already in the right state alone.
void QueryPadView::refreshLayout()
{
    const bool wide = isWide();
    m_side->setVisible(sideColumnShown());
    m_divider->setVisible(sideColumnShown());
    m_queryTab->setQueriesVisible(wide ? m_showQueries : m_showCompactQueries);
    // The view itself must be visible, or a resize before it is shown could open a popover with no
    // window behind it.
    const bool popover = !wide && m_showCompactQueries && isVisible();
    if (popover && !m_popover->isVisible()) {
        // rebuildStatements skips the compact list while the popover is closed, so it is filled
        // just before it opens.
        fillList(m_compactList);
        // Lines up the popover's right edge with the query tab's: at a tab width of 600 it starts
        // at 320, and 48 below the top.
        const QPoint anchor = m_queryTab->mapToGlobal(QPoint(m_queryTab->width() - m_popover->width(), 48));
        m_popover->move(anchor);
        m_popover->show();
    } else if (!popover && m_popover->isVisible()) {
        m_popover->hide();
    }
}

bool QueryPadView::eventFilter(QObject *watched, QEvent *event)
{
    // A click outside closes the popover on its own; the flag follows.
    if (watched == m_popover && event->type() == QEvent::Hide && m_showCompactQueries) {
        m_showCompactQueries = false;
        // The popover also hides when the view grows wide; the button must then follow the side
        // column's flag.
        m_queryTab->setQueriesVisible(isWide() ? m_showQueries : false);
    }
    return QWidget::eventFilter(watched, event);
}

void QueryPadView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshLayout();
}

void QueryPadView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show takes over the stored text. Later shows return here, so switching back
    // to the pad does not replace what is in the tab.
    if (m_appeared)
        return;
    m_appeared = true;
    // Another connection's pad may have written the shared text since: read before writing.
    const std::optional<QString> stored = m_tab->session()->store().setting(kPadSetting);
    // With nothing stored, or the same text, the tab's state is left untouched.
    if (stored && *stored != m_tab->state().sql) {
        TabState state = m_tab->state();
        state.sql = *stored;
        m_tab->setState(state);
    }
    m_writeTimer->start();
}

void QueryPadView::textChanged()
{
    m_listTimer->start();
    // Before the first show a change does not start this timer, so a pad that was never shown does
    // not overwrite the shared text with its own copy.
    if (m_appeared)
        m_writeTimer->start();
}

void QueryPadView::flush()
{
    if (!m_writeTimer->isActive())
        return;
    m_writeTimer->stop();
    m_tab->session()->store().setSetting(kPadSetting, m_tab->state().sql);
}

void QueryPadView::rebuildStatements()
{
    m_statements = m_tab->padStatements();
    m_count->setText(QString::number(m_statements.size()));
    fillList(m_list);
    if (m_popover->isVisible())
        fillList(m_compactList);
}

// Replaces all items, so item pointers from before the call are no longer valid. The picked
// statement is marked again by its index, and marking it does not emit itemClicked, so a refill
// never moves the editor's selection.
void QueryPadView::fillList(QListWidget *list) const
{
    list->clear();
    for (const PadStatement &statement : m_statements) {
        auto *item = new QListWidgetItem(statement.preview, list);
        // statementAt reads this role back; the delegate draws the number from NumberRole.
        item->setData(Qt::UserRole, statement.index);
        item->setData(PadStatementDelegate::NumberRole, statement.index);
        item->setToolTip(plainToolTip(statement.preview));
        if (m_picked == statement.index)
            item->setSelected(true);
    }
}

// Looks the statement up by its index, not by its row, and returns a copy that stays valid if
// m_statements is rebuilt. The result is empty when no statement has that index any more.
std::optional<PadStatement> QueryPadView::statementAt(const QListWidgetItem *item) const
{
    const qint64 index = item->data(Qt::UserRole).toLongLong();
    for (const PadStatement &statement : m_statements) {
        if (statement.index == index)
            return statement;
    }
    return std::nullopt;
}

void QueryPadView::select(const PadStatement &statement)
{
    // Cleared before the layout is refreshed, which closes the popover if it is open.
    m_showCompactQueries = false;
    refreshLayout();
    m_tab->setSelectedRangeUTF16(statement.range);
    m_tab->setCursorUTF16(statement.range.lowerBound);
    m_tab->setEditorSelectionRequest(statement.range);
    // The token goes up with each pick, so picking the same statement twice still changes a value
    // although the range is equal.
    m_tab->setEditorSelectionToken(m_tab->editorSelectionToken() + 1);
}

} // namespace marlox
