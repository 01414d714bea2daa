#pragma once

#include <QIcon>
#include <QPalette>
#include <QString>

#include <optional>

namespace marlox::Icons {

// Symbols that no icon theme has in the look the screens need (a bolt for connecting,
// sparkles, a filled key, a plain check mark, a one in a circle): the theme's nearest
// ones mean something else or come filled with colour, so these few are drawn here, in
// the palette's text colour.
std::optional<QIcon> drawnSymbol(const QString &name, const QPalette &palette);

} // namespace marlox::Icons
