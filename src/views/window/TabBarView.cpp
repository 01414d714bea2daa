#include "views/window/TabBarView.h"

#include "session/Session.h"
#include "session/TabModel.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SheetParts.h"
#include "views/window/TabChip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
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
    m_strip->setWidgetResizable(true);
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

    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.6f);
    m_readOnly = statusBadge(QStringLiteral("lock.fill"), QStringLiteral("read-only"), secondary,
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
    connect(offset, &QScrollBar::valueChanged, this, &TabBarView::refreshArrows);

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
    connect(arrow, &QToolButton::clicked, this, [this, direction] { scrollToChipStart(neighbouringChipStart(direction)); });
    return arrow;
}

int TabBarView::neighbouringChipStart(int direction) const
{
    const int left = m_strip->horizontalScrollBar()->value();
    int found = direction > 0 ? left : 0;
    for (const TabChip *chip : std::as_const(m_chips)) {
        if (direction > 0 && chip->x() > left)
            return chip->x();
        if (direction < 0 && chip->x() < left)
            found = chip->x();
    }
    return found;
}

void TabBarView::scrollToChipStart(int left)
{
    // At the strip's far end its left edge would cut a chip to a sliver (":h" of a title):
    // the row takes room enough after its last chip to start the view at a chip instead.
    const int needed = left + m_strip->viewport()->width();
    m_row->setMinimumWidth(left > 0 && needed > m_rowLayout->minimumSize().width() ? needed : 0);
    m_row->resize(std::max(m_row->width(), needed), m_row->height());
    m_strip->horizontalScrollBar()->setValue(left);
}

void TabBarView::refreshArrows()
{
    const QScrollBar *offset = m_strip->horizontalScrollBar();
    const bool overflowing = offset->maximum() > 0;
    m_scrollBack->setVisible(overflowing);
    m_scrollForward->setVisible(overflowing);
    m_scrollBack->setEnabled(offset->value() > offset->minimum());
    m_scrollForward->setEnabled(offset->value() < offset->maximum());
}

bool TabBarView::eventFilter(QObject *watched, QEvent *event)
{
    // Without a scroll bar the wheel would reach nothing: either direction of it moves
    // the chips sideways.
    if (watched == m_strip->viewport() && event->type() == QEvent::Wheel) {
        const QPoint delta = static_cast<QWheelEvent *>(event)->angleDelta();
        QScrollBar *offset = m_strip->horizontalScrollBar();
        const int steps = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        offset->setValue(offset->value() - steps * offset->singleStep() / 40);
        return true;
    }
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
    if (!m_session || !m_session->selectedTabID())
        return;
    const QUuid selected = *m_session->selectedTabID();
    // After layout, so that the chip's new width counts.
    QTimer::singleShot(0, this, [this, selected] {
        for (TabChip *chip : std::as_const(m_chips)) {
            if (chip->tab() && chip->tab()->id() == selected) {
                m_row->layout()->activate();
                // The nearest left edge at which the chip shows whole, moved on to the
                // next chip's start so no chip is cut at the left.
                const int view = m_strip->viewport()->width();
                int left = m_strip->horizontalScrollBar()->value();
                if (chip->x() < left)
                    left = chip->x();
                else if (chip->x() + chip->width() > left + view)
                    left = chip->x() + chip->width() - view;
                int start = chip->x();
                for (const TabChip *other : std::as_const(m_chips)) {
                    if (other->x() >= left) {
                        start = std::min(other->x(), chip->x());
                        break;
                    }
                }
                scrollToChipStart(left <= 0 ? 0 : start);
                return;
            }
        }
    });
}

void TabBarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    scrollToSelected();
}

} // namespace marlox
