#include "views/shared/Icons.h"

#include "views/shared/DrawnSymbols.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

namespace marlox::Icons {

namespace {

struct ThemeIcon {
    const char *themeName;
    QStyle::StandardPixmap fallback;
};

// Symbol names of the screens mapped to freedesktop icon names. Add a row when a
// screen uses a new symbol; unknown names still get a generic icon.
const QHash<QString, ThemeIcon> &table()
{
    static const QHash<QString, ThemeIcon> map = {
        {QStringLiteral("play.fill"), {"media-playback-start", QStyle::SP_MediaPlay}},
        {QStringLiteral("stop.fill"), {"media-playback-stop", QStyle::SP_MediaStop}},
        {QStringLiteral("plus"), {"list-add", QStyle::SP_FileDialogNewFolder}},
        {QStringLiteral("minus"), {"list-remove", QStyle::SP_DialogDiscardButton}},
        {QStringLiteral("xmark"), {"window-close", QStyle::SP_TitleBarCloseButton}},
        {QStringLiteral("xmark.circle.fill"), {"edit-clear", QStyle::SP_DialogCloseButton}},
        {QStringLiteral("magnifyingglass"), {"edit-find", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("arrow.clockwise"), {"view-refresh", QStyle::SP_BrowserReload}},
        {QStringLiteral("arrow.uturn.backward"), {"edit-undo", QStyle::SP_ArrowBack}},
        {QStringLiteral("chevron.left"), {"go-previous", QStyle::SP_ArrowLeft}},
        {QStringLiteral("backward.end"), {"go-first", QStyle::SP_MediaSkipBackward}},
        {QStringLiteral("forward.end"), {"go-last", QStyle::SP_MediaSkipForward}},
        {QStringLiteral("chevron.right"), {"go-next", QStyle::SP_ArrowRight}},
        {QStringLiteral("chevron.down"), {"go-down", QStyle::SP_ArrowDown}},
        {QStringLiteral("chevron.up"), {"go-up", QStyle::SP_ArrowUp}},
        {QStringLiteral("square.and.arrow.up"), {"document-export", QStyle::SP_DialogSaveButton}},
        {QStringLiteral("square.and.arrow.down"), {"document-import", QStyle::SP_DialogOpenButton}},
        {QStringLiteral("doc.on.doc"), {"edit-copy", QStyle::SP_FileIcon}},
        {QStringLiteral("trash"), {"edit-delete", QStyle::SP_TrashIcon}},
        {QStringLiteral("gearshape"), {"preferences-system", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("tablecells"), {"x-office-spreadsheet", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("cylinder.split.1x2"), {"drive-harddisk", QStyle::SP_DriveHDIcon}},
        {QStringLiteral("server.rack"), {"network-server", QStyle::SP_DriveNetIcon}},
        {QStringLiteral("folder"), {"folder", QStyle::SP_DirIcon}},
        {QStringLiteral("doc.text"), {"text-x-generic", QStyle::SP_FileIcon}},
        {QStringLiteral("star"), {"non-starred", QStyle::SP_DialogYesButton}},
        {QStringLiteral("star.fill"), {"starred", QStyle::SP_DialogYesButton}},
        {QStringLiteral("exclamationmark.triangle"), {"dialog-warning", QStyle::SP_MessageBoxWarning}},
        {QStringLiteral("exclamationmark.triangle.fill"), {"dialog-warning", QStyle::SP_MessageBoxWarning}},
        {QStringLiteral("xmark.octagon.fill"), {"dialog-error", QStyle::SP_MessageBoxCritical}},
        {QStringLiteral("info.circle"), {"dialog-information", QStyle::SP_MessageBoxInformation}},
        {QStringLiteral("checkmark.circle.fill"), {"emblem-ok", QStyle::SP_DialogApplyButton}},
        {QStringLiteral("key"), {"dialog-password", QStyle::SP_VistaShield}},
        {QStringLiteral("sidebar.left"), {"view-sidetree", QStyle::SP_FileDialogListView}},
        {QStringLiteral("sidebar.right"), {"view-right-new", QStyle::SP_FileDialogListView}},
        {QStringLiteral("line.3.horizontal.decrease.circle"), {"view-filter", QStyle::SP_FileDialogListView}},
        {QStringLiteral("terminal"), {"utilities-terminal", QStyle::SP_ComputerIcon}},
        {QStringLiteral("clock"), {"document-open-recent", QStyle::SP_FileDialogInfoView}},
        {QStringLiteral("bolt.horizontal"), {"network-connect", QStyle::SP_DriveNetIcon}},
        {QStringLiteral("powerplug"), {"network-disconnect", QStyle::SP_BrowserStop}},
        {QStringLiteral("play.circle"), {"media-playback-start", QStyle::SP_MediaPlay}},
        {QStringLiteral("checkmark.circle"), {"emblem-ok", QStyle::SP_DialogApplyButton}},
        {QStringLiteral("chart.bar"), {"office-chart-bar", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("cylinder"), {"drive-harddisk", QStyle::SP_DriveHDIcon}},
        {QStringLiteral("exclamationmark.circle.fill"), {"dialog-error", QStyle::SP_MessageBoxCritical}},
        {QStringLiteral("square.and.pencil"), {"document-new", QStyle::SP_FileDialogNewFolder}},
        {QStringLiteral("rectangle.leadinghalf.inset.filled"), {"view-list-tree", QStyle::SP_FileDialogListView}},
        {QStringLiteral("rectangle.bottomthird.inset.filled"), {"view-split-top-bottom", QStyle::SP_TitleBarShadeButton}},
        {QStringLiteral("rectangle.on.rectangle"), {"window-duplicate", QStyle::SP_TitleBarNormalButton}},
        {QStringLiteral("externaldrive.connected.to.line.below"), {"network-server-database", QStyle::SP_DriveNetIcon}},
        {QStringLiteral("eye"), {"view-visible", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("lock.fill"), {"object-locked", QStyle::SP_VistaShield}},
        {QStringLiteral("arrow.triangle.branch"), {"vcs-branch", QStyle::SP_ArrowRight}},
        {QStringLiteral("note.text"), {"accessories-text-editor", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("function"), {"code-function", QStyle::SP_FileDialogInfoView}},
        {QStringLiteral("number"), {"format-number-percent", QStyle::SP_FileDialogListView}},
        {QStringLiteral("list.bullet.rectangle"), {"view-list-details", QStyle::SP_FileDialogListView}},
        {QStringLiteral("stop.circle"), {"process-stop", QStyle::SP_BrowserStop}},
        {QStringLiteral("bookmark"), {"bookmark-new", QStyle::SP_DialogSaveButton}},
        {QStringLiteral("text.alignleft"), {"format-justify-left", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("list.bullet"), {"view-list-text", QStyle::SP_FileDialogListView}},
        {QStringLiteral("point.3.connected.trianglepath.dotted"), {"view-list-tree", QStyle::SP_FileDialogInfoView}},
        {QStringLiteral("minus.circle"), {"list-remove", QStyle::SP_DialogDiscardButton}},
        {QStringLiteral("rectangle.3.group"), {"view-grid", QStyle::SP_FileDialogListView}},
        {QStringLiteral("minus.magnifyingglass"), {"zoom-out", QStyle::SP_ArrowDown}},
        {QStringLiteral("plus.magnifyingglass"), {"zoom-in", QStyle::SP_ArrowUp}},
        {QStringLiteral("rectangle.and.text.magnifyingglass"), {"edit-find", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("square.dashed"), {"draw-rectangle", QStyle::SP_FileDialogListView}},
        {QStringLiteral("magnifyingglass.circle"), {"edit-find", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("questionmark.circle"), {"help-about", QStyle::SP_MessageBoxQuestion}},
        {QStringLiteral("bandage"), {"tools-report-bug", QStyle::SP_DialogResetButton}},
        {QStringLiteral("gauge.with.needle"), {"speedometer", QStyle::SP_MediaSeekForward}},
        {QStringLiteral("chart.bar.doc.horizontal"), {"office-chart-bar", QStyle::SP_FileDialogDetailedView}},
    };
    return map;
}

} // namespace

QIcon symbol(const QString &name)
{
    return symbol(name, QApplication::palette());
}

QIcon symbol(const QString &name, const QPalette &palette)
{
    if (const std::optional<QIcon> drawn = drawnSymbol(name, palette))
        return *drawn;
    const auto found = table().constFind(name);
    const ThemeIcon entry = found != table().constEnd()
                                ? *found
                                : ThemeIcon{"", QStyle::SP_FileIcon};
    const QIcon fallback = QApplication::style()->standardIcon(entry.fallback);
    if (*entry.themeName == '\0')
        return fallback;
    return QIcon::fromTheme(QString::fromLatin1(entry.themeName), fallback);
}

} // namespace marlox::Icons
