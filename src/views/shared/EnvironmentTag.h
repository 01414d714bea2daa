#pragma once

#include "model/ConnectionEnums.h"

#include <QColor>
#include <QLabel>

namespace marlox {

// The fill of an environment: transparent for none, a fixed colour for the others.
QColor environmentFill(EnvironmentColor color);
// The text colour drawn on that fill.
QColor environmentInk(EnvironmentColor color);

// A capsule with the environment word ("production", …) in small semibold text on the
// environment's colour; hidden for none.
class EnvironmentTag : public QLabel {
    Q_OBJECT

public:
    explicit EnvironmentTag(QWidget *parent = nullptr);
    void setColor(EnvironmentColor color);
    EnvironmentColor color() const { return m_color; }

private:
    EnvironmentColor m_color = EnvironmentColor::none;
};

} // namespace marlox
