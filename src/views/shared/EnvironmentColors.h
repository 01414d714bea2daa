#pragma once

#include "model/ConnectionEnums.h"
#include "views/shared/CapsuleBadge.h"

#include <QColor>
#include <QPalette>

namespace marlox {

// The fill colour of an environment; fully transparent for none.
QColor environmentFill(EnvironmentColor color);
// Its text colour: a darker shade of the fill; the palette's secondary text for none.
QColor environmentInk(EnvironmentColor color, const QPalette &palette);
// The dark colour behind the window toolbar.
const QColor &connectionRailColor();

// The environment word on a tinted capsule, next to a connection's name. Draws nothing
// and takes no space for a connection without an environment.
class EnvironmentTag : public CapsuleBadge {
    Q_OBJECT

public:
    explicit EnvironmentTag(QWidget *parent = nullptr);
    void setColor(EnvironmentColor color);
    EnvironmentColor color() const { return m_color; }
    // Without its word: a dot in the environment's colour, the word on hover, for a row
    // whose name needs the room.
    void setWordless(bool wordless);
    // Lays the tag on `ground` (see CapsuleBadge::setGround), its ink fitted to it.
    void standOn(const QColor &ground);

private:
    void present();
    void fitInk();

    EnvironmentColor m_color = EnvironmentColor::none;
    bool m_wordless = false;
};

} // namespace marlox
