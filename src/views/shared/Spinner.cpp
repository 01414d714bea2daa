/*
 * Draws a turning arc. A timer that runs between show and hide steps the widget's own angle, while
 * other painters take theirs from angleAt() and share paintFrame().
 */
#include "views/shared/Spinner.h"

#include <QPainter>
#include <QTimer>

namespace marlox {

Spinner::Spinner(Size size, QWidget *parent) : QWidget(parent), m_side(int(size)), m_timer(new QTimer(this))
{
    setFixedSize(m_side, m_side);
    m_timer->setInterval(kFrameMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

QSize Spinner::sizeHint() const
{
    return {m_side, m_side};
}

void Spinner::paintFrame(QPainter &painter, const QRectF &box, const QColor &colour, int angle)
{
    // An eighth of the box but at least 1.5: a 32 px box gives 4, a 10 px box 1.5 instead of 1.25.
    const qreal pen = qMax(1.5, box.width() / 8.0);
    const QRectF ring = box.adjusted(pen, pen, -pen, -pen);
    QColor track = colour;
    track.setAlphaF(0.15);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(ring);
    painter.setPen(QPen(colour, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree anticlockwise, so the minus turns the arc clockwise.
    painter.drawArc(ring, -angle * 16, 100 * 16);
}

int Spinner::angleAt(qint64 clockMs)
{
    // Whole frames count, 30 degrees each: 200 ms is 2 frames, so 60 degrees, and 960 ms is back
    // at 0.
    return int((clockMs / kFrameMs) * 30 % 360);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintFrame(painter, QRectF(rect()), palette().color(QPalette::WindowText), m_angle);
}

void Spinner::showEvent(QShowEvent *)
{
    m_timer->start();
}

void Spinner::hideEvent(QHideEvent *)
{
    m_timer->stop();
}

} // namespace marlox
