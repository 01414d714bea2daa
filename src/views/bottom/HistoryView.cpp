#include "views/bottom/HistoryView.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "store/LocalStore.h"
#include "views/bottom/BottomParts.h"
#include "views/bottom/HistoryTableModel.h"
#include "views/bottom/RowTableSetup.h"
#include "views/shared/PopoverPlacement.h"
#include "views/shared/ClearButton.h"
#include "views/shared/FieldWidth.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/ToolbarRow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace marlox {

namespace {

// Room the item view keeps on each side of a cell's text, both sides together.
int cellPadding(const QTableView &table)
{
    return 2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1);
}

// The widest time the locale writes in the table's font, with the cell's padding: a
// month's name, a two-digit day and an afternoon hour are as wide as it gets.
int widestWhenWidth(const QTableView &table)
{
    const QFontMetrics metrics(table.font());
    int widest = 0;
    for (int month = 1; month <= 12; ++month) {
        for (const QTime time : {QTime(12, 58, 58), QTime(23, 58, 58), QTime(0, 0, 0)}) {
            const QString text = HistoryTableModel::whenText(QDateTime(QDate(2026, month, 28), time).toUTC());
            widest = std::max(widest, metrics.horizontalAdvance(text));
        }
    }
    return widest + cellPadding(table);
}

} // namespace

HistoryView::HistoryView(AppModel &app, Session &session, QWidget *parent)
    : QWidget(parent), m_app(app), m_session(session), m_model(new HistoryTableModel(this))
{
    setObjectName(QStringLiteral("historyView"));
    // The pane's width runs down to the detail area's least: Clear History gives up its
    // words first, then the filter its last one; the field keeps its placeholder whole.
    auto *header = new ToolbarRow(nullptr, style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal));
    header->setContentsMargins(8, 4, 8, 4);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("searchHistory"));
    m_search->setPlaceholderText(tr("Search history"));
    m_search->setMaximumWidth(int(Fonts::scaled(300)));
    enableClearButton(*m_search);
    keepPlaceholderWhole(*m_search);
    header->addControl(m_search);
    m_onlyThisConnection = new QCheckBox(tr("This connection only"), this);
    m_onlyThisConnection->setObjectName(QStringLiteral("onlyThisConnection"));
    m_onlyThisConnection->setChecked(true);
    BottomParts::makeSmall(*m_onlyThisConnection);
    header->addControl(m_onlyThisConnection);
    header->addStretch();
    m_clear = new QPushButton(tr("Clear History…"), this);
    m_clear->setObjectName(QStringLiteral("clearHistory"));
    BottomParts::makeSmall(*m_clear);
    m_clear->setIcon(Icons::symbol(QStringLiteral("trash")));
    header->addControl(m_clear);
    header->setWords(m_clear, 0, {tr("Clear History…"), {}, false});
    header->setWords(m_onlyThisConnection, 1, {tr("This connection only"), tr("This connection")});

    m_table = RowTableSetup::make(m_model, QStringLiteral("history"), this);
    setFocusProxy(m_table);
    RowTableSetup::fixColumns(*m_table, {{HistoryTableModel::outcome, 20},
                                         {HistoryTableModel::connection, kConnectionWidth},
                                         {HistoryTableModel::when, 130},
                                         {HistoryTableModel::duration, 70},
                                         {HistoryTableModel::rows, kRowsWidth}},
                              HistoryTableModel::query);
    m_table->setColumnWidth(HistoryTableModel::when,
                            std::max(m_table->columnWidth(HistoryTableModel::when), widestWhenWidth(*m_table)));
    m_table->viewport()->installEventFilter(this);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addLayout(header);
    stack->addWidget(m_table, 1);

    connect(m_search, &QLineEdit::textChanged, this, &HistoryView::reload);
    connect(m_onlyThisConnection, &QCheckBox::toggled, this, &HistoryView::reload);
    connect(m_onlyThisConnection, &QCheckBox::toggled, this, &HistoryView::fitColumns);
    connect(&m_app, &AppModel::historyVersionChanged, this, &HistoryView::reload);
    connect(m_clear, &QPushButton::clicked, this, &HistoryView::clearHistory);
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (const HistoryEntry *entry = m_model->entry(index.row()))
            openInNewTab(*entry);
    });
    connect(m_table, &QWidget::customContextMenuRequested, this, &HistoryView::showContextMenu);
    reload();
    fitColumns();
}

bool HistoryView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QWidget::eventFilter(watched, event);
}

void HistoryView::fitColumns()
{
    // Ticked, every row names this connection.
    const bool oneConnection = m_onlyThisConnection->isChecked();
    m_table->setColumnHidden(HistoryTableModel::connection, oneConnection);
    // Short of room, Rows gives way down to its title and counts (an error it cuts shows
    // whole on hover) before the query is cut to a word or two. With room, Rows shows an
    // error whole where the queries leave room beyond their own texts.
    const int leastQuery = QFontMetrics(Fonts::fixed(12)).averageCharWidth() * kLeastQueryLetters;
    int fixed = 0;
    for (int column = 0; column < HistoryTableModel::columnTotal; ++column) {
        if (column != HistoryTableModel::query && column != HistoryTableModel::rows && !m_table->isColumnHidden(column))
            fixed += m_table->columnWidth(column);
    }
    const int room = m_table->viewport()->width() - fixed;
    const int wanted = std::max(Fonts::pixels(kRowsWidth),
                                std::min(widestText(HistoryTableModel::rows, room),
                                         room - widestText(HistoryTableModel::query, room)));
    m_table->setColumnWidth(HistoryTableModel::rows, std::max(leastRowsWidth(), std::min(room - leastQuery, wanted)));
}

int HistoryView::widestText(int column, int atMost) const
{
    // Each cell's text is its start (TextPreview), and the measure stops at the first
    // wider than the room: the widths past it change nothing.
    const int padding = cellPadding(*m_table);
    int widest = 0;
    for (int row = 0; row < m_model->rowCount() && widest < atMost; ++row) {
        const QModelIndex index = m_model->index(row, column);
        const QVariant font = index.data(Qt::FontRole);
        const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : m_table->font());
        widest = std::max(widest, metrics.horizontalAdvance(index.data().toString()) + padding);
    }
    return widest;
}

int HistoryView::leastRowsWidth() const
{
    const QFontMetrics metrics(m_table->font());
    int widest = m_table->horizontalHeader()->sectionSizeHint(HistoryTableModel::rows);
    for (const HistoryEntry &entry : m_model->entries()) {
        if (entry.rowCount)
            widest = std::max(widest, metrics.horizontalAdvance(QString::number(*entry.rowCount)) + cellPadding(*m_table));
    }
    return widest;
}

QCoro::Task<void> HistoryView::reload()
{
    const quint64 reload = ++m_reload;
    m_loading = true;
    const std::optional<QUuid> connectionID =
        m_onlyThisConnection->isChecked() ? std::optional(m_session.id()) : std::nullopt;
    // Only the view's own parts are touched once the store answers: a view dropped by its
    // pane may outlive the application's models for a while.
    QHash<QUuid, QString> names;
    for (const ConnectionConfig &config : m_app.configs()) {
        if (!names.contains(config.id))
            names.insert(config.id, config.displayName());
    }
    const QPointer<HistoryView> self(this);
    auto loading = m_app.store().loadHistory(m_search->text(), connectionID, kLimit);
    QList<HistoryEntry> entries = co_await std::move(loading);
    if (!self || reload != m_reload)
        co_return;
    m_loading = false;
    m_model->setEntries(std::move(entries), std::move(names));
    fitColumns();
}

void HistoryView::clearHistory()
{
    // Every connection's history, whatever is searched or ticked; no confirmation.
    m_app.store().clearHistory();
    m_app.setHistoryVersion(m_app.historyVersion() + 1);
}

void HistoryView::openInNewTab(const HistoryEntry &entry)
{
    m_session.newQueryTab(entry.sql);
}

void HistoryView::copySQL(const HistoryEntry &entry)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(entry.sql);
}

void HistoryView::deleteEntry(qint64 id)
{
    m_app.store().deleteHistory(id);
    m_app.setHistoryVersion(m_app.historyVersion() + 1);
}

void HistoryView::showContextMenu(const QPoint &at)
{
    const HistoryEntry *clicked = m_model->entry(m_table->indexAt(at).row());
    if (!clicked)
        return;
    // The entry as the menu found it: a statement that ends while the menu is open
    // reloads the list, and the row number then names another entry.
    const HistoryEntry entry = *clicked;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("historyMenu"));
    connect(menu.addAction(tr("Open in New Query Tab")), &QAction::triggered, this, [this, entry] { openInNewTab(entry); });
    connect(menu.addAction(tr("Copy SQL")), &QAction::triggered, this, [this, entry] { copySQL(entry); });
    menu.addSeparator();
    connect(menu.addAction(tr("Delete")), &QAction::triggered, this, [this, id = entry.id] { deleteEntry(id); });
    menu.exec(menuOrigin(menu.sizeHint(), m_table->viewport()->mapToGlobal(at), roomOf(*window())));
}

} // namespace marlox
