#include "views/results/ResultsView.h"

#include "model/TextPreview.h"
#include "session/TabModel.h"
#include "views/explain/ExplainView.h"
#include "views/results/DataGridView.h"
#include "views/results/ResultChartView.h"
#include "views/results/ResultFooter.h"
#include "views/shared/Divider.h"
#include "views/shared/ErrorBanner.h"
#include "views/shared/ElidedLabel.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SystemColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace marlox {

namespace {

QLabel *label(const QString &text, const QFont &font, QWidget *parent, bool secondary = false)
{
    auto *item = new QLabel(text, parent);
    item->setTextFormat(Qt::PlainText);
    item->setFont(font);
    if (secondary) {
        QPalette palette = item->palette();
        palette.setColor(QPalette::WindowText, SystemColors::secondaryText(parent));
        item->setPalette(palette);
    }
    return item;
}

// A statement on at most `maxLines` lines, shortened with "…" where it needs more, whole
// on hover: held to its lines without one, it ended "…FROM" as if it ended there. A copy
// takes the whole statement: a selection of the lines shown would end in "…".
ElidedLabel *statementLabel(const QString &statement, int maxLines, QWidget *parent)
{
    auto *text = new ElidedLabel(Qt::ElideRight, parent);
    text->setObjectName(QStringLiteral("statement"));
    text->setFont(Fonts::fixed(12));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, SystemColors::secondaryText(parent));
    text->setPalette(palette);
    text->setCopiesWholeText();
    text->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    text->setMaximumLines(maxLines);
    text->setFullText(statement);
    return text;
}

// A statement the engine answered as done and then undid.
QIcon undoneMark(const QColor &ground)
{
    return Icons::coloured(QStringLiteral("exclamationmark.circle.fill"), SystemColors::seenOn(SystemColors::orange(), ground));
}

// Takes a screen out at once; it is deleted once the event that replaced it (a chip's
// click, the footer's switch) has been handled.
void retire(QWidget *widget)
{
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

// The room the grid and the chart of a result take in turn, as high as the higher of their
// leasts: the results pane keeps that room for either, so a switch between them moves
// nothing above or below.
class SharedRoom : public QWidget {
public:
    SharedRoom(int least, QWidget *parent) : QWidget(parent), m_least(least)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
    }

    QSize minimumSizeHint() const override
    {
        QSize least = QWidget::minimumSizeHint();
        least.setHeight(std::max(least.height(), m_least));
        return least;
    }

private:
    int m_least;
};

} // namespace

ResultsView::ResultsView(TabModel *tab, QWidget *parent) : QWidget(parent), m_tab(tab)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(tab, &TabModel::showExplainChanged, this, &ResultsView::refresh);
    connect(tab, &TabModel::explainPlanChanged, this, [this] {
        ++m_planVersion; // a plan of another statement, or the same one timed again
        refresh();
    });
    connect(tab, &TabModel::resultsChanged, this, &ResultsView::refresh);
    connect(tab, &TabModel::selectedResultIndexChanged, this, &ResultsView::refresh);
    refresh();
}

void ResultsView::setShowChart(bool chart)
{
    if (m_showChart == chart)
        return;
    m_showChart = chart;
    // The chart takes the grid's room and the footer stays: the switch the user pressed,
    // and everything above and below, stay where they were.
    if (m_screen == Screen::rows && m_rowsRoom)
        showRowsBody();
    else
        refresh();
}

void ResultsView::refresh()
{
    if (!m_tab)
        return;
    const QList<QueryResult> &results = m_tab->results();
    const qsizetype shown = results.isEmpty() ? -1 : std::min<qsizetype>(m_tab->selectedResultIndex(), results.size() - 1);

    Screen screen = Screen::empty;
    QString key;
    if (m_tab->showExplain() && m_tab->explainPlan()) {
        screen = Screen::plan;
        key = QStringLiteral("plan/") + QString::number(m_planVersion);
    } else if (shown >= 0) {
        const QueryResult &result = results.at(shown);
        screen = result.error ? Screen::error : result.isRowSet() ? Screen::rows : Screen::done;
        key = result.id.toString();
    }

    rebuildChips(screen == Screen::plan ? -1 : shown);
    if (key == m_contentKey && m_content && screen == m_screen)
        return;
    m_screen = screen;
    m_contentKey = key;
    if (m_content) {
        retire(m_content);
        m_content = nullptr;
    }
    m_grid = nullptr;
    m_rowsBody = nullptr;
    m_rowsRoom = nullptr;
    m_footer = nullptr;
    switch (screen) {
    case Screen::plan: m_content = buildPlanScreen(); break;
    case Screen::empty: m_content = buildEmptyState(); break;
    case Screen::error: m_content = buildErrorScreen(shown); break;
    case Screen::rows: m_content = buildRowsScreen(shown); break;
    case Screen::done: m_content = buildDoneScreen(shown); break;
    }
    m_layout->addWidget(m_content, 1);
}

void ResultsView::rebuildChips(qsizetype shown)
{
    if (m_chips) {
        retire(m_chips);
        m_chips = nullptr;
    }
    const QList<QueryResult> &results = m_tab->results();
    if (shown < 0 || results.size() < 2)
        return;

    m_chips = new QWidget(this);
    auto *column = new QVBoxLayout(m_chips);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *scroll = new QScrollArea(m_chips);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto *strip = new QWidget(scroll);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    const QColor highlight = SystemColors::withAlpha(palette().color(QPalette::Highlight), 0.2);
    for (qsizetype position = 0; position < results.size(); ++position) {
        const QueryResult &result = results.at(position);
        auto *chip = new QToolButton(strip);
        chip->setAutoRaise(true);
        chip->setText(QString::number(position + 1) + QStringLiteral(" · ") + result.summary());
        chip->setFont(Fonts::ui(12));
        // Only a statement that failed or was undone carries a mark; the others are words alone.
        chip->setToolButtonStyle(result.isKept() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
        if (!result.isKept()) {
            // On the chip's own ground: the shown chip stands on the selection's tint.
            const QColor window = palette().color(QPalette::Window);
            const QColor ground = position == shown ? SystemColors::over(highlight, window) : window;
            chip->setIcon(result.error ? Icons::coloured(QStringLiteral("xmark.circle.fill"),
                                                         SystemColors::seenOn(SystemColors::red(), ground))
                                       : undoneMark(ground));
        }
        chip->setProperty("current", position == shown);
        if (position == shown)
            chip->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 9px; padding: 3px 8px; }")
                                    .arg(highlight.name(QColor::HexArgb)));
        else
            chip->setStyleSheet(QStringLiteral("QToolButton { padding: 3px 8px; }"));
        connect(chip, &QToolButton::clicked, this, [this, position] {
            if (m_tab->selectedResultIndex() != position)
                m_tab->setSelectedResultIndex(position);
            m_tab->setSelection({});
        });
        row->addWidget(chip);
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    scroll->setFixedHeight(strip->sizeHint().height());
    column->addWidget(scroll);
    column->addWidget(new Divider(m_chips));
    m_layout->insertWidget(0, m_chips);
}

QWidget *ResultsView::buildEmptyState()
{
    auto *empty = new QWidget(this);
    auto *row = new QHBoxLayout(empty);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto *symbol = new QLabel(empty);
    symbol->setPixmap(Icons::symbol(QStringLiteral("play.circle")).pixmap(24, 24));
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addStretch(1);
    texts->addWidget(label(QStringLiteral("No results yet"), Fonts::ui(13, QFont::DemiBold), empty));
    const QString runStatement = QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText);
    const QString runScript = QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText);
    QLabel *hint = label(runStatement + QStringLiteral(" runs the current statement. ") + runScript
                             + QStringLiteral(" runs the selection or script."),
                         Fonts::ui(10), empty, true);
    // Beside an open inspector the pane is narrower than the line.
    hint->setWordWrap(true);
    texts->addWidget(hint);
    texts->addStretch(1);
    row->addLayout(texts);
    row->addStretch(1);
    return empty;
}

QWidget *ResultsView::buildPlanScreen()
{
    return new ExplainView(*m_tab->explainPlan(), [this] { m_tab->setShowExplain(false); }, this);
}

QWidget *ResultsView::buildErrorScreen(qsizetype shown)
{
    const QueryResult &result = m_tab->results().at(shown);
    auto *screen = new QWidget(this);
    auto *column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ErrorBanner(*result.error, {}, {}, screen));
    if (!result.statement.isEmpty()) {
        ElidedLabel *statement = statementLabel(result.statement, 4, screen);
        statement->setContentsMargins(8, 8, 8, 8);
        column->addWidget(statement);
    }
    column->addStretch(1);
    return screen;
}

QWidget *ResultsView::buildDoneScreen(qsizetype shown)
{
    const QueryResult &result = m_tab->results().at(shown);
    auto *screen = new QWidget(this);
    auto *column = new QVBoxLayout(screen);
    column->setSpacing(8);
    column->addStretch(1);
    auto *symbol = new QLabel(screen);
    symbol->setObjectName(QStringLiteral("doneSymbol"));
    // A check only for what stayed done; the summary says what undid the rest.
    const QColor ground = screen->palette().color(QPalette::Window);
    const QIcon mark = result.isKept()
        ? Icons::coloured(QStringLiteral("checkmark.circle"), SystemColors::seenOn(SystemColors::green(), ground))
        : undoneMark(ground);
    symbol->setPixmap(mark.pixmap(32, 32));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addWidget(label(result.summary(), Fonts::ui(13, QFont::DemiBold), screen), 0, Qt::AlignHCenter);
    // As wide as the statement, up to 600 px: a short statement shows on one line, a long
    // one on its three lines.
    ElidedLabel *statement = statementLabel(result.statement, 3, screen);
    statement->setMaximumWidth(600);
    statement->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(statement, 0, Qt::AlignHCenter);
    if (!result.notices.isEmpty())
        column->addWidget(label(TextPreview::of(result.notices.join(u'\n')), Fonts::ui(12), screen, true), 0,
                          Qt::AlignHCenter);
    column->addStretch(1);
    return screen;
}

QWidget *ResultsView::buildRowsScreen(qsizetype shown)
{
    const QueryResult &result = m_tab->results().at(shown);
    auto *screen = new QWidget(this);
    auto *column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_chartLeast)
        m_chartLeast = ResultChartView::leastHeight();
    m_rowsRoom = new SharedRoom(*m_chartLeast, screen);
    column->addWidget(m_rowsRoom, 1);
    column->addWidget(new Divider(screen));
    m_footer = new ResultFooter(m_tab, result, m_showChart, screen);
    connect(m_footer, &ResultFooter::chartToggled, this, &ResultsView::setShowChart);
    column->addWidget(m_footer);
    m_rowsResult = shown;
    showRowsBody();
    return screen;
}

void ResultsView::showRowsBody()
{
    if (m_rowsBody)
        retire(m_rowsBody);
    const QueryResult &result = m_tab->results().at(m_rowsResult);
    m_grid = m_showChart ? nullptr : new DataGridView(m_tab, result, {}, m_rowsRoom);
    m_rowsBody = m_grid ? static_cast<QWidget *>(m_grid) : new ResultChartView(result, m_rowsRoom);
    m_rowsRoom->layout()->addWidget(m_rowsBody);
    m_rowsBody->show();
    m_footer->showChart(m_showChart);
}

} // namespace marlox
