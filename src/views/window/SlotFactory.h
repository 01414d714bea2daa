#pragma once

#include "model/ConnectionConfig.h"
#include "model/Exporters.h"
#include "model/Schema.h"

#include <QUrl>

#include <optional>

class QDialog;
class QWidget;

namespace marlox {

class AppModel;
class Session;
class TabModel;

// The one place where the window creates the screens that plug into it. Each function is
// one slot; a slot whose screen is not built yet returns a placeholder. Whoever builds a
// screen replaces its slot's line, nothing else.
namespace Slots {

// Panes of the window.
QWidget *connectionRail(AppModel &app, QWidget *parent);
QWidget *sidebar(AppModel &app, Session &session, QWidget *parent);
QWidget *inspector(AppModel &app, QWidget *parent);
QWidget *bottomPane(AppModel &app, Session &session, QWidget *parent);
// A top-level window of its own, not a sheet.
QWidget *settingsWindow(AppModel &app);

// The content of one tab, by kind.
QWidget *tableTab(TabModel &tab, QWidget *parent);
QWidget *queryTab(TabModel &tab, QWidget *parent);
QWidget *queryPad(TabModel &tab, QWidget *parent);

// Sheets of the application model's requests. The window opens each one with open()
// and clears the request when it finishes.
QDialog *connectionSheet(AppModel &app, const ConnectionConfig &original, QWidget *parent);
QDialog *saveQuerySheet(AppModel &app, QWidget *parent);
QDialog *tableDesignerSheet(Session &session, const std::optional<TableRef> &existing, QWidget *parent);
QDialog *transferSheet(Session &session, const TableRef &table, QWidget *parent);
QDialog *backupSheet(Session &session, bool restore, QWidget *parent);
QDialog *openConnectionSheet(AppModel &app, QWidget *parent);
QDialog *tablePlusImportSheet(AppModel &app, QWidget *parent);
QDialog *erDiagramSheet(Session &session, QWidget *parent);
QDialog *importSheet(Session &session, const std::optional<QUrl> &initialFile,
                     const std::optional<TableRef> &targetTable, QWidget *parent);

// Sheets of the active table tab's requests.
QDialog *applySheet(TabModel &tab, QWidget *parent);
QDialog *undoSheet(TabModel &tab, QWidget *parent);
// The export of a table tab's whole table in one format.
QDialog *exportSheet(TabModel &tab, Exporters::Format format, QWidget *parent);

} // namespace Slots

} // namespace marlox
