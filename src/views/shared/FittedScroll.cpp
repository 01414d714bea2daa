#include "views/shared/FittedScroll.h"

#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace marlox {

FittedScroll::FittedScroll(QWidget *content, Qt::Orientations scrolls, QWidget *parent, Height height)
    : QScrollArea(parent), m_scrolls(scrolls), m_height(height)
{
    setWidget(content);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(scrollsDown() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(scrollsSideways() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Squeezed narrower, wrapped content needs more lines: the layout asks how high the
    // area then needs to be.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(hasHeightForWidth());
    setSizePolicy(policy);
    if (!scrollsDown()) {
        viewport()->setAutoFillBackground(false);
        fitLineHeight();
    }
}

bool FittedScroll::hasHeightForWidth() const
{
    return scrollsDown() && m_height == Height::ofContent && widget()->hasHeightForWidth();
}

int FittedScroll::neededHeight(int width) const
{
    const int frame = 2 * frameWidth();
    const QWidget *content = widget();
    int height = (content->hasHeightForWidth() ? content->heightForWidth(std::max(0, width - frame))
                                               : content->sizeHint().height())
        + frame;
    if (scrollsSideways() && content->sizeHint().width() + frame > width)
        height += horizontalScrollBar()->sizeHint().height();
    return height;
}

int FittedScroll::heightForWidth(int width) const
{
    return std::min(maximumHeight(), neededHeight(width));
}

QSize FittedScroll::sizeHint() const
{
    const int contentWidth = widget()->sizeHint().width() + 2 * frameWidth();
    if (!scrollsDown())
        return {contentWidth, height()};
    int width = std::min(maximumWidth(), contentWidth);
    // The scroll bar takes its room beside the content when the content is taller than
    // the area may be.
    if (neededHeight(width) > maximumHeight())
        width = std::min(maximumWidth(), width + verticalScrollBar()->sizeHint().width());
    return {width, heightForWidth(width)};
}

QSize FittedScroll::minimumSizeHint() const
{
    QSize least = QScrollArea::minimumSizeHint();
    if (!scrollsDown())
        least = {0, height()};
    else if (m_height == Height::atLeastContentsLeast)
        least.setHeight(std::min(maximumHeight(), widget()->minimumSizeHint().height() + 2 * frameWidth()));
    return least;
}

void FittedScroll::fitLineHeight()
{
    setFixedHeight(neededHeight(width()));
}

void FittedScroll::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // A sideways scroll bar comes and goes with the width: the height follows it.
    if (!scrollsDown())
        fitLineHeight();
}

} // namespace marlox
