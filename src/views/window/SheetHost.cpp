/*
 * Turns request flags in the model and in the active tab into sheets, one at a time. Each change
 * signal leads to update(), which closes a sheet whose request is gone and, with none open, looks
 * through the entry table for the next request. When a sheet ends, finished() clears its request
 * and calls update() again, so waiting requests follow one after another. The open entry and its
 * target are remembered together, because the selection may move on while the sheet is up.
 */
#include "views/window/SheetHost.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "views/shared/SheetPlacement.h"
#include "views/window/ActiveSelection.h"
#include "views/window/SlotFactory.h"

#include <QDialog>
#include <QWidget>

namespace marlox {

namespace {

// The session a request names, or nothing when that connection is gone.
Session *requestSession(AppModel &app, const QUuid &sessionID)
{
    return app.session(sessionID);
}

} // namespace

// The order is the priority: when several requests are set, update() opens the first in this list.
// Each entry tells whether its request is set, how to clear it and how to build its sheet.
QList<SheetHost::Entry> SheetHost::entries()
{
    using T = const Target &;
    return {
        {[](T t) { return t.app->editingConfig().has_value(); },
         [](T t) { t.app->setEditingConfig(std::nullopt); },
         [](T t, QWidget *p) { return Slots::connectionSheet(*t.app, *t.app->editingConfig(), p); }},
        {[](T t) { return t.app->saveQueryPrompt(); }, [](T t) { t.app->setSaveQueryPrompt(false); },
         [](T t, QWidget *p) { return Slots::saveQuerySheet(*t.app, p); }},
        {[](T t) { return t.app->designRequest().has_value(); },
         [](T t) { t.app->setDesignRequest(std::nullopt); },
         [](T t, QWidget *p) -> QDialog * {
             const DesignRequest request = *t.app->designRequest();
             Session *session = requestSession(*t.app, request.sessionID);
             // The null answer makes update() clear the request and go on to the next entry.
             return session ? Slots::tableDesignerSheet(*session, request.table, p) : nullptr;
         }},
        {[](T t) { return t.app->transferRequest().has_value(); },
         [](T t) { t.app->setTransferRequest(std::nullopt); },
         [](T t, QWidget *p) -> QDialog * {
             const TransferRequest request = *t.app->transferRequest();
             Session *session = requestSession(*t.app, request.sessionID);
             return session ? Slots::transferSheet(*session, request.table, p) : nullptr;
         }},
        {[](T t) { return t.app->backupRequest().has_value(); },
         [](T t) { t.app->setBackupRequest(std::nullopt); },
         [](T t, QWidget *p) -> QDialog * {
             const BackupRequest request = *t.app->backupRequest();
             Session *session = requestSession(*t.app, request.sessionID);
             return session ? Slots::backupSheet(*session, request.restore, p) : nullptr;
         }},
        {[](T t) { return t.app->showOpenConnection(); }, [](T t) { t.app->setShowOpenConnection(false); },
         [](T t, QWidget *p) { return Slots::openConnectionSheet(*t.app, p); }},
        {[](T t) { return t.app->showTablePlusImport(); }, [](T t) { t.app->setShowTablePlusImport(false); },
         [](T t, QWidget *p) { return Slots::tablePlusImportSheet(*t.app, p); }},
        {[](T t) { return t.app->showERDiagram(); }, [](T t) { t.app->setShowERDiagram(false); },
         [](T t, QWidget *p) -> QDialog * {
             // This request names no session, so the diagram is for the session selected when the
             // sheet opens.
             return t.session ? Slots::erDiagramSheet(*t.session, p) : nullptr;
         }},
        {[](T t) { return t.app->importRequest().has_value(); },
         [](T t) { t.app->setImportRequest(std::nullopt); },
         [](T t, QWidget *p) -> QDialog * {
             const ImportRequest request = *t.app->importRequest();
             Session *session = requestSession(*t.app, request.sessionID);
             return session ? Slots::importSheet(*session, request.fileURL, request.table, p) : nullptr;
         }},
        // The table tab's apply and undo confirmations.
        {[](T t) { return t.tab && t.tab->showApply(); },
         [](T t) {
             // The tab may have been destroyed while its sheet was open; the QPointer in the
             // target is then null and there is no flag left to clear.
             if (t.tab)
                 t.tab->setShowApply(false);
         },
         [](T t, QWidget *p) { return Slots::applySheet(*t.tab, p); }},
        {[](T t) { return t.tab && t.tab->showUndo(); },
         [](T t) {
             if (t.tab)
                 t.tab->setShowUndo(false);
         },
         [](T t, QWidget *p) { return Slots::undoSheet(*t.tab, p); }},
    };
}

SheetHost::SheetHost(ActiveSelection &selection, QWidget *window)
    : QObject(window), m_selection(selection), m_window(window), m_entries(entries())
{
    AppModel *app = &selection.app();
    // Inside this lambda the plain name would mean the local variable, hence the explicit this.
    const auto update = [this] { this->update(); };
    connect(app, &AppModel::editingConfigChanged, this, update);
    connect(app, &AppModel::saveQueryPromptChanged, this, update);
    connect(app, &AppModel::designRequestChanged, this, update);
    connect(app, &AppModel::transferRequestChanged, this, update);
    connect(app, &AppModel::backupRequestChanged, this, update);
    connect(app, &AppModel::showOpenConnectionChanged, this, update);
    connect(app, &AppModel::showTablePlusImportChanged, this, update);
    connect(app, &AppModel::showERDiagramChanged, this, update);
    connect(app, &AppModel::importRequestChanged, this, update);
    // Also covers the apply and undo flags of the tab, which have no connection of their own here.
    connect(&selection, &ActiveSelection::changed, this, update);
    // Requests made before the window exists show once it is up.
    QMetaObject::invokeMethod(this, update, Qt::QueuedConnection);
}

SheetHost::Target SheetHost::currentTarget() const
{
    return Target{&m_selection.app(), m_selection.session(), m_selection.activeTab()};
}

void SheetHost::update()
{
    // Closing a sheet or clearing a request below can call back into this function. The inner call
    // returns at once and the outer pass carries on with the new state.
    if (m_updating)
        return;
    m_updating = true;
    // Asks about the target the sheet was opened for, not the current one, so selecting another
    // tab leaves the sheet open. reject() runs finished() before it returns, which empties
    // m_sheet, and the next request can open in this same pass.
    if (m_sheet) {
        // A request cleared from the model's side closes its sheet.
        if (!m_entries[m_open].requested(m_openTarget))
            m_sheet->reject();
    }
    if (!m_sheet) {
        const Target target = currentTarget();
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const Entry &entry = m_entries[i];
            if (!entry.requested(target))
                continue;
            QDialog *sheet = entry.create(target, m_window);
            if (!sheet) {
                entry.clear(target);
                continue;
            }
            // Recorded before the sheet opens, so that finished() knows which request to clear.
            m_open = i;
            m_openTarget = target;
            m_sheet = sheet;
            sheet->setWindowModality(Qt::WindowModal);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            connect(sheet, &QDialog::finished, this, &SheetHost::finished);
            keepOverWindow(*sheet, *m_window->window());
            sheet->open();
            // Other requests stay set and get their turn when this sheet finishes.
            break;
        }
    }
    m_updating = false;
}

void SheetHost::finished()
{
    if (m_open >= 0) {
        // Clearing can signal a change that makes update() open the next sheet and overwrite these
        // members. They are therefore copied and reset first; resetting them afterwards would
        // forget the new sheet.
        const Target target = m_openTarget;
        const qsizetype open = m_open;
        m_open = -1;
        // The finished dialog still exists at this point, so the QPointer has not emptied itself.
        m_sheet = nullptr;
        m_entries[open].clear(target);
    }
    // Needed for a clear that sends no signal to this object; if a next sheet is already open, it
    // stays.
    update();
}

} // namespace marlox
