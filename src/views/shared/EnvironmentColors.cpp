/*
 * Maps an environment to a strong fill and a darker ink, and draws it as a tag: a tinted capsule
 * with its word, or a bare dot. The tag's setters store their value and then go through present(),
 * which rebuilds text, size, tool tip and fill from the stored state and ends in fitInk(). The ink
 * comes last because it is judged against the fill just set, laid over the ground.
 */
#include "views/shared/EnvironmentColors.h"

#include "views/shared/Fonts.h"
#include "views/shared/SystemColors.h"

namespace marlox {

namespace {

// Channels run from 0 to 1, not from 0 to 255.
QColor rgb(qreal red, qreal green, qreal blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue));
}

} // namespace

QColor environmentFill(EnvironmentColor color)
{
    switch (color) {
    case EnvironmentColor::none:
        return Qt::transparent;
    case EnvironmentColor::green:
        return rgb(0.13, 0.63, 0.42);
    case EnvironmentColor::blue:
        return rgb(0.23, 0.51, 0.96);
    case EnvironmentColor::teal:
        return rgb(0.05, 0.60, 0.65);
    case EnvironmentColor::yellow:
        return rgb(0.90, 0.65, 0.04);
    case EnvironmentColor::red:
        return rgb(0.85, 0.19, 0.15);
    }
    // Reached by a value that no case names; it is then treated as none.
    return Qt::transparent;
}

QColor environmentInk(EnvironmentColor color, const QPalette &palette)
{
    switch (color) {
    case EnvironmentColor::none:
        return SystemColors::secondaryText(palette);
    case EnvironmentColor::green:
        return rgb(0.12, 0.50, 0.33);
    case EnvironmentColor::blue:
        return rgb(0.11, 0.31, 0.85);
    case EnvironmentColor::teal:
        return rgb(0.04, 0.48, 0.52);
    case EnvironmentColor::yellow:
        return rgb(0.60, 0.42, 0.00);
    case EnvironmentColor::red:
        return rgb(0.70, 0.15, 0.12);
    }
    return SystemColors::secondaryText(palette);
}

const QColor &connectionRailColor()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QColor colour = rgb(0.075, 0.075, 0.085);
    return colour;
}

EnvironmentTag::EnvironmentTag(QWidget *parent) : CapsuleBadge(parent)
{
    setFont(Fonts::ui(10, QFont::DemiBold));
    setPadding(7, 1.5);
    setVisible(false);
}

void EnvironmentTag::setColor(EnvironmentColor color)
{
    m_color = color;
    present();
    // Shown or hidden only after present(), so the tag appears with its new word and colour
    // already in place.
    setVisible(color != EnvironmentColor::none);
}

void EnvironmentTag::setWordless(bool wordless)
{
    if (wordless == m_wordless)
        return;
    m_wordless = wordless;
    present();
}

void EnvironmentTag::present()
{
    const QString word = environmentName(m_color);
    QColor fill = environmentFill(m_color);
    if (m_wordless) {
        // Alone, the colour is all the dot says: it stands out from the ground as a symbol.
        const QColor ground = this->ground().isValid() ? this->ground() : palette().color(QPalette::Window);
        fill = SystemColors::seenOn(fill, ground);
        // The fraction is dropped, so the dot's sides are whole and equal.
        const int side = int(Fonts::scaled(9));
        setFixedSize(side, side);
        setText(QString());
        setToolTip(QStringLiteral("Environment: ") + word + QStringLiteral(" (set in Edit Connection)"));
    } else {
        fill.setAlphaF(fill.alphaF() * 0.22f);
        // setFixedSize() on the dot set both the minimum and the maximum; both are lifted here, or
        // the word would stay squeezed into the dot's square.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setText(word);
        setToolTip(QStringLiteral("Environment (set in Edit Connection)"));
    }
    setFill(fill);
    fitInk();
}

void EnvironmentTag::standOn(const QColor &ground)
{
    // The ground goes first: present() reads it for the dot's fill and for the ink.
    setGround(ground);
    present();
}

void EnvironmentTag::fitInk()
{
    // The ink darkens on a light ground and lightens on a dark one until it reads on the
    // pill: the same ink on both was dark text on a dark pill.
    const QColor pill = SystemColors::over(fill(), ground().isValid() ? ground() : palette().color(QPalette::Window));
    setInk(SystemColors::readableOn(environmentInk(m_color, palette()), pill));
}

} // namespace marlox
