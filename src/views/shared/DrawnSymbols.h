#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>

#include <optional>

namespace marlox::Icons {

// Symbols that no icon theme has in the look the screens need (a bolt for connecting,
// sparkles, a filled key, a plain check mark, a plain close cross (the themes' close icons
// are red discs), a one in a circle, and the marks whose
// colour is their meaning: a check, a cross or an exclamation mark in a disc, a warning
// triangle, a stop ring): the theme's nearest ones mean something else or come in a box or colours of
// their own, so these few are drawn here, in the palette's text colour.
std::optional<QIcon> drawnSymbol(const QString &name, const QPalette &palette);
// The same in `colour`, and `disabled` while disabled.
std::optional<QIcon> drawnSymbol(const QString &name, const QColor &colour, const QColor &disabled);

} // namespace marlox::Icons
