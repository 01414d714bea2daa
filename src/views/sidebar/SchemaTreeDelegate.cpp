/*
 * Paints a tree row in two parts: the base delegate draws the name in a rectangle shortened by
 * trailingWidth, and the count and tab mark then go into the strip left free at the right. The
 * tooltip code measures the same strip, so it reacts where the count was painted. What is drawn
 * comes from the model's roles; the delegate itself stores nothing.
 */
#include "views/sidebar/SchemaTreeDelegate.h"

#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SystemColors.h"
#include "views/sidebar/SchemaTreeModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace marlox {

namespace {

const int kMark = 10;

QFont trailingFont()
{
    return Fonts::ui(10);
}

} // namespace

// A count 40 pixels wide with a mark needs 40 + 6 + 10 + 6 = 62. Rows without a TabStatusRole read
// as 0, which is noTab, so folders and groups reserve no room for a mark.
int SchemaTreeDelegate::trailingWidth(const QStyleOptionViewItem &, const QModelIndex &index)
{
    const QString text = index.data(SchemaTreeModel::TrailingRole).toString();
    const int textWidth = text.isEmpty() ? 0 : QFontMetrics(trailingFont()).horizontalAdvance(text) + 6;
    const bool mark = index.data(SchemaTreeModel::TabStatusRole).toInt() != SchemaTreeModel::noTab;
    return textWidth + (mark ? kMark + 6 : 0);
}

void SchemaTreeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem base = option;
    const int trailing = trailingWidth(option, index);
    if (trailing > 0) {
        // The row's highlight runs under its count too: the picked row reads as one line.
        QStyleOptionViewItem whole = option;
        initStyleOption(&whole, index);
        const QWidget *view = option.widget;
        QStyle *style = view ? view->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &whole, painter, view);
    }
    // With the right edge moved in, the base delegate has to fit the name in front of the count
    // instead of running under it.
    base.rect.setRight(option.rect.right() - trailing);
    QStyledItemDelegate::paint(painter, base, index);
    if (trailing == 0)
        return;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRect area(option.rect.right() - trailing, option.rect.top(), trailing, option.rect.height());
    const QString text = index.data(SchemaTreeModel::TrailingRole).toString();
    // The model marks an estimate only by this leading sign, so the text itself decides the
    // fainter ink; on a picked row the highlight's text colour wins.
    const bool estimate = text.startsWith(u'≈');
    const bool picked = option.state & QStyle::State_Selected;
    const QColor background = option.palette.color(picked ? QPalette::Highlight : QPalette::Base);
    const QColor ink = picked     ? option.palette.color(QPalette::HighlightedText)
                       : estimate ? SystemColors::tertiaryText(option.palette, background)
                                  : SystemColors::readableOn(option.palette.color(QPalette::PlaceholderText), background);
    painter->setFont(trailingFont());
    painter->setPen(ink);
    // The text hangs on the right and the mark on the left of the strip. In the 62 pixel example
    // the text starts at 18 and the mark ends at 12.
    painter->drawText(area.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, text);

    const int status = index.data(SchemaTreeModel::TabStatusRole).toInt();
    const QRect mark(area.left() + 2, area.center().y() - kMark / 2, kMark, kMark);
    switch (status) {
    case SchemaTreeModel::tabLoading:
        painter->setPen(QPen(option.palette.color(QPalette::PlaceholderText), 1.5));
        // Angles count in sixteenths of a degree, anticlockwise from three o'clock: the arc starts
        // at the top and leaves the upper right quarter open.
        painter->drawArc(mark.adjusted(1, 1, -1, -1), 90 * 16, 270 * 16);
        break;
    case SchemaTreeModel::tabFailed:
        Icons::coloured(QStringLiteral("exclamationmark.triangle.fill"), SystemColors::red()).paint(painter, mark);
        break;
    case SchemaTreeModel::tabLoaded:
        painter->setPen(Qt::NoPen);
        painter->setBrush(option.palette.color(QPalette::PlaceholderText));
        painter->drawEllipse(QRectF(mark.center().x() - 2, mark.center().y() - 2, 4, 4));
        break;
    default:
        break;
    }
    painter->restore();
}

bool SchemaTreeDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    // The count at the end of a row has a tooltip of its own.
    const int trailing = trailingWidth(option, index);
    // Folder and group rows have a count but no such text, so they fall through to the base
    // delegate.
    const QString countTip = index.data(SchemaTreeModel::TrailingToolTipRole).toString();
    if (event->type() == QEvent::ToolTip && !countTip.isEmpty() && event->pos().x() >= option.rect.right() - trailing) {
        QToolTip::showText(event->globalPos(), countTip, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace marlox
