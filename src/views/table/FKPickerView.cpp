#include "views/table/FKPickerView.h"

#include "model/ForeignKeySearch.h"
#include "model/TextPreview.h"
#include "session/ReferencedRows.h"
#include "session/Session.h"
#include "views/shared/ElidedLabel.h"
#include "views/shared/FieldFrame.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SearchField.h"
#include "views/shared/PopoverPlacement.h"
#include "views/shared/Spinner.h"
#include "views/shared/SystemColors.h"
#include "views/shared/WidgetFacts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QAbstractScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace marlox {

namespace {

constexpr int kDebounceMs = 250;
constexpr QSize kSize(420, 320);
// The least height a picker shortened to its grid keeps: the search field and a few rows.
constexpr int kShortest = 160;

QString tableTitle(const TableRef &table)
{
    return table.schema ? *table.schema + u'.' + table.name : table.name;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, SystemColors::readableOn(colour, palette.color(QPalette::Window)));
    palette.setColor(QPalette::Text, SystemColors::readableOn(colour, palette.color(QPalette::Base)));
    widget->setPalette(palette);
}

} // namespace

FKPickerView::FKPickerView(Session *session, ForeignKeyInfo fk, QString current, PickAction onPick, QWidget *parent)
    : QFrame(parent), m_session(session), m_fk(std::move(fk)), m_current(std::move(current)),
      m_onPick(std::move(onPick)), m_debounce(new QTimer(this))
{
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(kSize);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(8, 8, 8, 8);
    stack->setSpacing(6);

    auto *searchBox = new FieldFrame(this, 6, false);
    auto *searchContent = new SearchField(QStringLiteral("Search ") + tableTitle(m_fk.refTable), QString(),
                                          int(Fonts::scaled(14)), searchBox);
    m_search = searchContent->lineEdit();
    searchBox->setContent(searchContent, 8, 8);
    stack->addWidget(searchBox);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setFont(Fonts::caption());
    m_errorLabel->setWordWrap(true);
    setTextColour(m_errorLabel, SystemColors::red());
    WidgetFacts::setShowsError(*m_errorLabel);
    m_errorLabel->hide();
    stack->addWidget(m_errorLabel);

    m_rowsArea = new QStackedWidget(this);
    auto *progress = new QWidget(m_rowsArea);
    auto *progressLayout = new QVBoxLayout(progress);
    m_spinner = new Spinner(Spinner::Size::small, progress);
    progressLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_rowsArea->addWidget(progress);
    auto *rows = new QWidget(m_rowsArea);
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(4);
    m_list = new QListWidget(rows);
    m_list->setFrameShape(QFrame::NoFrame);
    // The arrow keys move a selected row, which Return picks.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowsLayout->addWidget(m_list, 1);
    m_footer = new QLabel(rows);
    m_footer->setFont(Fonts::caption2());
    setTextColour(m_footer, SystemColors::secondaryText(this));
    rowsLayout->addWidget(m_footer);
    m_rowsArea->addWidget(rows);
    stack->addWidget(m_rowsArea, 1);

    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kDebounceMs);
    connect(m_debounce, &QTimer::timeout, this, [this] { load(); });
    connect(m_search, &QLineEdit::textChanged, this, &FKPickerView::scheduleSearch);
    connect(m_list, &QListWidget::itemClicked, this, &FKPickerView::pick);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &FKPickerView::followSelection);
    m_search->installEventFilter(this);
    m_list->installEventFilter(this);
    showResult();
    scheduleSearch(); // the first query also waits its quarter second
}

FKPickerView::~FKPickerView()
{
    if (m_running)
        m_running.cancel();
}

FKPickerView *FKPickerView::popUp(QWidget *anchor, Session *session, ForeignKeyInfo fk, QString current,
                                  PickAction onPick)
{
    auto *picker = new FKPickerView(session, std::move(fk), std::move(current), std::move(onPick), anchor);
    picker->setWindowFlags(Qt::Popup);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // Over the grid the cell belongs to, never over the panes beside it or past the window.
    QWidget *grid = anchor;
    for (QWidget *up = anchor->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        if (qobject_cast<QAbstractScrollArea *>(up)) {
            grid = up;
            break;
        }
    }
    WidgetFacts::setPopoverArea(*picker, grid);
    picker->m_anchor = anchor;
    picker->m_grid = grid;
    picker->place();
    picker->show();
    picker->m_search->setFocus(Qt::PopupFocusReason);
    return picker;
}

void FKPickerView::place()
{
    if (!m_anchor || !m_grid) {
        setFixedSize(m_wanted);
        return;
    }
    // A grid too low for the whole picker on either side of the cell gets a shorter one,
    // whose rows scroll, on the side with more room.
    // A window as the anchor (a picker opened without a cell) has it under its top edge.
    const QSize anchorSize = m_anchor->isWindow() ? QSize(m_anchor->width(), 1) : m_anchor->size();
    const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), anchorSize);
    const QRect room = roomOf(*m_grid);
    const int side = std::max(room.bottom() - anchor.bottom(), anchor.top() - room.top());
    setFixedSize(m_wanted.width(), std::min(m_wanted.height(), std::max(side, kShortest)));
    const QPoint at = popoverUnder(frameGeometry().size(), anchor, room);
    if (frameGeometry().topLeft() != at)
        move(at);
}

void FKPickerView::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    place(); // a picker that shrank to its error stays at its cell
}

void FKPickerView::scheduleSearch()
{
    m_debounce->start();
}

QCoro::Task<void> FKPickerView::load()
{
    // A newer search makes the older one drop its outcome; the older statement still runs
    // to its end, as a connection's statements only stop for a table tab's own loads.
    if (m_running)
        m_running.cancel();
    const CancelToken token = CancelToken::create();
    m_running = token;
    const QPointer<FKPickerView> self(this);
    std::optional<QList<QueryResult>> results;
    std::optional<QString> failure;
    try {
        auto search = searchReferencedRows(m_session, m_fk, m_search->text(), token);
        results = co_await std::move(search);
    } catch (const TaskCancelled &) {
        co_return;
    } catch (const DatabaseError &error) {
        failure = error.message;
    }
    if (!self || token.isCancelled())
        co_return; // superseded or closed: its outcome is no longer asked for
    if (failure) {
        m_error = failure;
    } else if (!results->isEmpty() && results->first().error) {
        m_error = results->first().error->message;
    } else {
        m_result = results->isEmpty() ? std::nullopt : std::optional(results->first());
        m_error.reset();
    }
    showResult();
}

void FKPickerView::showResult()
{
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    // A failed search with no rows to keep has ended the wait: its error stands alone,
    // in a picker as high as the search field and the error.
    const bool errorAlone = !m_result && m_error;
    m_rowsArea->setHidden(errorAlone);
    if (errorAlone) {
        layout()->activate();
        const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(kSize.width())
                                                         : layout()->totalSizeHint().height();
        m_wanted = QSize(kSize.width(), height);
        place();
        return;
    }
    m_wanted = kSize;
    place();
    if (!m_result) {
        m_rowsArea->setCurrentIndex(0);
        m_spinner->show();
        return;
    }
    m_rowsArea->setCurrentIndex(1);
    m_list->clear();
    m_highlighted = -1;
    const qsizetype refIndex = ForeignKeySearch::referencedIndex(*m_result, m_fk.refColumn);
    const QColor highlight = SystemColors::withAlpha(palette().color(QPalette::Highlight), 0.15);
    for (const ResultRow &row : m_result->rows) {
        const ForeignKeySearch::RowLabel label = ForeignKeySearch::rowLabel(*m_result, row, refIndex);
        auto *item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, label.picked.value_or(QString()));
        item->setData(Qt::AccessibleTextRole, label.value + QStringLiteral(" ") + label.others);
        auto *line = new QWidget(m_list);
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(4, 2, 4, 2);
        layout->setSpacing(8);
        QFont valueFont = Fonts::fixed(12);
        valueFont.setWeight(QFont::DemiBold);
        auto *value = new QLabel(TextPreview::oneLine(label.value), line);
        value->setTextFormat(Qt::PlainText);
        value->setFont(valueFont);
        value->setMinimumWidth(60);
        layout->addWidget(value);
        // The other values stay on one line, shortened at the picker's edge and whole on
        // hover: a JSON document or a long note must not run past the row.
        auto *others = new ElidedLabel(Qt::ElideRight, line);
        others->setFullText(label.others);
        others->setFont(Fonts::callout());
        setTextColour(others, SystemColors::secondaryText(this));
        layout->addWidget(others, 1);
        // Clicks go to the list, which picks the row.
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (label.picked && *label.picked == m_current) {
            item->setBackground(highlight);
            // The secondary grey fades on the tint: the row's own text colour reads there.
            setTextColour(others, palette().color(QPalette::Text));
            m_highlighted = m_list->count() - 1;
            m_list->setCurrentRow(m_highlighted);
        }
        // As high as the line, no wider than the list: a row never asks to scroll sideways.
        item->setSizeHint(QSize(0, line->sizeHint().height()));
        m_list->setItemWidget(item, line);
    }
    followSelection();
    m_footer->setText(ForeignKeySearch::footer(m_result->rows.size()));
}

// The selected row stands on the desktop's selection colour, which the arrows move: its
// texts take the selection's text colour, the other rows' their own.
void FKPickerView::followSelection()
{
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        const QWidget *line = m_list->itemWidget(item);
        if (!line)
            continue;
        const QPalette::ColorRole role = item->isSelected() ? QPalette::HighlightedText : QPalette::WindowText;
        for (QLabel *label : line->findChildren<QLabel *>())
            label->setForegroundRole(role);
    }
}

void FKPickerView::pick(const QListWidgetItem *item)
{
    if (item && m_onPick)
        m_onPick(item->data(Qt::UserRole).toString());
}

bool FKPickerView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || (watched != m_search && watched != m_list))
        return QFrame::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        pick(m_list->currentItem());
        return true;
    }
    // From the search field the arrows step through the rows while the typing goes on.
    if (watched == m_search && (key == Qt::Key_Down || key == Qt::Key_Up) && m_list->count() > 0) {
        const int step = key == Qt::Key_Down ? 1 : -1;
        const int from = m_list->currentRow() < 0 ? (step > 0 ? -1 : m_list->count()) : m_list->currentRow();
        m_list->setCurrentRow(std::clamp(from + step, 0, m_list->count() - 1));
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

bool FKPickerView::showsProgress() const
{
    return !m_rowsArea->isHidden() && m_rowsArea->currentIndex() == 0 && !m_spinner->isHidden();
}

QStringList FKPickerView::shownRows() const
{
    QStringList rows;
    for (int i = 0; i < m_list->count(); ++i)
        rows.append(m_list->item(i)->data(Qt::AccessibleTextRole).toString());
    return rows;
}

int FKPickerView::highlightedRow() const
{
    return m_highlighted;
}

} // namespace marlox
