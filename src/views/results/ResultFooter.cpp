/*
 * Lays out a result's footer once from its own copy of the result, then keeps the selection text
 * current. Signals from the tab lead to refreshSelection, which writes the text at once or hands a
 * large count to the thread pool and takes the answer back through the GUI thread's event queue. A
 * generation number, raised on every refresh, decides whether a late answer may still be shown. A
 * click on the switch is only reported by signal; the owner answers through showChart.
 */
#include "views/results/ResultFooter.h"

#include "model/Exporters.h"
#include "model/SelectionStats.h"
#include "session/TabModel.h"
#include "views/export/ExportSheet.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SegmentedControl.h"
#include "views/shared/SheetParts.h"
#include "views/shared/SystemColors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QThreadPool>
#include <QToolButton>

namespace marlox {

namespace {

// A selection statistic over more rows than this is counted off the GUI thread.
constexpr qsizetype kSummaryInPlaceRows = 20'000;

// Plain text format keeps a summary or notice containing "<" from being taken for markup, which
// QLabel would otherwise try to detect.
QLabel *secondaryLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, SystemColors::secondaryText(parent));
    label->setPalette(palette);
    return label;
}

} // namespace

// The tab may be null: the footer then shows the result alone, with export disabled and the
// selection text empty.
ResultFooter::ResultFooter(TabModel *tab, const QueryResult &result, bool chart, QWidget *parent)
    : QWidget(parent), m_tab(tab), m_result(result)
{
    setFont(Fonts::ui(11));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(10);

    m_switch = new SegmentedControl({QStringLiteral("Grid"), QStringLiteral("Chart")}, this);
    m_switch->setObjectName(QStringLiteral("gridOrChart"));
    m_switch->setSymbol(0, QStringLiteral("tablecells"));
    m_switch->setSymbol(1, QStringLiteral("chart.bar"));
    // Set before the connection below, so building the footer cannot report a toggle.
    showChart(chart);
    m_switch->setToolTip(QStringLiteral("Grid or chart"));
    m_switch->setFixedWidth(70);
    connect(m_switch, &SegmentedControl::activated, this, [this](int index) { Q_EMIT chartToggled(index == 1); });
    row->addWidget(m_switch);

    row->addWidget(secondaryLabel(result.summary(), this));
    if (result.truncated) {
        auto *notice = new QLabel(QStringLiteral("Showing the first ") + QString::number(result.rows.size())
                                      + QStringLiteral(" rows only"),
                                  this);
        SheetParts::tintText(*notice, SystemColors::orange());
        row->addWidget(notice);
    }
    if (!result.notices.isEmpty())
        row->addWidget(secondaryLabel(result.notices.join(QStringLiteral(" · ")), this));
    row->addStretch(1);

    m_selection = secondaryLabel(QString(), this);
    m_selection->setFont(Fonts::fixed(11));
    row->addWidget(m_selection);

    auto *exportButton = new QToolButton(this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setText(QStringLiteral("Export"));
    exportButton->setPopupMode(QToolButton::InstantPopup);
    exportButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *menu = new QMenu(exportButton);
    // The format is captured by value, because the loop variable is gone by the time an action is
    // triggered.
    for (const Exporters::Format format : Exporters::allFormats()) {
        connect(menu->addAction(Exporters::toString(format) + QStringLiteral("…")), &QAction::triggered, this,
                [this, format] { openExport(format); });
    }
    exportButton->setMenu(menu);
    exportButton->setMinimumWidth(90);
    exportButton->setEnabled(tab != nullptr);
    row->addWidget(exportButton);

    if (tab) {
        connect(tab, &TabModel::selectionChanged, this, &ResultFooter::refreshSelection);
        connect(tab, &TabModel::selectedColumnChanged, this, &ResultFooter::refreshSelection);
        // Pending edits decide which way refreshSelection counts, so a change to them needs a
        // fresh count.
        connect(tab, &TabModel::pendingChanged, this, &ResultFooter::refreshSelection);
    }
    // Connecting runs nothing by itself; this call shows a selection that the tab already has.
    refreshSelection();
}

void ResultFooter::openExport(Exporters::Format format)
{
    if (!m_tab)
        return;
    // A table tab exports its whole table, not the page on screen.
    const bool table = m_tab->state().kind.kind == TabKind::table;
    // Passing nullopt marks the whole-table case; any other tab hands over the footer's stored
    // result. The sheet opens without blocking and deletes itself when closed.
    auto *sheet = new ExportSheet(m_tab, format, table ? std::nullopt : std::optional(m_result), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void ResultFooter::showChart(bool chart)
{
    m_switch->setCurrentIndex(chart ? 1 : 0);
}

QString ResultFooter::selectionText() const
{
    return m_selection->text();
}

void ResultFooter::refreshSelection()
{
    // Raised before any return, so even a cleared selection or a quick count makes an older
    // background count stale.
    const quint64 generation = ++m_generation;
    if (!m_tab) {
        m_selection->clear();
        return;
    }
    const RowSelection selection = m_tab->selection();
    const QString count = selection.isEmpty() ? QString() : QString::number(selection.size()) + QStringLiteral(" selected");
    const std::optional<qint64> column = m_tab->selectedColumn();
    // The tab's column is checked against this result: with 5 columns, 4 passes and 5 does not. A
    // single selected row gets no statistics.
    const bool statistics = column && *column >= 0 && *column < m_result.columns.size() && selection.size() > 1;
    // 20,000 rows are still counted here and 20,001 go to the pool, unless there are pending
    // edits, which keep the count on this thread at any size. Where the tab gives no summary, the
    // plain count stands in.
    if (!statistics || selection.size() <= kSummaryInPlaceRows || !m_tab->pending().isEmpty()) {
        m_selection->setText(m_tab->selectionSummary(m_result).value_or(count));
        return;
    }
    // A big selection: counted from a snapshot, shown only if still current.
    m_selection->setText(count);
    // The task works on copies and never reads the tab or the footer's members from the pool
    // thread.
    const ResultRows rows = m_result.rows;
    const qint64 index = m_result.columns.at(*column).index;
    QPointer<ResultFooter> guard(this);
    QThreadPool::globalInstance()->start([guard, rows, selection, index, generation] {
        QList<std::optional<QString>> values;
        values.reserve(selection.size());
        // Rows are walked in the result's order and matched by row id, so a selected id that the
        // result lacks adds no value.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (selection.contains(rows.rowId(i)))
                values.append(rows.value(i, index));
        }
        const QString text = SelectionStats::compute(values).summary();
        // Posted to the application object because the footer may be gone by now; guard is tested
        // only on the GUI thread, where widgets are destroyed. If refresh 8 ran while the count of
        // refresh 7 was under way, the text of 7 is dropped here.
        QMetaObject::invokeMethod(
            qApp,
            [guard, text, generation] {
                if (guard && guard->m_generation == generation)
                    guard->m_selection->setText(text);
            },
            Qt::QueuedConnection);
    });
}

} // namespace marlox
