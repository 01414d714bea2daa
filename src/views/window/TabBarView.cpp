#include "views/window/TabBarView.h"

#include "session/Session.h"
#include "session/TabModel.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SystemColors.h"
#include "views/shared/SheetParts.h"
#include "views/window/TabChip.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace marlox {

namespace {

QWidget *statusBadge(const QString &symbol, const QString &text, const QColor &ink, const QString &help,
                     QWidget *parent)
{
    auto *badge = new QWidget(parent);
    badge->setToolTip(help);
    auto *row = new QHBoxLayout(badge);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(3);
    auto *icon = new QLabel(badge);
    icon->setPixmap(Icons::symbol(symbol).pixmap(11, 11));
    auto *label = new QLabel(text, badge);
    label->setFont(Fonts::ui(10));
    SheetParts::tintText(*label, ink);
    row->addWidget(icon);
    row->addWidget(label);
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return badge;
}

} // namespace

TabBarView::TabBarView(Session &session, QWidget *parent)
    : QWidget(parent), m_session(&session), m_strip(new QScrollArea(this)), m_row(new QWidget(m_strip)),
      m_rowLayout(new QHBoxLayout(m_row))
{
    setObjectName(QStringLiteral("TabBarView"));
    setFixedHeight(64);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    m_rowLayout->setContentsMargins(0, 6, 0, 6);
    m_rowLayout->setSpacing(2);
    m_rowLayout->addStretch();
    m_strip->setWidget(m_row);
    // The row is sized here, not by the strip: its width decides where the strip can
    // start, and must be right before the strip scrolls there.
    m_strip->setWidgetResizable(false);
    m_row->installEventFilter(this);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar under one row of chips takes the bar's room and reads as clutter; the
    // strip scrolls by its arrows, the wheel and the selected tab instead.
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tabs are chosen by click and by Ctrl+Tab; the strip itself is no stop for Tab, where
    // it took the keyboard without showing it or doing anything with it.
    m_strip->setFocusPolicy(Qt::NoFocus);
    m_strip->viewport()->installEventFilter(this);
    m_strip->viewport()->setAutoFillBackground(false);
    m_row->setAutoFillBackground(false);

    m_readOnly = statusBadge(QStringLiteral("lock.fill"), QStringLiteral("read-only"), SystemColors::secondaryText(this),
                             QStringLiteral("Writes are refused on this connection"), this);
    m_readOnly->setObjectName(QStringLiteral("readOnlyBadge"));
    m_transaction = statusBadge(
        QStringLiteral("arrow.triangle.branch"), QStringLiteral("in transaction"), QColor(255, 149, 0),
        QStringLiteral("A manual transaction is open on this connection; commit or roll back from a query tab"), this);
    m_transaction->setObjectName(QStringLiteral("transactionBadge"));

    m_scrollBack = scrollArrow(QStringLiteral("chevron.left"), QStringLiteral("Scroll tabs left"), -1);
    m_scrollBack->setObjectName(QStringLiteral("scrollTabsBack"));
    m_scrollForward = scrollArrow(QStringLiteral("chevron.right"), QStringLiteral("Scroll tabs right"), 1);
    m_scrollForward->setObjectName(QStringLiteral("scrollTabsForward"));
    QScrollBar *offset = m_strip->horizontalScrollBar();
    connect(offset, &QScrollBar::rangeChanged, this, &TabBarView::refreshArrows);
    connect(offset, &QScrollBar::valueChanged, this, [this](int value) {
        refreshArrows();
        hideCutChip();
        followPointer();
        if (m_placing)
            return;
        // Moved from outside (the keyboard of an accessibility tool, a test): the first
        // chip is the one the strip now starts at or before.
        m_first = 0;
        while (m_first + 1 < m_chips.size() && m_chips.at(m_first)->geometry().right() < value)
            ++m_first;
    });

    auto *bar = new QHBoxLayout(this);
    bar->setContentsMargins(12, 0, 12, 0);
    bar->setSpacing(0);
    bar->addWidget(m_scrollBack);
    bar->addWidget(m_strip, 1);
    bar->addWidget(m_scrollForward);
    bar->addWidget(m_readOnly);
    bar->addWidget(m_transaction);

    connect(&session, &Session::tabsChanged, this, &TabBarView::rebuildChips);
    connect(&session, &Session::selectedTabIDChanged, this, &TabBarView::followActiveTab);
    connect(&session, &Session::configChanged, this, &TabBarView::refreshBadges);
    connect(&session, &Session::inTransactionChanged, this, &TabBarView::refreshBadges);
    rebuildChips();
    refreshBadges();
    refreshArrows();
}

QToolButton *TabBarView::scrollArrow(const QString &symbol, const QString &help, int direction)
{
    auto *arrow = new QToolButton(this);
    arrow->setIcon(Icons::symbol(symbol));
    arrow->setToolTip(help);
    arrow->setAccessibleName(help);
    arrow->setAutoRaise(true);
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setAutoRepeat(true);
    connect(arrow, &QToolButton::clicked, this, [this, direction] { showFrom(m_first + direction); });
    return arrow;
}

qsizetype TabBarView::lastFirstChip() const
{
    if (m_chips.isEmpty())
        return 0;
    const int end = m_chips.last()->geometry().right() + 1;
    const int view = m_strip->viewport()->width();
    for (qsizetype index = 0; index < m_chips.size(); ++index) {
        if (end - m_chips.at(index)->x() <= view)
            return index;
    }
    return m_chips.size() - 1;
}

void TabBarView::layOutRow()
{
    const QScopedValueRollback placing(m_placing, true);
    // As wide as the chips need (or the strip), so that each stands where the strip
    // finds it; showFrom() adds the room a far-scrolled strip needs after the last.
    const QWidget *viewport = m_strip->viewport();
    const QSize size(std::max(m_rowLayout->sizeHint().width(), viewport->width()), viewport->height());
    if (m_row->size() != size)
        m_row->resize(size);
    m_rowLayout->activate();
}

void TabBarView::showFrom(qsizetype first)
{
    layOutRow();
    const QScopedValueRollback placing(m_placing, true);
    m_first = m_chips.isEmpty() ? 0 : std::clamp<qsizetype>(first, 0, lastFirstChip());
    const int left = m_chips.isEmpty() ? 0 : m_chips.at(m_first)->x();
    const QWidget *viewport = m_strip->viewport();
    const QSize size(std::max({m_rowLayout->sizeHint().width(), viewport->width(), left + viewport->width()}),
                     viewport->height());
    if (m_row->size() != size)
        m_row->resize(size);
    m_strip->horizontalScrollBar()->setValue(left);
    refreshArrows();
    hideCutChip();
}

void TabBarView::hideCutChip()
{
    const int end = m_strip->horizontalScrollBar()->value() + m_strip->viewport()->width();
    const auto cut = std::find_if(m_chips.cbegin(), m_chips.cend(), [end](const TabChip *chip) {
        return chip->x() < end && chip->geometry().right() >= end;
    });
    if (cut == m_chips.cend())
        m_row->clearMask();
    else
        m_row->setMask(QRegion(0, 0, (*cut)->x(), m_row->height()));
}

void TabBarView::refreshArrows()
{
    // Showing or hiding an arrow resizes the strip, whose new range calls back here while
    // the other arrow is still to be set: that call only asks for another pass, so both
    // arrows end in the state of the last range.
    if (m_refreshingArrows) {
        m_arrowsStale = true;
        return;
    }
    const QScopedValueRollback refreshing(m_refreshingArrows, true);
    const QScrollBar *offset = m_strip->horizontalScrollBar();
    for (int pass = 0; pass < 3; ++pass) {
        m_arrowsStale = false;
        const bool overflowing = offset->maximum() > 0;
        m_scrollBack->setVisible(overflowing);
        m_scrollForward->setVisible(overflowing);
        m_scrollBack->setEnabled(offset->value() > offset->minimum());
        m_scrollForward->setEnabled(offset->value() < offset->maximum());
        if (!m_arrowsStale)
            break;
    }
}

void TabBarView::followPointer(bool onStrip)
{
    const QPoint pointer = QCursor::pos();
    const QWidget *viewport = m_strip->viewport();
    onStrip = onStrip && viewport->underMouse() && viewport->rect().contains(viewport->mapFromGlobal(pointer));
    for (TabChip *chip : std::as_const(m_chips))
        chip->setHovered(onStrip && chip->rect().contains(chip->mapFromGlobal(pointer)));
}

bool TabBarView::eventFilter(QObject *watched, QEvent *event)
{
    // Without a scroll bar the wheel would reach nothing: either direction of it moves
    // the chips sideways, a chip a notch.
    if (watched == m_strip->viewport() && event->type() == QEvent::Wheel) {
        const QPoint delta = static_cast<QWheelEvent *>(event)->angleDelta();
        const int steps = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        if (steps != 0)
            showFrom(m_first + (steps < 0 ? 1 : -1));
        return true;
    }
    if (watched == m_strip->viewport() && event->type() == QEvent::Leave)
        followPointer(false);
    else if ((event->type() == QEvent::Enter || event->type() == QEvent::Leave)
             && m_chips.contains(qobject_cast<TabChip *>(watched)))
        followPointer();
    // A chip grew or shrank (its title's weight, its count), or the strip did (the bar's
    // width, its arrows coming or going): the row takes its new width and the strip
    // keeps starting at a chip with the selected one in view.
    if ((watched == m_row && event->type() == QEvent::LayoutRequest)
        || (watched == m_strip->viewport() && event->type() == QEvent::Resize))
        scrollToSelected();
    return QWidget::eventFilter(watched, event);
}

void TabBarView::rebuildChips()
{
    // Later, not now: the chip whose button closed its tab is still in its click handler.
    for (TabChip *chip : std::as_const(m_chips)) {
        m_rowLayout->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    if (!m_session)
        return;
    for (TabModel *tab : m_session->tabs()) {
        auto *chip = new TabChip(*tab, *m_session, m_row);
        chip->installEventFilter(this);
        m_rowLayout->insertWidget(m_rowLayout->count() - 1, chip);
        m_chips.append(chip);
    }
    followActiveTab();
}

void TabBarView::refreshBadges()
{
    if (!m_session)
        return;
    m_readOnly->setVisible(m_session->config().readOnly);
    m_transaction->setVisible(m_session->inTransaction());
}

void TabBarView::followActiveTab()
{
    // The count badge changes the chip's width, so the selection is scrolled into view
    // again whenever the active tab's count changes.
    TabModel *active = m_session ? m_session->activeTab() : nullptr;
    if (active != m_watchedTab) {
        QObject::disconnect(m_pendingLink);
        m_watchedTab = active;
        if (active)
            m_pendingLink = connect(active, &TabModel::pendingChanged, this, &TabBarView::scrollToSelected);
    }
    scrollToSelected();
}

void TabBarView::scrollToSelected()
{
    // After layout, so that the chips' new widths count.
    QTimer::singleShot(0, this, [this] {
        qsizetype first = std::min(m_first, m_chips.size() - 1);
        layOutRow();
        const std::optional<QUuid> selected = m_session ? m_session->selectedTabID() : std::nullopt;
        const auto chip = std::find_if(m_chips.cbegin(), m_chips.cend(), [&](const TabChip *candidate) {
            return selected && candidate->tab() && candidate->tab()->id() == *selected;
        });
        if (chip != m_chips.cend()) {
            const qsizetype index = chip - m_chips.cbegin();
            const int view = m_strip->viewport()->width();
            // The nearest start from which the chip shows whole.
            if (index < first)
                first = index;
            while (first < index && (*chip)->geometry().right() + 1 - m_chips.at(first)->x() > view)
                ++first;
        }
        showFrom(first);
    });
}

} // namespace marlox
