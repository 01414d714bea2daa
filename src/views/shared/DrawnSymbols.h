#pragma once

#include <QIcon>
#include <QPalette>
#include <QString>

#include <optional>

namespace marlox::Icons {

// Symbols that no standard icon of the style resembles (a bolt, a pin, sparkles, a magic
// wand, a send arrow, a key): the nearest stand-ins mean something else (a red stop for
// "disconnect", a check mark for "pinned", a blank page for "send", a shield for a key)
// or are missing from the style, so these few are
// drawn here, in the palette's text colour.
std::optional<QIcon> drawnSymbol(const QString &name, const QPalette &palette);

} // namespace marlox::Icons
