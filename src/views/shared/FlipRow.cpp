#include "views/shared/FlipRow.h"

#include <QBoxLayout>
#include <QEvent>
#include <QResizeEvent>
#include <QSpacerItem>

namespace marlox {

namespace {

bool takesWhatIsLeft(const QWidget *item)
{
    return item->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored;
}

// The narrowest an item may become: a nested row may stack, an item that takes what is
// left may vanish, anything else keeps its natural size.
QSize narrowest(const QWidget *item)
{
    if (takesWhatIsLeft(item))
        return {0, item->sizeHint().height()};
    return qobject_cast<const FlipRow *>(item) ? item->minimumSizeHint() : item->sizeHint();
}

// The box that arranges the items. A parent layout asks a widget's own layout, not the
// widget, for its height at a width; this one answers with the row's, which knows that
// the items stack when the line does not fit.
class RowLayout : public QBoxLayout {
public:
    explicit RowLayout(FlipRow *row) : QBoxLayout(QBoxLayout::LeftToRight, row), m_row(row) {}
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return m_row->heightForWidth(width); }
    int minimumHeightForWidth(int width) const override { return m_row->heightForWidth(width); }

private:
    FlipRow *m_row;
};

} // namespace

FlipRow::FlipRow(std::initializer_list<QWidget *> items, int lineSpacing, int stackSpacing, LastItem last,
                 QWidget *parent)
    : QWidget(parent), m_items(items), m_layout(new RowLayout(this)),
      m_lineSpacing(lineSpacing), m_stackSpacing(stackSpacing)
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(lineSpacing);
    for (QWidget *item : m_items) {
        if (last == LastItem::atEnd && item == m_items.last()) {
            m_push = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
            m_layout->addItem(m_push);
        }
        if (takesWhatIsLeft(item))
            m_layout->addWidget(item, 1, Qt::AlignVCenter);
        else
            m_layout->addWidget(item, 0, Qt::AlignLeft | Qt::AlignVCenter);
        // An item shown, hidden or resized may change whether the line fits.
        item->installEventFilter(this);
    }
    if (!m_push)
        m_layout->addStretch(1);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QList<QWidget *> FlipRow::shownItems() const
{
    QList<QWidget *> shown;
    for (QWidget *item : m_items) {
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
        width += takesWhatIsLeft(item) ? 0 : item->sizeHint().width();
    return width + m_lineSpacing * std::max<int>(0, shown.size() - 1);
}

QSize FlipRow::sizeHint() const
{
    int height = 0;
    for (QWidget *item : shownItems())
        height = std::max(height, item->sizeHint().height());
    return {lineWidth(), height};
}

QSize FlipRow::minimumSizeHint() const
{
    int width = 0;
    for (QWidget *item : shownItems()) {
        const QSize least = narrowest(item);
        width = std::max(width, least.isValid() ? least.width() : 0);
    }
    return {width, heightForWidth(width)};
}

int FlipRow::heightForWidth(int width) const
{
    const QList<QWidget *> shown = shownItems();
    if (width >= lineWidth())
        return sizeHint().height();
    int height = 0;
    for (QWidget *item : shown)
        height += item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    return height + m_stackSpacing * std::max<int>(0, shown.size() - 1);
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
    const bool stacked = width < lineWidth();
    if (stacked == m_stacked)
        return;
    m_stacked = stacked;
    m_layout->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_layout->setSpacing(stacked ? m_stackSpacing : m_lineSpacing);
    for (QWidget *item : std::as_const(m_items)) {
        if (takesWhatIsLeft(item))
            m_layout->setStretchFactor(item, stacked ? 0 : 1); // the width it takes, no height
    }
    // Stacked, the push would only open a gap between the items.
    if (m_push) {
        m_push->changeSize(0, 0, stacked ? QSizePolicy::Minimum : QSizePolicy::Expanding, QSizePolicy::Minimum);
        m_layout->invalidate();
    }
    updateGeometry();
}

} // namespace marlox
