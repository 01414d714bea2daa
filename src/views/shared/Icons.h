#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QPalette>
#include <QString>

namespace marlox::Icons {

// Makes the icon themes of the system, and the packaged fallback theme, known to Qt. Once,
// at start, with the application's palette set: every symbol is looked up in them.
void install();

// The icon for one of the screens' symbol names ("tablecells", "play.fill", …), the one
// place that maps them: the desktop theme's icon by its freedesktop name, else the
// packaged fallback theme's (breeze, or breeze-dark on a dark window), or for the few
// symbols no theme has, a drawn one. A bar whose `palette` is dark on a light window (or
// light on a dark one) gets the packaged theme's variant for its own ground, so its
// symbols contrast with it. Never empty, so a button never loses its only visible
// content; without any icon theme installed, a standard icon of the style stands in.
QIcon symbol(const QString &name, const QPalette &palette);
QIcon symbol(const QString &name);
// The symbol drawn wholly in `colour`, for the marks the screens give a colour of their
// own (an error's red triangle, a success's green check, a favourite's yellow star): the
// glyph takes the colour, what lies around it stays clear. Disabled, it greys in the
// palette's disabled text colour, as every symbol does.
QIcon coloured(const QString &name, const QColor &colour);
// The same for the rows of a list or table: on a selected row the mark takes a shade of
// its colour that stands out from the palette's selection, not the selection's tint.
QIcon colouredInRows(const QString &name, const QColor &colour, const QPalette &palette);
// The same at `side` pixels.
QPixmap tinted(const QString &name, int side, const QColor &colour);

} // namespace marlox::Icons
