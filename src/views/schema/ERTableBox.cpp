/*
 * Draws one table as a card and turns mouse movement on it into drag reports. The constructor
 * fixes the contents and the width, and boundingRect, paint and rowTexts derive the rest from
 * them, so a changed table needs a new box. A press records where the box and the pointer were,
 * moves report the whole offset since then to the handler, and a release ends the drag. The box
 * does not set its own position.
 */
#include "views/schema/ERTableBox.h"

#include "views/schema/ERLayout.h"
#include "views/shared/Fonts.h"
#include "views/shared/SystemColors.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace marlox {

namespace {

using ERLayout::kBoxPadding;
using ERLayout::kMarkSize;
constexpr double kCorner = 6;

// Together with the 8 spare units in boxHeight this leaves 16 below the last row, enough for the
// 12 high \"more\" line. boundingRect and paint both add it and have to agree.
double moreLineHeight(qsizetype columns)
{
    return columns > ERLayout::kMaxRows ? 8 : 0;
}

QColor blue() { return QColor(0, 122, 255); }

// The row marks, drawn rather than taken from the icon theme: at eight pixels a theme
// icon is a blur, and the marks must keep their colours.
void drawKey(QPainter &painter, const QRectF &box)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::yellow());
    const double ring = box.height() * 0.55;
    painter.drawEllipse(QRectF(box.left(), box.center().y() - ring / 2, ring, ring));
    painter.drawRect(QRectF(box.left() + ring * 0.8, box.center().y() - 0.75, box.width() - ring * 0.8, 1.5));
    painter.drawRect(QRectF(box.right() - 1.5, box.center().y(), 1.5, box.height() * 0.3));
}

// Each ring is 0.6 of the width, so in a mark 8 wide two rings of 4.8 overlap by 1.6 and read as a
// chain.
void drawLink(QPainter &painter, const QRectF &box)
{
    QPen pen(blue(), 1.2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double w = box.width() * 0.6;
    const double h = box.height() * 0.45;
    painter.drawRoundedRect(QRectF(box.left(), box.center().y() - h / 2, w, h), h / 2, h / 2);
    painter.drawRoundedRect(QRectF(box.right() - w, box.center().y() - h / 2, w, h), h / 2, h / 2);
}

} // namespace

// The width is measured from m_columns, not from the parameter, which has been moved from by then;
// this relies on m_columns being declared before m_width.
ERTableBox::ERTableBox(TableRef table, QList<ColumnInfo> columns, QSet<QString> fkColumns, DragHandler onDrag)
    : m_table(std::move(table)), m_columns(std::move(columns)), m_fkColumns(std::move(fkColumns)),
      m_onDrag(std::move(onDrag)), m_width(ERLayout::boxWidth(m_columns))
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(Qt::OpenHandCursor);
    setZValue(1);
}

QRectF ERTableBox::boundingRect() const
{
    const double height = ERLayout::boxHeight(int(m_columns.size())) + moreLineHeight(m_columns.size());
    // Room for the shadow below.
    return QRectF(0, 0, m_width, height).adjusted(-1, -1, 1, 3);
}

void ERTableBox::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *widget)
{
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    const double height = ERLayout::boxHeight(int(m_columns.size())) + moreLineHeight(m_columns.size());
    const QRectF box(0, 0, m_width, height);
    QPainterPath outline;
    outline.addRoundedRect(box, kCorner, kCorner);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(outline.translated(0, 1), QColor(0, 0, 0, 84));
    painter->fillPath(outline, palette.color(QPalette::Base));
    // Clipping to the outline gives the square header fill the card's rounded top corners.
    painter->setClipPath(outline);

    const QRectF header(0, 0, m_width, ERLayout::kHeaderHeight);
    painter->fillRect(header, SystemColors::withAlpha(palette.color(QPalette::Highlight), 0.18));
    QFont title = Fonts::callout();
    title.setWeight(QFont::DemiBold);
    painter->setFont(title);
    painter->setPen(palette.color(QPalette::Text));
    const QRectF titleText = header.adjusted(kBoxPadding, 0, -kBoxPadding, 0);
    painter->drawText(titleText, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(title).elidedText(m_table.name, Qt::ElideRight, titleText.width()));

    const QFont caption = Fonts::caption();
    const QFont caption2 = Fonts::caption2();
    const QColor secondary = SystemColors::secondaryText(palette);
    for (qsizetype i = 0; i < std::min<qsizetype>(m_columns.size(), ERLayout::kMaxRows); ++i) {
        const ColumnInfo &column = m_columns.at(i);
        const QRectF row(kBoxPadding, ERLayout::kHeaderHeight + ERLayout::kRowHeight * double(i),
                         m_width - 2 * kBoxPadding, ERLayout::kRowHeight);
        const QRectF mark(row.left(), row.center().y() - kMarkSize / 2, kMarkSize, kMarkSize);
        // A column that is both part of the primary key and a reference shows only the key.
        if (column.pkPosition)
            drawKey(*painter, mark);
        else if (m_fkColumns.contains(column.name))
            drawLink(*painter, mark);
        const QRectF text = row.adjusted(kMarkSize + 4, 0, 0, 0);
        const RowTexts shown = rowTexts(i);
        painter->setFont(caption2);
        painter->setPen(secondary);
        painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, shown.type);
        painter->setFont(caption);
        painter->setPen(palette.color(QPalette::Text));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown.name);
    }
    if (m_columns.size() > ERLayout::kMaxRows) {
        painter->setFont(caption2);
        painter->setPen(SystemColors::tertiaryText(palette, palette.color(QPalette::Base)));
        const double top = ERLayout::kHeaderHeight + ERLayout::kRowHeight * ERLayout::kMaxRows;
        painter->drawText(QRectF(kBoxPadding, top, m_width - 2 * kBoxPadding, 12), Qt::AlignLeft | Qt::AlignVCenter,
                          QStringLiteral("… ") + QString::number(m_columns.size() - ERLayout::kMaxRows)
                              + QStringLiteral(" more"));
    }
    // The border is centred on the outline, so with the clip still on its outer half would be cut
    // away.
    painter->setClipping(false);
    painter->setPen(QPen(SystemColors::withAlpha(secondary, 0.4), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(outline);
    painter->restore();
}

// `row` must be a valid index into the columns. The name is measured in the caption font and the
// type in caption2, as paint draws them.
ERTableBox::RowTexts ERTableBox::rowTexts(qsizetype row) const
{
    const ColumnInfo &column = m_columns.at(row);
    const QFontMetricsF nameMetrics(Fonts::caption());
    const QFontMetricsF typeMetrics(Fonts::caption2());
    const double room = m_width - 2 * kBoxPadding - kMarkSize - 4 - ERLayout::kTypeGap;
    // Whole texts take their own widths, a pixel over for rounding. When both do not fit,
    // the type keeps at least half the row, and more where the name needs less.
    const double name = std::ceil(nameMetrics.horizontalAdvance(column.name)) + 1;
    const double type = std::ceil(typeMetrics.horizontalAdvance(column.type)) + 1;
    // In a box 260 wide the room is 228. A name of 150 with a type of 100 does not fit: the type
    // keeps its 100 and the name is shortened to 128. A name of 40 with a type of 200 stays whole,
    // and the type gets 188.
    const double typeWidth = name + type <= room ? type : std::min(type, std::max(room / 2, room - name));
    return {nameMetrics.elidedText(column.name, Qt::ElideRight, room - typeWidth),
            typeMetrics.elidedText(column.type, Qt::ElideRight, typeWidth)};
}

// Accepting the press makes this box the mouse grabber, so the moves and the release come here.
// The pointer is kept in screen coordinates because the box moves under it during the drag, which
// would shift coordinates relative to the box.
void ERTableBox::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    m_positionAtPress = pos();
    m_pressScreenPos = event->screenPos();
    m_dragging = false;
    event->accept();
}

void ERTableBox::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF offset = event->screenPos() - m_pressScreenPos;
    // An offset of (6, 7) is about 9.2 long and still a press; (6, 8) is 10 and starts the drag.
    // Once it has started, coming back near the start keeps reporting, so the box can return to
    // where it was.
    if (!m_dragging && std::hypot(offset.x(), offset.y()) < ERLayout::kDragStart)
        return;
    m_dragging = true;
    setCursor(Qt::ClosedHandCursor);
    // The offset counts from the press, not from the last move, so a skipped move event loses
    // nothing and rounding does not add up.
    if (m_onDrag)
        m_onDrag(m_table, m_positionAtPress, offset);
}

void ERTableBox::mouseReleaseEvent(QGraphicsSceneMouseEvent *)
{
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
}

} // namespace marlox
