/*
 * Turns a symbol name into an icon by trying sources in turn: a drawing from drawnSymbol(), the
 * icon theme under the name the table gives, and the style's standard icon. install() fills in
 * Qt's theme search paths and theme names, which the later lookups read, so it belongs before
 * them. The functions that take a colour prefer the drawing made in that colour; for other symbols
 * they take the glyph from symbol() and recolour it, keeping only its shape. The lightness of a
 * palette's window colour decides which packaged variant suits the ground.
 */
#include "views/shared/Icons.h"

#include "views/shared/SystemColors.h"

#include "views/shared/DrawnSymbols.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QStandardPaths>
#include <QStyle>

namespace marlox::Icons {

namespace {

// The name is read without a null test, so a row has to give a string; an empty one skips the
// theme and leads straight to the fallback. The pointer is kept, not copied, which suits string
// literals because they live as long as the program.
struct ThemeIcon {
    const char *themeName;
    QStyle::StandardPixmap fallback;
};

// Symbol names of the screens mapped to freedesktop icon names, each command to an
// icon of its own. Add a row when a screen uses a new symbol; unknown names still get a
// generic icon. The style's icons stand in only where no icon theme is installed.
const QHash<QString, ThemeIcon> &table()
{
    // Built once, at the first call, and constant from then on. Callers get a reference to this
    // one map, so an iterator found through one call can be compared with the end taken from
    // another.
    static const QHash<QString, ThemeIcon> map = {
        {QStringLiteral("play.fill"), {"media-playback-start", QStyle::SP_MediaPlay}},
        {QStringLiteral("stop.fill"), {"media-playback-stop", QStyle::SP_MediaStop}},
        {QStringLiteral("plus"), {"list-add", QStyle::SP_ArrowUp}},
        {QStringLiteral("minus"), {"list-remove", QStyle::SP_DialogDiscardButton}},
        {QStringLiteral("xmark.circle.fill"), {"edit-clear", QStyle::SP_DialogCloseButton}},
        {QStringLiteral("magnifyingglass"), {"edit-find", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("arrow.clockwise"), {"view-refresh", QStyle::SP_BrowserReload}},
        {QStringLiteral("arrow.uturn.backward"), {"edit-undo", QStyle::SP_ArrowBack}},
        {QStringLiteral("chevron.left"), {"go-previous", QStyle::SP_ArrowLeft}},
        {QStringLiteral("backward.end"), {"go-first", QStyle::SP_MediaSkipBackward}},
        {QStringLiteral("forward.end"), {"go-last", QStyle::SP_MediaSkipForward}},
        {QStringLiteral("chevron.right"), {"go-next", QStyle::SP_ArrowRight}},
        {QStringLiteral("chevron.down"), {"arrow-down", QStyle::SP_ArrowDown}},
        {QStringLiteral("chevron.up"), {"arrow-up", QStyle::SP_ArrowUp}},
        {QStringLiteral("square.and.arrow.up"), {"document-export", QStyle::SP_DialogSaveButton}},
        {QStringLiteral("square.and.arrow.down"), {"document-import", QStyle::SP_DialogOpenButton}},
        {QStringLiteral("doc.on.doc"), {"edit-copy", QStyle::SP_FileIcon}},
        {QStringLiteral("trash"), {"edit-delete", QStyle::SP_TrashIcon}},
        {QStringLiteral("gearshape"), {"preferences-system", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("tablecells"), {"table", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("cylinder.split.1x2"), {"network-server-database", QStyle::SP_DriveHDIcon}},
        {QStringLiteral("server.rack"), {"network-server", QStyle::SP_DriveNetIcon}},
        {QStringLiteral("folder"), {"folder", QStyle::SP_DirIcon}},
        {QStringLiteral("doc.text"), {"text-x-generic", QStyle::SP_FileIcon}},
        {QStringLiteral("star"), {"rating-unrated", QStyle::SP_DialogYesButton}},
        {QStringLiteral("star.fill"), {"rating", QStyle::SP_DialogYesButton}},
        {QStringLiteral("info.circle"), {"dialog-information", QStyle::SP_MessageBoxInformation}},
        {QStringLiteral("checkmark.circle.fill"), {"emblem-success", QStyle::SP_DialogApplyButton}},
        {QStringLiteral("key"), {"dialog-password", QStyle::SP_VistaShield}},
        {QStringLiteral("sidebar.left"), {"view-sidetree", QStyle::SP_FileDialogListView}},
        {QStringLiteral("sidebar.right"), {"view-right-new", QStyle::SP_FileDialogListView}},
        {QStringLiteral("line.3.horizontal.decrease.circle"), {"view-filter", QStyle::SP_FileDialogListView}},
        {QStringLiteral("terminal"), {"utilities-terminal", QStyle::SP_ComputerIcon}},
        {QStringLiteral("clock"), {"document-open-recent", QStyle::SP_FileDialogInfoView}},
        {QStringLiteral("bolt.horizontal"), {"network-connect", QStyle::SP_DriveNetIcon}},
        {QStringLiteral("powerplug"), {"network-disconnect", QStyle::SP_BrowserStop}},
        {QStringLiteral("play.circle"), {"media-playback-start", QStyle::SP_MediaPlay}},
        {QStringLiteral("checkmark.circle"), {"dialog-ok-apply", QStyle::SP_DialogApplyButton}},
        {QStringLiteral("chart.bar"), {"office-chart-bar", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("cylinder"), {"server-database", QStyle::SP_DriveHDIcon}},
        {QStringLiteral("engine.postgres"), {"server-database", QStyle::SP_DriveNetIcon}},
        {QStringLiteral("engine.mysql"), {"application-x-kexi-connectiondata", QStyle::SP_DriveNetIcon}},
        {QStringLiteral("engine.sqlite"), {"application-x-sqlite3", QStyle::SP_DriveHDIcon}},
        {QStringLiteral("engine.mongo"), {"application-json", QStyle::SP_FileIcon}},
        {QStringLiteral("lock"), {"lock", QStyle::SP_VistaShield}},
        {QStringLiteral("link"), {"link", QStyle::SP_ArrowRight}},
        {QStringLiteral("pin"), {"window-pin", QStyle::SP_TitleBarShadeButton}},
        {QStringLiteral("pin.fill"), {"pin", QStyle::SP_TitleBarShadeButton}},
        {QStringLiteral("pin.slash"), {"window-unpin", QStyle::SP_TitleBarUnshadeButton}},
        {QStringLiteral("wand.and.stars"), {"tools-wizard", QStyle::SP_DialogApplyButton}},
        {QStringLiteral("arrow.up.circle.fill"), {"document-send", QStyle::SP_ArrowUp}},
        {QStringLiteral("square.and.pencil"), {"tab-new", QStyle::SP_FileIcon}},
        {QStringLiteral("rectangle.leadinghalf.inset.filled"), {"server-database", QStyle::SP_DriveNetIcon}},
        {QStringLiteral("rectangle.bottomthird.inset.filled"), {"view-split-top-bottom", QStyle::SP_TitleBarShadeButton}},
        {QStringLiteral("rectangle.on.rectangle"), {"window-duplicate", QStyle::SP_TitleBarNormalButton}},
        {QStringLiteral("externaldrive.connected.to.line.below"), {"network-server-database", QStyle::SP_DriveNetIcon}},
        {QStringLiteral("eye"), {"view-visible", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("lock.fill"), {"object-locked", QStyle::SP_VistaShield}},
        {QStringLiteral("arrow.triangle.branch"), {"vcs-branch", QStyle::SP_ArrowRight}},
        {QStringLiteral("note.text"), {"view-pim-notes", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("function"), {"code-function", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("number"), {"format-number-percent", QStyle::SP_FileDialogListView}},
        {QStringLiteral("list.bullet.rectangle"), {"view-list-details", QStyle::SP_FileDialogListView}},
        {QStringLiteral("stop.circle"), {"process-stop", QStyle::SP_BrowserStop}},
        {QStringLiteral("bookmark"), {"bookmark-new", QStyle::SP_DialogSaveButton}},
        {QStringLiteral("text.alignleft"), {"format-justify-left", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("list.bullet"), {"view-list-details", QStyle::SP_FileDialogListView}},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), {"format-text-code", QStyle::SP_FileIcon}},
        {QStringLiteral("point.3.connected.trianglepath.dotted"), {"view-list-tree", QStyle::SP_FileDialogInfoView}},
        {QStringLiteral("minus.circle"), {"list-remove", QStyle::SP_DialogDiscardButton}},
        {QStringLiteral("rectangle.3.group"), {"view-grid", QStyle::SP_FileDialogListView}},
        {QStringLiteral("minus.magnifyingglass"), {"zoom-out", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("plus.magnifyingglass"), {"zoom-in", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("rectangle.and.text.magnifyingglass"), {"view-form", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("square.dashed"), {"draw-rectangle", QStyle::SP_FileDialogListView}},
        {QStringLiteral("magnifyingglass.circle"), {"edit-find", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("questionmark.circle"), {"help-about", QStyle::SP_MessageBoxQuestion}},
        {QStringLiteral("bandage"), {"document-edit", QStyle::SP_DialogResetButton}},
        {QStringLiteral("gauge.with.needle"), {"speedometer", QStyle::SP_MediaSeekForward}},
        {QStringLiteral("chart.bar.doc.horizontal"), {"view-statistics", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("bubble.left"), {"dialog-messages", QStyle::SP_MessageBoxInformation}},
        {QStringLiteral("ladybug"), {"tools-report-bug", QStyle::SP_MessageBoxWarning}},
        {QStringLiteral("text.bubble"), {"view-conversation-balloon", QStyle::SP_MessageBoxInformation}},
        {QStringLiteral("waveform.path.ecg"), {"office-chart-line", QStyle::SP_ComputerIcon}},
        {QStringLiteral("clock.arrow.circlepath"), {"view-history", QStyle::SP_BrowserReload}},
    };
    return map;
}

bool isDark(const QPalette &palette)
{
    // Lightness runs from 0 to 255, so 128 splits it in the middle: a white window gives 255 and
    // counts as light, a #202020 one gives 32 and counts as dark.
    return palette.color(QPalette::Window).lightness() < 128;
}

// The packaged theme every symbol exists in, in its variant for light or dark ground.
QString packagedTheme(bool dark)
{
    return dark ? QStringLiteral("breeze-dark") : QStringLiteral("breeze");
}

// The packaged theme's icon read from its own folders. The desktop's theme follows the
// window's appearance; a bar with a ground of the other lightness takes this one. Only the
// smallest drawing is taken: a scalable icon keeps just one of the files it is given, and
// the larger sizes of a file type are a coloured document page, not the small glyph.
QIcon packagedIcon(bool dark, const QString &name)
{
    // The order matters: a name present in several contexts is taken from the first one listed
    // here, whatever sizes the later ones hold.
    static const QStringList contexts{QStringLiteral("actions"), QStringLiteral("places"), QStringLiteral("status"),
                                      QStringLiteral("devices"), QStringLiteral("apps"), QStringLiteral("mimetypes"),
                                      QStringLiteral("emblems"), QStringLiteral("categories"),
                                      QStringLiteral("preferences")};
    // Earlier search paths win. For a dark ground and the name list-add, the first file tried
    // under a root is breeze-dark/actions/16/list-add.svg, then the same name under 22 and 32,
    // then the next context.
    for (const QString &root : QIcon::themeSearchPaths()) {
        const QDir theme(root + u'/' + packagedTheme(dark));
        // A root without this variant is passed over at once, sparing the file checks for each
        // context and size.
        if (!theme.exists())
            continue;
        for (const QString &context : contexts) {
            for (const int side : {16, 22, 32}) {
                const QString file =
                    theme.filePath(context + u'/' + QString::number(side) + u'/' + name + QStringLiteral(".svg"));
                if (QFileInfo::exists(file))
                    return QIcon(file);
            }
        }
    }
    // A null icon tells the caller that no root has the file, so that it can go on to its next
    // source.
    return {};
}

// The style's own icon: the style reads it from its image files afresh at every call,
// which a tree that asks for every row's icon at each change cannot afford.
QIcon standardIcon(QStyle::StandardPixmap pixmap)
{
    // Remembers which style filled the cache. The pointer is only compared, never followed, so it
    // does no harm once that style is gone.
    static const QStyle *madeBy = nullptr;
    static QHash<int, QIcon> made;
    const QStyle *style = QApplication::style();
    // Icons of the previous style must not outlive a style change, so the whole cache is dropped
    // and filled again as icons are asked for.
    if (style != madeBy) {
        made.clear();
        madeBy = style;
    }
    // Each pixmap kind is asked of the style once. The returned icon is a cheap copy, since QIcon
    // shares its data.
    auto found = made.constFind(pixmap);
    if (found == made.constEnd())
        found = made.insert(pixmap, style->standardIcon(pixmap));
    return *found;
}

} // namespace

void install()
{
    // Without a desktop (a bare X server, the offscreen platform) Qt knows neither the
    // system's icon folders nor a theme: the packaged one stands in.
    QStringList folders = QIcon::themeSearchPaths();
    // Folders found here go behind those Qt already knows, so the existing ones keep their
    // precedence, and one already listed is not added twice.
    for (const QString &folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                           QStandardPaths::LocateDirectory)) {
        if (!folders.contains(folder))
            folders.append(folder);
    }
    // The paths are set before the theme names so that a theme named below can be found in the
    // added folders.
    QIcon::setThemeSearchPaths(folders);
    // The variant is chosen from the palette at the time of this call. A palette that changes
    // lightness later is dealt with in symbol(), which compares the two at each lookup.
    const QString packaged = packagedTheme(isDark(QApplication::palette()));
    // Only a missing name is filled in: a theme the desktop has chosen stays in force.
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(packaged);
    // hicolor is the bare base theme of the freedesktop standard, so as a fallback it counts as
    // none. With the packaged theme in its place, a name the desktop's theme lacks can still be
    // found by QIcon::fromTheme().
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == u"hicolor")
        QIcon::setFallbackThemeName(packaged);
}

// For the application's own ground; a widget with a palette of another lightness passes its
// palette to the other overload.
QIcon symbol(const QString &name)
{
    return symbol(name, QApplication::palette());
}

QIcon symbol(const QString &name, const QPalette &palette)
{
    // A drawing comes before any theme, so a symbol that has one ignores its row in the table.
    if (const std::optional<QIcon> drawn = drawnSymbol(name, palette))
        return *drawn;
    const auto found = table().constFind(name);
    const ThemeIcon entry = found != table().constEnd() ? *found : ThemeIcon{"", QStyle::SP_FileIcon};
    if (*entry.themeName != '\0') {
        const QString themeName = QString::fromLatin1(entry.themeName);
        const bool dark = isDark(palette);
        // A desktop may name the packaged theme's light variant under a dark palette (a
        // dark colour scheme whose icon theme was left as it was): its glyphs are drawn
        // for a light ground, so the variant for this ground stands in.
        const QString desktopTheme = QIcon::themeName();
        // True only when the desktop uses one of the two packaged variants and it is the wrong one
        // for this ground. With breeze set under a dark palette it is true; with any other theme
        // it is false, and that theme's own glyphs are kept.
        const bool packagedVariantMismatch = (desktopTheme == packagedTheme(false) || desktopTheme == packagedTheme(true))
            && desktopTheme != packagedTheme(dark);
        // Either reason is enough: the given palette differs in lightness from the application's,
        // as for a dark bar in a light window, or the theme itself is the wrong variant. In both
        // cases the themed lookup below could return a glyph meant for the other ground.
        if (dark != isDark(QApplication::palette()) || packagedVariantMismatch) {
            // Without a packaged file the search goes on, since a glyph for the other ground is
            // still better than the style's generic one.
            if (QIcon variant = packagedIcon(dark, themeName); !variant.isNull())
                return variant;
        }
        // This looks in the current theme and then in the fallback theme named by install().
        if (QIcon themed = QIcon::fromTheme(themeName); !themed.isNull())
            return themed;
    }
    return standardIcon(entry.fallback);
}

namespace {

// A theme's glyph at `side` pixels, its opaque pixels in `colour`.
QPixmap tintedPixmap(const QIcon &icon, int side, const QColor &colour)
{
    QPixmap pixmap = icon.pixmap(side, side);
    QPainter painter(&pixmap);
    // SourceIn takes the colour from the fill and the opacity from the glyph. Smooth edges stay
    // smooth and clear areas stay clear, but a glyph of several colours comes out in one.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

// Empty when the symbol has no drawing, which sends the callers to a tinted theme glyph instead.
std::optional<QIcon> drawnIn(const QString &name, const QColor &colour)
{
    // Disabled, a coloured mark greys as every other symbol and its label do.
    return drawnSymbol(name, colour, QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText));
}

} // namespace

QIcon coloured(const QString &name, const QColor &colour)
{
    if (const std::optional<QIcon> drawn = drawnIn(name, colour))
        return *drawn;
    // The application's palette is good enough here, because the tint replaces the glyph's colours
    // anyway.
    const QIcon themed = symbol(name);
    QIcon tinted;
    // The tint works on pixels, so the icon no longer scales freely: it holds these sizes, and a
    // request for a larger one than 48 is not scaled up. Qt derives the disabled look from these
    // normal pixmaps.
    for (const int side : {12, 16, 22, 24, 32, 48})
        tinted.addPixmap(tintedPixmap(themed, side, colour));
    return tinted;
}

// Item views ask for the Selected mode when they paint a selected row, so one icon carries both
// colours and the view needs no code of its own to switch them.
QIcon colouredInRows(const QString &name, const QColor &colour, const QPalette &palette)
{
    const QIcon normal = coloured(name, colour);
    // The highlight is read from the active group, so the selected colour is worked out against
    // the active selection even while the window is inactive.
    const QIcon selected = coloured(name, SystemColors::seenOn(colour, palette.color(QPalette::Active, QPalette::Highlight)));
    QIcon icon;
    for (const int side : {12, 16, 22, 24, 32, 48}) {
        // Both modes are filled at the same sizes, so a row does not change to a differently
        // scaled glyph when it is selected.
        icon.addPixmap(normal.pixmap(side, side), QIcon::Normal);
        icon.addPixmap(selected.pixmap(side, side), QIcon::Selected);
    }
    return icon;
}

// For callers that paint a pixmap themselves at one known size. It follows the same order as
// coloured(), drawing first and tinted glyph second, but renders a single size instead of the
// whole set.
QPixmap tinted(const QString &name, int side, const QColor &colour)
{
    if (const std::optional<QIcon> drawn = drawnIn(name, colour))
        return drawn->pixmap(side, side);
    return tintedPixmap(symbol(name), side, colour);
}

} // namespace marlox::Icons
