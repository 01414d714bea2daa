/*
 * Shows which rows of a tab are loaded and lets the user change the page, the page size and the
 * record count. The tab holds the real state: the buttons, the size menu and the typed page call
 * into TabModel, and its change signals lead back to refresh(), which redraws the bar from the
 * tab. Pages count from 0 in the tab and from 1 on screen, so 1 is added or taken off wherever a
 * number crosses between them. m_shownPage remembers the page last seen, so that refresh() can
 * tell a page change from other news.
 */
#include "views/table/PagingFooter.h"

#include "model/NumberText.h"
#include "session/TabModel.h"
#include "views/shared/FlipRow.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SheetParts.h"
#include "views/shared/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

namespace marlox {

namespace {

QToolButton *stepButton(const QString &symbol, const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(Icons::symbol(symbol));
    // A QIcon does not give back the symbol it was made from, so the name is kept on the button as
    // a property.
    button->setProperty("symbol", symbol);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setAutoRaise(true);
    return button;
}

// Writes a number with the default locale's digit grouping, so 5000 reads "5,000" in an English
// locale.
QString grouped(qint64 value) { return QLocale().toString(value); }

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. The size menu takes its items in this order.
const QList<qint64> &PagingFooter::pageSizes()
{
    static const QList<qint64> sizes{10, 25, 50, 100, 500, 1000, 5000};
    return sizes;
}

// Yields no value for text that does not fit the pattern, the empty string included. A sign
// passes: "-3" is well formed here, and it is commitPageField() that turns away numbers below 1.
std::optional<qint64> PagingFooter::parsePageNumber(const QString &text)
{
    // QString::toLongLong would take surrounding spaces; the field takes none.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    return parseInteger(text);
}

PagingFooter::PagingFooter(TabModel *tab, QWidget *parent) : QWidget(parent), m_tab(tab)
{
    setObjectName(QStringLiteral("table-pagination-footer"));
    QFont font = Fonts::ui(12);
    // The hint asks for a monospaced face as the substitute where the font's own family cannot be
    // had.
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    setFont(font);
    // The records and the page stepper share a line where the tab has room and stack
    // where it has not, so that no label is squeezed under its neighbour.
    auto *records = new QWidget(this);
    auto *recordsRow = new QHBoxLayout(records);
    recordsRow->setContentsMargins(0, 0, 0, 0);
    recordsRow->setSpacing(8);

    m_summary = new QLabel(records);
    m_summary->setObjectName(QStringLiteral("recordSummary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_counting = new QLabel(tr("Counting…"), records);
    m_counting->setObjectName(QStringLiteral("counting"));
    SheetParts::makeSecondary(*m_counting);
    m_countButton = new QPushButton(records);
    m_countButton->setObjectName(QStringLiteral("countButton"));
    m_countButton->setFlat(true);
    m_countButton->setCursor(Qt::PointingHandCursor);
    m_countButton->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; padding: 0; }"));
    connect(m_countButton, &QPushButton::clicked, this, [this] { m_tab->count(); });
    recordsRow->addWidget(m_summary);
    recordsRow->addWidget(m_counting);
    recordsRow->addWidget(m_countButton);

    // A push button keeps room for its menu arrow beside the title.
    m_pageSize = new QPushButton(records);
    m_pageSize->setObjectName(QStringLiteral("pageSize"));
    auto *sizes = new QMenu(m_pageSize);
    for (qint64 size : pageSizes()) {
        // The size is captured by value, since the loop variable is gone by the time an item is
        // chosen.
        QAction *item = sizes->addAction(grouped(size) + tr(" rows"), this, [this, size] {
            Q_EMIT pageSizeChosen();
            m_tab->setPageSize(size);
        });
        // The item's text is grouped and translated; its data keeps the plain number.
        item->setData(size);
    }
    m_pageSize->setMenu(sizes);
    recordsRow->addWidget(m_pageSize);
    recordsRow->addStretch(1);

    auto *stepper = new QWidget(this);
    auto *pageLabel = new QLabel(tr("Page"), stepper);
    m_pageField = new QLineEdit(stepper);
    m_pageField->setObjectName(QStringLiteral("pageField"));
    m_pageField->setPlaceholderText(tr("Page"));
    m_pageField->setAlignment(Qt::AlignCenter);
    m_pageField->setAccessibleName(tr("Go to page"));
    m_pageField->setFixedWidth(Fonts::scaled(38) + 8);
    // Focus leaving the field commits nothing: only Return does.
    connect(m_pageField, &QLineEdit::returnPressed, this, &PagingFooter::commitPageField);
    m_pageCount = new QLabel(stepper);
    m_pageCount->setObjectName(QStringLiteral("pageCount"));
    SheetParts::makeSecondary(*m_pageCount);
    m_first = stepButton(QStringLiteral("backward.end"), tr("First page"), stepper);
    m_previous = stepButton(QStringLiteral("chevron.left"), tr("Previous page"), stepper);
    m_next = stepButton(QStringLiteral("chevron.right"), tr("Next page"), stepper);
    m_last = stepButton(QStringLiteral("forward.end"), tr("Last page"), stepper);
    connect(m_first, &QToolButton::clicked, this, [this] { goToPage(0); });
    connect(m_previous, &QToolButton::clicked, this, [this] { goToPage(m_tab->state().page - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { goToPage(m_tab->state().page + 1); });
    // The end can be reached only when both the page count and the total are known, and both are
    // read at the click, not when the button was enabled. Page indexes start at 0, so with 7 pages
    // the last one is 6.
    connect(m_last, &QToolButton::clicked, this, [this] {
        if (const std::optional<qint64> pages = m_tab->pageCount(); pages && m_tab->totalCount())
            goToPage(*pages - 1);
    });
    auto *stepperRow = new QHBoxLayout(stepper);
    stepperRow->setContentsMargins(0, 0, 0, 0);
    stepperRow->setSpacing(4);
    for (QWidget *item : std::initializer_list<QWidget *>{pageLabel, m_pageField, m_pageCount, m_first, m_previous,
                                                          m_next, m_last})
        stepperRow->addWidget(item);
    stepperRow->addStretch(1);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->addWidget(new FlipRow({records, stepper}, 16, 4, FlipRow::LastItem::atEnd, this));

    // The signals share one signature, which is what lets a single list hold them. Each one causes
    // a full refresh, so no handler has to know which part of the bar its change touches.
    for (auto changed : {&TabModel::stateChanged, &TabModel::resultChanged, &TabModel::loadingChanged,
                         &TabModel::countingChanged, &TabModel::countErrorChanged, &TabModel::totalCountChanged})
        connect(tab, changed, this, &PagingFooter::refresh);
    // Has to come last: refresh() writes to nearly every widget made above, and their pointers
    // have no value before that.
    refresh();
}

// Starts the jump without waiting for it. The field follows through refresh() once the tab reports
// another page.
void PagingFooter::goToPage(qint64 page)
{
    m_tab->goToPage(page);
}

// Replaces whatever is typed with the tab's page, counted from 1: page 0 shows as "1".
void PagingFooter::showCurrentPage()
{
    m_pageField->setText(QString::number(m_tab->state().page + 1));
}

// Typing 3 asks the tab for page index 2. Text that is no number, or a number below 1, starts no
// jump and gives way to the current page.
void PagingFooter::commitPageField()
{
    const std::optional<qint64> typed = parsePageNumber(m_pageField->text());
    if (!typed || *typed < 1) {
        showCurrentPage();
        return;
    }
    // The page may stay as it is (refused, clamped to the same page): the field shows
    // the page the tab is on once the jump is over.
    const QPointer<PagingFooter> self(this);
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // its parameters into its own frame, while captures would die with this temporary lambda at
    // the first suspension. The footer may be deleted during the wait, hence the guarded pointer
    // and the test after it.
    [](QPointer<PagingFooter> self, TabModel *tab, qint64 page) -> QCoro::Task<void> {
        co_await tab->goToPage(page);
        if (self)
            self->showCurrentPage();
    }(self, m_tab, *typed - 1);
}

// Redraws the bar from the tab's present state, so it can run at any time and in any order of
// signals.
void PagingFooter::refresh()
{
    const TabModel &tab = *m_tab;
    const qint64 page = tab.state().page;
    // The field is rewritten only when the page differs, so a half-typed number survives other
    // signals, such as a count that finishes. m_shownPage starts at -1, which makes the first call
    // fill the field.
    if (page != m_shownPage) {
        m_shownPage = page;
        showCurrentPage();
    }

    const bool loading = tab.loading();
    // Starts afresh from the footer's font each time, so the bold weight set below does not linger
    // into the loading text.
    QFont summaryFont = font();
    // Loading comes before any result still held, so the range of the old rows is not shown for
    // the page on its way.
    if (loading || !tab.result()) {
        m_summary->setText(loading ? tr("Loading records…") : tr("No records loaded"));
        SheetParts::makeSecondary(*m_summary);
    } else {
        // Rows before this page: page index 2 at 50 a page gives 100, so 50 rows read "101–150"
        // and a short page of 30 reads "101–130".
        const qint64 from = page * tab.state().pageSize;
        const qint64 rows = tab.result()->rows.size();
        // One row is a number, not a range from it to itself; one record is singular.
        QString text = rows == 0 ? QStringLiteral("0")
                       : rows == 1 ? grouped(from + 1)
                                   : grouped(from + 1) + u'–' + grouped(from + rows);
        if (const std::optional<qint64> total = tab.totalCount()) {
            // With a total, the noun follows the total and not the rows on the page: a lone row on
            // the last page of 101 still reads "101 of 101 records".
            const bool one = *total == 1;
            text += tr(" of ") + grouped(*total) + u' '
                + (tab.whereClause() ? (one ? tr("matching record") : tr("matching records"))
                                     : (one ? tr("record") : tr("records")));
        } else {
            text += from == 0 && rows == 1 ? tr(" record") : tr(" records");
        }
        m_summary->setText(text);
        // Gives the label the footer's own palette again, as an earlier pass through the other
        // branch made it secondary.
        m_summary->setPalette(palette());
        summaryFont.setWeight(QFont::DemiBold);
    }
    m_summary->setFont(summaryFont);

    // A known total hides both the counting label and the button. Without one, a running count
    // shows the label, and the button appears when neither a count nor a page load is under way.
    const bool countKnown = tab.totalCount().has_value();
    m_counting->setVisible(!countKnown && tab.counting());
    m_countButton->setVisible(!countKnown && !tab.counting() && !loading);
    m_countButton->setText(tab.countError() ? tr("Retry count") : tr("Get count"));
    // After a failed count the button offers another try and its tooltip carries the error's text.
    m_countButton->setToolTip(plainToolTip(tab.countError().value_or(tr("Refresh the total record count"))));

    m_pageSize->setText(QString::number(tab.state().pageSize) + tr(" rows per page"));
    m_pageSize->setEnabled(!loading);
    m_pageField->setEnabled(!loading);
    const std::optional<qint64> pages = tab.pageCount();
    m_pageCount->setVisible(countKnown && pages);
    if (pages)
        m_pageCount->setText(tr("of ") + grouped(*pages));
    m_first->setEnabled(page > 0 && !loading);
    m_previous->setEnabled(page > 0 && !loading);
    // Stepping forward needs no total, just the tab's word that more may follow. Jumping to the
    // end does need it, so that button also waits for the count.
    m_next->setEnabled(tab.canGoForward() && !loading);
    m_last->setEnabled(countKnown && tab.canGoForward() && !loading);
}

} // namespace marlox
