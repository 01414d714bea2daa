/*
 * Lays a fixed list of widgets side by side and flips them into a column when their line no longer
 * fits. Resizes and changes in the watched items both lead to arrange, which compares the width on
 * offer with lineWidth and touches the box layout only when the answer differs from m_stacked. The
 * size hints read the same flag, so a flip also announces new geometry.
 */
#include "views/table/FlipRow.h"

#include <QBoxLayout>
#include <QEvent>
#include <QResizeEvent>

namespace marlox {

FlipRow::FlipRow(std::initializer_list<QWidget *> items, int lineSpacing, int stackSpacing, QWidget *parent)
    : QWidget(parent), m_items(items), m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this)),
      m_lineSpacing(lineSpacing), m_stackSpacing(stackSpacing)
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(lineSpacing);
    for (QWidget *item : m_items) {
        m_layout->addWidget(item, 0, Qt::AlignLeft | Qt::AlignVCenter);
        // An item shown, hidden or resized may change whether the line fits.
        item->installEventFilter(this);
    }
    m_layout->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QList<QWidget *> FlipRow::shownItems() const
{
    QList<QWidget *> shown;
    for (QWidget *item : m_items) {
        // Unlike a test of isVisible, this still counts the items while the window around them has
        // not been shown yet.
        if (!item->isHidden())
            shown.append(item);
    }
    return shown;
}

int FlipRow::lineWidth() const
{
    const QList<QWidget *> shown = shownItems();
    int width = 0;
    for (QWidget *item : shown)
        width += item->sizeHint().width();
    return width + m_lineSpacing * std::max<int>(0, shown.size() - 1);
}

QSize FlipRow::sizeHint() const
{
    const QList<QWidget *> shown = shownItems();
    int height = 0;
    for (QWidget *item : shown) {
        const int itemHeight = item->sizeHint().height();
        height = m_stacked ? height + itemHeight : std::max(height, itemHeight);
    }
    if (m_stacked)
        height += m_stackSpacing * std::max<int>(0, shown.size() - 1);
    // The width stays that of the line even when stacked, so a parent layout can offer enough room
    // to flip back.
    return {lineWidth(), height};
}

QSize FlipRow::minimumSizeHint() const
{
    // Narrower than its line it stacks, so only its widest item bounds it.
    int width = 0;
    for (QWidget *item : shownItems())
        width = std::max(width, item->minimumSizeHint().isValid() ? item->minimumSizeHint().width() : 0);
    return {width, sizeHint().height()};
}

void FlipRow::resizeEvent(QResizeEvent *event)
{
    arrange(event->size().width());
    QWidget::resizeEvent(event);
}

bool FlipRow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::Show:
    case QEvent::Hide:
        // An item can change the hints without causing a flip, so the parent layout is told either
        // way.
        updateGeometry();
        arrange(width());
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FlipRow::arrange(int width)
{
    // lineWidth does not depend on m_stacked, so a flip cannot undo itself. Items 100, 80 and 60
    // wide with a line spacing of 8 need 240 + 16 = 256: a width of 256 keeps the line, 255
    // stacks.
    const bool stacked = width < lineWidth();
    if (stacked == m_stacked)
        return;
    m_stacked = stacked;
    m_layout->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_layout->setSpacing(stacked ? m_stackSpacing : m_lineSpacing);
    updateGeometry();
}

} // namespace marlox
