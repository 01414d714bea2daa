/*
 * Paints a rounded shape behind a label's text. The setters store the colours and radius and ask
 * for a repaint, while the ink goes into the palette and the padding into the margins, where
 * QLabel itself applies them.
 */
#include "views/shared/CapsuleBadge.h"

#include <QPainter>
#include <QPainterPath>

namespace marlox {

CapsuleBadge::CapsuleBadge(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The ink is the badge's own: in a list's row Qt would otherwise write it in the
    // list's text colour.
    setForegroundRole(QPalette::WindowText);
    setPadding(5, 1);
}

void CapsuleBadge::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

void CapsuleBadge::setInk(const QColor &ink)
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, ink);
    setPalette(colours);
}

void CapsuleBadge::setPadding(qreal horizontal, qreal vertical)
{
    setContentsMargins(qRound(horizontal), qRound(vertical), qRound(horizontal), qRound(vertical));
}

void CapsuleBadge::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void CapsuleBadge::setGround(const QColor &ground)
{
    m_ground = ground;
    update();
}

void CapsuleBadge::paintEvent(QPaintEvent *event)
{
    // A fully transparent fill skips the ground as well, leaving plain text.
    if (m_fill.alpha() > 0) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        const QRectF box = rect();
        // Without a set radius, half the height makes the ends semicircles: 9 for a badge 18
        // pixels high.
        const qreal radius = m_cornerRadius.value_or(box.height() / 2);
        capsule.addRoundedRect(box, radius, radius);
        if (m_ground.isValid())
            painter.fillPath(capsule, m_ground);
        painter.fillPath(capsule, m_fill);
    }
    // The label draws last, so its text lies on top of the fill.
    QLabel::paintEvent(event);
}

} // namespace marlox
