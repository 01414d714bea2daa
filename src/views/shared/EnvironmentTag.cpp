/*
 * Shows an environment's name as a coloured label, with fill and ink both chosen from the same
 * value. setColor() replaces word, style sheet and visibility together, so they can't disagree.
 */
#include "views/shared/EnvironmentTag.h"

#include "views/shared/Fonts.h"

namespace marlox {

QColor environmentFill(EnvironmentColor color)
{
    switch (color) {
    case EnvironmentColor::none:
        return Qt::transparent;
    case EnvironmentColor::green:
        return QColor(0x34, 0xc7, 0x59);
    case EnvironmentColor::blue:
        return QColor(0x00, 0x7a, 0xff);
    case EnvironmentColor::teal:
        return QColor(0x30, 0xb0, 0xc7);
    case EnvironmentColor::yellow:
        return QColor(0xff, 0xcc, 0x00);
    case EnvironmentColor::red:
        return QColor(0xff, 0x3b, 0x30);
    }
    return Qt::transparent;
}

QColor environmentInk(EnvironmentColor color)
{
    return color == EnvironmentColor::yellow ? QColor(Qt::black) : QColor(Qt::white);
}

EnvironmentTag::EnvironmentTag(QWidget *parent) : QLabel(parent)
{
    setFont(Fonts::ui(10, QFont::DemiBold));
    setVisible(false);
}

void EnvironmentTag::setColor(EnvironmentColor color)
{
    m_color = color;
    setText(environmentName(color));
    // name() writes a colour as #rrggbb without its alpha: green gives #34c759. Transparent
    // therefore becomes #000000 for none, which isn't seen because the tag is hidden below.
    setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 7px; padding: 1px 6px; }")
                      .arg(environmentFill(color).name(), environmentInk(color).name()));
    setVisible(color != EnvironmentColor::none);
}

} // namespace marlox
