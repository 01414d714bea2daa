/*
 * Fills a widget one pixel thick with a translucent line whose length follows the layout.
 */
#include "views/shared/Divider.h"

#include <QPainter>

namespace marlox {

Divider::Divider(QWidget *parent, Qt::Orientation orientation) : QWidget(parent)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

QColor Divider::colour(const QPalette &palette)
{
    // The Active group is named so that the line keeps its colour when the window loses focus.
    QColor line = palette.color(QPalette::Active, QPalette::WindowText);
    line.setAlphaF(0.2);
    return line;
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), colour(palette()));
}

} // namespace marlox
