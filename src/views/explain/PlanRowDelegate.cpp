#include "views/explain/PlanRowDelegate.h"

#include "views/explain/PlanTreeModel.h"
#include "views/shared/Fonts.h"
#include "views/shared/SystemColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace marlox {

namespace {

constexpr int kVerticalPadding = 2;
constexpr int kSideMargin = 8;
constexpr int kColumnGap = 12;
constexpr int kLineGap = 2;
constexpr int kBarHeight = 6;
constexpr int kBarGap = 4;

QFont titleFont()
{
    QFont font = Fonts::callout();
    font.setWeight(QFont::DemiBold);
    return font;
}

QStringList detailLines(const QModelIndex &index)
{
    const QString detail = index.data(PlanTreeModel::DetailRole).toString();
    return detail.isEmpty() ? QStringList() : detail.split(u'\n');
}

// The texts of the right-hand column, top to bottom, with the font each is set in.
struct RightColumn {
    PlanRowFigures figures;
    int width = 0;
    int height = 0;
};

RightColumn rightColumn(const QModelIndex &index)
{
    RightColumn column;
    column.figures = index.data(PlanTreeModel::FiguresRole).value<PlanRowFigures>();
    const QFontMetrics caption(Fonts::caption());
    const QFontMetrics caption2(Fonts::caption2());
    int lines = 0;
    const auto add = [&](int width, int height) {
        column.width = std::max(column.width, width);
        column.height += (lines++ ? kLineGap : 0) + height;
    };
    if (!column.figures.rowsText.isEmpty())
        add(caption.horizontalAdvance(column.figures.rowsText), caption.height());
    if (!column.figures.timeText.isEmpty())
        add(caption.horizontalAdvance(column.figures.timeText) + kBarGap + int(std::ceil(column.figures.barWidth)),
            std::max(caption.height(), kBarHeight));
    if (!column.figures.costText.isEmpty())
        add(caption2.horizontalAdvance(column.figures.costText), caption2.height());
    return column;
}

QColor tertiary(const QWidget *widget)
{
    QColor colour = SystemColors::secondaryText(widget);
    colour.setAlphaF(colour.alphaF() * 0.6);
    return colour;
}

} // namespace

QSize PlanRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QFontMetrics title(titleFont());
    const QFontMetrics caption(Fonts::caption());
    const int detailCount = int(detailLines(index).size());
    int left = title.height();
    if (detailCount > 0)
        left += kLineGap + detailCount * caption.lineSpacing();
    const RightColumn right = rightColumn(index);
    const int depth = index.data(PlanTreeModel::DepthRole).toInt();
    const int width = kSideMargin * 2 + depth * kIndentPerLevel + title.horizontalAdvance(index.data().toString())
        + kColumnGap + right.width;
    return QSize(std::max(width, option.rect.width()), std::max(left, right.height) + 2 * kVerticalPadding);
}

void PlanRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    drawItemBackground(painter, option, index);
    const QWidget *widget = option.widget;

    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const QColor primary = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = selected ? primary : SystemColors::secondaryText(widget);
    const QRect area = option.rect.adjusted(kSideMargin, kVerticalPadding, -kSideMargin, -kVerticalPadding);

    // Right column first: the title gets what is left.
    const RightColumn right = rightColumn(index);
    const PlanRowFigures &figures = right.figures;
    const QFont caption = Fonts::caption();
    const QFont caption2 = Fonts::caption2();
    int y = area.top();
    const int rightEdge = area.right();
    if (!figures.rowsText.isEmpty()) {
        painter->setFont(caption);
        QColor colour = primary;
        if (figures.rowsStyle == PlanRowFigures::RowsStyle::flagged)
            colour = SystemColors::orange();
        else if (figures.rowsStyle == PlanRowFigures::RowsStyle::estimateOnly)
            colour = secondary;
        painter->setPen(colour);
        const QFontMetrics metrics(caption);
        painter->drawText(QRect(area.left(), y, area.width(), metrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                          figures.rowsText);
        y += metrics.height() + kLineGap;
    }
    if (!figures.timeText.isEmpty()) {
        const QFontMetrics metrics(caption);
        const int lineHeight = std::max(metrics.height(), kBarHeight);
        const QRectF bar(rightEdge - figures.barWidth, y + (lineHeight - kBarHeight) / 2.0, figures.barWidth,
                         kBarHeight);
        QPainterPath rounded;
        rounded.addRoundedRect(bar, 2, 2);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(rounded, figures.barIsHot ? SystemColors::red() : option.palette.color(QPalette::Highlight));
        painter->setFont(caption);
        painter->setPen(primary);
        const int textRight = int(bar.left()) - kBarGap;
        painter->drawText(QRect(area.left(), y, textRight - area.left(), lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                          figures.timeText);
        y += lineHeight + kLineGap;
    }
    if (!figures.costText.isEmpty()) {
        painter->setFont(caption2);
        painter->setPen(selected ? primary : tertiary(widget));
        painter->drawText(QRect(area.left(), y, area.width(), QFontMetrics(caption2).height()),
                          Qt::AlignRight | Qt::AlignVCenter, figures.costText);
    }

    // Left column: title and detail, indented by depth.
    const int depth = index.data(PlanTreeModel::DepthRole).toInt();
    const int left = area.left() + depth * kIndentPerLevel;
    const int leftWidth = std::max(0, area.right() - right.width - kColumnGap - left);
    const QFont title = titleFont();
    const QFontMetrics titleMetrics(title);
    painter->setFont(title);
    painter->setPen(primary);
    painter->drawText(QRect(left, area.top(), leftWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, leftWidth));
    int detailY = area.top() + titleMetrics.height() + kLineGap;
    const QFontMetrics captionMetrics(caption);
    painter->setFont(caption);
    painter->setPen(secondary);
    for (const QString &line : detailLines(index)) {
        painter->drawText(QRect(left, detailY, leftWidth, captionMetrics.lineSpacing()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          captionMetrics.elidedText(line, Qt::ElideRight, leftWidth));
        detailY += captionMetrics.lineSpacing();
    }
    painter->restore();
}

} // namespace marlox
