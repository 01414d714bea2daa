#include "views/shared/CapsuleBadge.h"

#include <QPainter>
#include <QPainterPath>

namespace marlox {

CapsuleBadge::CapsuleBadge(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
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

void CapsuleBadge::paintEvent(QPaintEvent *event)
{
    if (m_fill.alpha() > 0) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        const QRectF box = rect();
        capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.fillPath(capsule, m_fill);
    }
    QLabel::paintEvent(event);
}

} // namespace marlox
