#include "views/shared/SystemColors.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace marlox::SystemColors {

namespace {
QPalette paletteOf(const QWidget *widget)
{
    return widget ? widget->palette() : QApplication::palette();
}
} // namespace

QColor red() { return QColor(255, 59, 48); }
QColor green() { return QColor(52, 199, 89); }
QColor blue() { return QColor(0, 122, 255); }
QColor orange() { return QColor(255, 149, 0); }
QColor yellow() { return QColor(255, 204, 0); }

QColor secondaryText(const QWidget *widget)
{
    // The active text, whatever state the widget is in now: a label made while its screen
    // is disabled (a connection starting) would otherwise keep the faded disabled grey.
    QColor text = paletteOf(widget).color(QPalette::Active, QPalette::WindowText);
    text.setAlphaF(0.55);
    return text;
}

QColor withAlpha(QColor colour, qreal opacity)
{
    colour.setAlphaF(opacity);
    return colour;
}

bool isDark(const QWidget *widget)
{
    return paletteOf(widget).color(QPalette::Window).lightness() < 128;
}

} // namespace marlox::SystemColors
