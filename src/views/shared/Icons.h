#pragma once

#include <QIcon>
#include <QPalette>
#include <QString>

namespace marlox::Icons {

// The icon for one of the screens' symbol names ("tablecells", "play.fill", …): the
// desktop theme's icon when it has one, else a standard icon of the style, or for the
// few symbols no standard icon resembles, a drawn one. Never empty, so a button never
// loses its only visible content. Drawn symbols take their colour from `palette`, so a
// bar with its own palette passes it.
QIcon symbol(const QString &name, const QPalette &palette);
QIcon symbol(const QString &name);

} // namespace marlox::Icons
