/*
 * Connects the window code to the concrete views: each function builds one view or sheet and
 * returns it as a plain QWidget or QDialog, so that callers need not know its class. Views that
 * need the application model get it from the caller or reach it through the session. Where that
 * lookup fails, a tab gets a placeholder and the transfer sheet is not built at all.
 */
#include "views/window/SlotFactory.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "views/backup/BackupSheet.h"
#include "views/bottom/BottomPane.h"
#include "views/export/ExportSheet.h"
#include "views/import/ImportSheet.h"
#include "views/inspector/InspectorContainer.h"
#include "views/query/QueryPadView.h"
#include "views/query/QueryTabView.h"
#include "views/query/SaveQuerySheet.h"
#include "views/results/ResultsView.h"
#include "views/schema/ERDiagramSheet.h"
#include "views/schema/TableDesignerSheet.h"
#include "views/sidebar/ConnectionRail.h"
#include "views/sidebar/ConnectionSheet.h"
#include "views/sidebar/OpenConnectionSheet.h"
#include "views/settings/SettingsView.h"
#include "views/sidebar/SidebarView.h"
#include "views/sidebar/TablePlusImportSheet.h"
#include "views/table/ApplySheet.h"
#include "views/table/RowUndoSheet.h"
#include "views/table/TableTabView.h"
#include "views/transfer/TransferSheet.h"
#include "views/window/Placeholder.h"

namespace marlox::Slots {

namespace {
// Goes from the tab to its session and on to the session's owner. The cast gives null when that
// object is not an AppModel, so callers check the result.
AppModel *appOf(TabModel &tab)
{
    return qobject_cast<AppModel *>(tab.session()->app());
}
// A named function, so that the query tab and the query pad can be handed the same way of building
// their results.
QWidget *resultsPane(TabModel *tab, QWidget *parent) { return new ResultsView(tab, parent); }
} // namespace

QWidget *connectionRail(AppModel &app, QWidget *parent) { return new ConnectionRail(app, parent); }
// The sidebar follows the selected connection itself.
QWidget *sidebar(AppModel &app, Session &, QWidget *parent) { return new SidebarView(app, parent); }
QWidget *inspector(AppModel &app, QWidget *parent) { return new InspectorContainer(app, parent); }
QWidget *bottomPane(AppModel &app, Session &session, QWidget *parent) { return new BottomPane(app, session, parent); }
// Built without a parent, so the caller owns it; MainWindow deletes it in its destructor.
QWidget *settingsWindow(AppModel &app) { return new SettingsView(app); }

// The export sheet is passed as a function, which leaves it to the table view to build one.
QWidget *tableTab(TabModel &tab, QWidget *parent) { return new TableTabView(&tab, exportSheet, parent); }
QWidget *queryTab(TabModel &tab, QWidget *parent)
{
    AppModel *app = appOf(tab);
    if (!app)
        return new PlaceholderView(QStringLiteral("QueryTabView"), parent);
    return new QueryTabView(*app, &tab, {}, resultsPane, parent);
}
QWidget *queryPad(TabModel &tab, QWidget *parent)
{
    AppModel *app = appOf(tab);
    if (!app)
        return new PlaceholderView(QStringLiteral("QueryPadView"), parent);
    return new QueryPadView(*app, &tab, resultsPane, parent);
}

QDialog *connectionSheet(AppModel &app, const ConnectionConfig &original, QWidget *parent) { return new ConnectionSheet(app, original, parent); }
QDialog *saveQuerySheet(AppModel &app, QWidget *parent) { return new SaveQuerySheet(app, parent); }
QDialog *tableDesignerSheet(Session &session, const std::optional<TableRef> &existing, QWidget *parent) { return new TableDesignerSheet(session, existing, parent); }
QDialog *transferSheet(Session &session, const TableRef &table, QWidget *parent)
{
    AppModel *app = qobject_cast<AppModel *>(session.app());
    // SheetHost takes null as a request that cannot be met and clears it.
    if (!app)
        return nullptr;
    return new TransferSheet(*app, session, table, parent);
}
QDialog *backupSheet(Session &session, bool restore, QWidget *parent) { return new BackupSheet(session, restore, parent); }
QDialog *openConnectionSheet(AppModel &app, QWidget *parent) { return new OpenConnectionSheet(app, parent); }
QDialog *tablePlusImportSheet(AppModel &app, QWidget *parent) { return new TablePlusImportSheet(app, parent); }
QDialog *erDiagramSheet(Session &session, QWidget *parent) { return new ERDiagramSheet(session, parent); }
// The sheet takes a local path rather than a URL. No initial file stays no value instead of
// turning into an empty path.
QDialog *importSheet(Session &session, const std::optional<QUrl> &initialFile, const std::optional<TableRef> &targetTable, QWidget *parent) { return new ImportSheet(session, initialFile ? std::optional(initialFile->toLocalFile()) : std::nullopt, targetTable, parent); }

QDialog *applySheet(TabModel &tab, QWidget *parent) { return new ApplySheet(&tab, parent); }
// Given the tab's session rather than the tab, unlike the apply sheet.
QDialog *undoSheet(TabModel &tab, QWidget *parent) { return new RowUndoSheet(tab.session(), parent); }
QDialog *exportSheet(TabModel &tab, Exporters::Format format, QWidget *parent) { return new ExportSheet(&tab, format, std::nullopt, parent); }

} // namespace marlox::Slots
