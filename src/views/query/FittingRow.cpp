/*
 * Places two child widgets in one row when their size hints and the gap fit the width, and
 * otherwise puts the trailing one below the leading one. The size functions and arrange all
 * measure through shown() and decide through fits(), so the height reported to the parent layout
 * matches the geometry set later. Resizes and events from the groups lead to arrange, which also
 * stores the stacked state.
 */
#include "views/query/FittingRow.h"

#include <QResizeEvent>

namespace marlox {

namespace {
constexpr int kStackSpacing = 8;

// A hidden group counts as 0 by 0. isVisibleTo asks about the group's own hidden state, so sizes
// are right even before the window is shown.
QSize shown(const QWidget *w)
{
    return w->isVisibleTo(w->parentWidget()) ? w->sizeHint() : QSize(0, 0);
}
} // namespace

FittingRow::FittingRow(QWidget *leading, QWidget *trailing, int wideSpacing, bool pushTrailingToEnd, QWidget *parent)
    : QWidget(parent), m_leading(leading), m_trailing(trailing), m_wideSpacing(wideSpacing),
      m_push(pushTrailingToEnd)
{
    // The row becomes the parent: it deletes both groups, and their geometry is in its
    // coordinates.
    leading->setParent(this);
    trailing->setParent(this);
    // A group that changes (Run swapped for Cancel) may change the arrangement.
    leading->installEventFilter(this);
    trailing->installEventFilter(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The gap counts only when the trailing group has a width. With groups 200 and 100 wide and a gap
// of 12, 312 fits and 311 does not.
bool FittingRow::fits(int width) const
{
    const int trailing = shown(m_trailing).width();
    return shown(m_leading).width() + (trailing > 0 ? m_wideSpacing + trailing : 0) <= width;
}

bool FittingRow::isStacked() const { return m_stacked; }

QSize FittingRow::sizeHint() const
{
    const QSize a = shown(m_leading);
    const QSize b = shown(m_trailing);
    return {a.width() + m_wideSpacing + b.width(), std::max(a.height(), b.height())};
}

// Width 0 makes heightForWidth answer for the stacked form when both groups are shown.
QSize FittingRow::minimumSizeHint() const
{
    return {std::max(shown(m_leading).width(), shown(m_trailing).width()), heightForWidth(0)};
}

int FittingRow::heightForWidth(int width) const
{
    const QSize a = shown(m_leading);
    const QSize b = shown(m_trailing);
    if (fits(width) || b.height() == 0)
        return std::max(a.height(), b.height());
    return a.height() + kStackSpacing + b.height();
}

void FittingRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

bool FittingRow::eventFilter(QObject *watched, QEvent *event)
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

void FittingRow::arrange(int width)
{
    const QSize a = shown(m_leading);
    const QSize b = shown(m_trailing);
    const bool stacked = !fits(width);
    m_leading->setGeometry(0, 0, a.width(), a.height());
    if (stacked) {
        m_trailing->setGeometry(0, a.height() + kStackSpacing, b.width(), b.height());
    } else {
        // At width 500 with groups 200 and 100 wide and a gap of 12, a pushed trailing group
        // starts at 400, otherwise at 212.
        const int x = m_push ? std::max(a.width() + m_wideSpacing, width - b.width()) : a.width() + m_wideSpacing;
        m_trailing->setGeometry(x, (std::max(a.height(), b.height()) - b.height()) / 2, b.width(), b.height());
    }
    // Only a real change asks the parent for a new height; asking on each call would set off
    // needless layout passes.
    if (stacked != m_stacked) {
        m_stacked = stacked;
        updateGeometry();
    }
}

} // namespace marlox
