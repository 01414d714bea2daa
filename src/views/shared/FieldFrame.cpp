/*
 * Paints a rounded, outlined box behind one content widget and, if asked to, thickens the outline
 * while keyboard focus is inside. No focus state is stored: a change of focus just schedules a
 * repaint, and painting looks up the focus widget afresh.
 */
#include "views/shared/FieldFrame.h"

#include "views/shared/AppStyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace marlox {

FieldFrame::FieldFrame(QWidget *parent, qreal radius, bool showsFocus)
    : QWidget(parent), m_radius(radius), m_showsFocus(showsFocus)
{
    if (m_showsFocus) {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
            // Both widgets are tested because focus may be leaving the frame or entering it, and
            // either one changes the outline.
            if ((old && isAncestorOf(old)) || (now && isAncestorOf(now)))
                update();
        });
    }
}

void FieldFrame::setContent(QWidget *content, int horizontalInset, int verticalInset)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    layout->addWidget(content);
    // The frame draws the background; the field's own would hide the rounded corners.
    QPalette palette = content->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    content->setPalette(palette);
}

bool FieldFrame::contentHasFocus() const
{
    QWidget *focus = QApplication::focusWidget();
    return focus && isAncestorOf(focus);
}

void FieldFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_showsFocus && contentHasFocus();
    const qreal width = focused ? 2 : 1;
    // A pen is centred on its path, so the box shrinks by half the pen's width on each side, 1
    // when focused and 0.5 otherwise; without that the outer half would be clipped.
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setBrush(palette().color(QPalette::Base));
    const QColor outline = AppStyle::fieldEdge(palette(), focused);
    painter.setPen(QPen(outline, width));
    painter.drawRoundedRect(box, m_radius, m_radius);
}

} // namespace marlox
