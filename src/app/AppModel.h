#pragma once

#include "app/AppDiagnostics.h"
#include "app/PanelModes.h"
#include "app/SheetRequests.h"
#include "model/AppSettings.h"
#include "model/ConnectionConfig.h"
#include "model/DatabaseError.h"
#include "model/TablePlusImport.h"
#include "platform/Keychain.h"
#include "session/Observable.h"
#include "session/SessionHost.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <optional>

namespace marlox {

class LocalStore;
class Session;

// What an import of connections did: how many were saved, and how many were left out
// because the keyring refused one of their secrets.
struct ConnectionImportCount {
    int imported = 0;
    int failed = 0;
    friend bool operator==(const ConnectionImportCount &, const ConnectionImportCount &) = default;
};

// The one application model: the saved connections and their sessions, the selected
// connection, the panel flags of the main window, the requests that open sheets, the
// user settings and the counters that make history and saved-query lists reload. It
// keeps the connection list and the keyring secrets in step with the local store.
// Created once at start-up and kept for the life of the process; lives on the GUI thread.
class AppModel : public SessionHost {
    Q_OBJECT

public:
    explicit AppModel(LocalStore &store, QObject *parent = nullptr);
    ~AppModel() override;

    AppDiagnostics &diagnostics() { return m_diagnostics; }
    LocalStore &store() const { return m_store; }
    const QList<ConnectionConfig> &configs() const { return m_configs; }

    // The connection's session, created on first use; nothing for an unknown id.
    Session *session(const QUuid &connectionID);
    // The sessions created so far, in no particular order.
    QList<Session *> sessions() const override { return m_sessions.values(); }

    // Stores the record and updates the list before it first suspends, then writes or
    // removes its secrets off the GUI thread: an absent secret leaves the keyring alone,
    // an empty one removes what is stored. A session that was connecting or failed
    // starts over from disconnected. Answers the keyring's first refusal (the record
    // stays saved), so that a password the keyring did not take is never lost unseen.
    QCoro::Task<std::optional<KeychainError>> save(ConnectionConfig config, std::optional<QString> dbPassword,
                                                   std::optional<QString> sshSecret);
    // Saves the ticked candidates in order. One that matches a saved connection replaces
    // it under its id, and stays read-only when either side is. A candidate's secrets
    // reach the keyring all or none before its record is saved: when the keyring refuses
    // one, the candidate is left out and its items keep what they held.
    QCoro::Task<ConnectionImportCount> importConnections(QList<TablePlusImport::Candidate> candidates);
    // Disconnects and drops the session, removes the record, its workspace and its
    // secrets. Refused (false, and the session logs why) while the session changes rows:
    // the session could not let go of its connection.
    bool deleteConnection(const QUuid &connectionID);
    // A copy under a new id, named "<name> copy", with the same secrets, placed last.
    // Answers why the copy has no secrets when the keyring could not be read.
    QCoro::Task<std::optional<QString>> duplicate(QUuid connectionID);
    // The saved database password, read on the keyring's queue behind earlier saves.
    QCoro::Task<std::optional<QString>> savedPassword(QUuid connectionID) const;
    void toggleFavorite(const QUuid &connectionID);
    // Opens the connection editor on a pasted connection text; false when the text is no
    // connection string.
    bool newConnection(const QString &text);

    // Saves every session's workspace, the settings and the panel flags.
    void persistAll();
    // Runs when the application is about to quit: saves everything and disconnects.
    void shutdown();
    // Why quitting must wait, or nothing when it need not.
    std::optional<QString> restartBlocker() const;

    // Whether the user sees the pane: open, and not set aside for want of room. The menus'
    // titles and the toolbar's check marks follow this.
    bool sidePaneVisible(SidePaneKind pane) const;
    // Shows the pane and puts it in front, so that one open but set aside comes back.
    void showSidePane(SidePaneKind pane);
    // Every door's command: hides the pane the user sees, shows one they do not.
    void toggleSidePane(SidePaneKind pane);

    // ---- observable properties
    std::optional<QUuid> selectedConnectionID() const override { return m_selectedConnectionID; }
    // Stored under "selectedConnection" on every assignment.
    void setSelectedConnectionID(const std::optional<QUuid> &id);
    // Stored under "showRowNumbers" on every assignment.
    bool showRowNumbers() const { return m_showRowNumbers; }
    void setShowRowNumbers(bool show);
    // Stored under "settings" on every assignment.
    const AppSettings &settings() const { return m_settings; }
    void setSettings(const AppSettings &settings);
    qint64 historyVersion() const override { return m_historyVersion; }
    void setHistoryVersion(qint64 version) override;
    qint64 tablePageSize() const override { return m_settings.pageSize; }
    bool warnDestructive() const override { return m_settings.warnDestructive; }
    void appendDiagnostic(const QString &line) override { m_diagnostics.append(line); }

    MARLOX_OBSERVABLE(bool, showConnections, setShowConnections);
    MARLOX_OBSERVABLE(bool, showTables, setShowTables);
    MARLOX_OBSERVABLE(bool, showInspector, setShowInspector);
    // The side pane the user showed last: short of room it keeps its place and the other
    // steps aside. Every show of a pane sets it.
    MARLOX_OBSERVABLE(SidePaneKind, frontPane, setFrontPane);
    // What the window has set aside for want of room, as the window reports it.
    MARLOX_OBSERVABLE(bool, tablesAside, setTablesAside);
    MARLOX_OBSERVABLE(bool, inspectorAside, setInspectorAside);
    MARLOX_OBSERVABLE(InspectorMode, inspectorMode, setInspectorMode);
    MARLOX_OBSERVABLE(bool, showBottom, setShowBottom);
    MARLOX_OBSERVABLE(BottomMode, bottomMode, setBottomMode);
    // A record set here opens the connection editor on it.
    MARLOX_OBSERVABLE(std::optional<ConnectionConfig>, editingConfig, setEditingConfig);
    // A password handed to the connection editor, which takes it and clears it.
    MARLOX_OBSERVABLE(std::optional<QString>, draftPassword, setDraftPassword);
    // The port text of that string when it was no number, for the editor to tell.
    MARLOX_OBSERVABLE(std::optional<QString>, draftUnreadPort, setDraftUnreadPort);
    MARLOX_OBSERVABLE(std::optional<ImportRequest>, importRequest, setImportRequest);
    MARLOX_OBSERVABLE(std::optional<DesignRequest>, designRequest, setDesignRequest);
    MARLOX_OBSERVABLE(std::optional<TransferRequest>, transferRequest, setTransferRequest);
    MARLOX_OBSERVABLE(std::optional<BackupRequest>, backupRequest, setBackupRequest);
    MARLOX_OBSERVABLE(bool, showERDiagram, setShowERDiagram);
    MARLOX_OBSERVABLE(bool, showTablePlusImport, setShowTablePlusImport);
    MARLOX_OBSERVABLE(bool, showOpenConnection, setShowOpenConnection);
    MARLOX_OBSERVABLE(bool, saveQueryPrompt, setSaveQueryPrompt);
    MARLOX_OBSERVABLE(qint64, savedQueriesVersion, setSavedQueriesVersion);

Q_SIGNALS:
    void configsChanged();
    void sessionsChanged();
    void selectedConnectionIDChanged();
    void showConnectionsChanged();
    void showTablesChanged();
    void showInspectorChanged();
    void frontPaneChanged();
    void tablesAsideChanged();
    void inspectorAsideChanged();
    void inspectorModeChanged();
    void showBottomChanged();
    void bottomModeChanged();
    void editingConfigChanged();
    void draftPasswordChanged();
    void draftUnreadPortChanged();
    void importRequestChanged();
    void designRequestChanged();
    void transferRequestChanged();
    void backupRequestChanged();
    void showERDiagramChanged();
    void showTablePlusImportChanged();
    void showOpenConnectionChanged();
    void showRowNumbersChanged();
    void saveQueryPromptChanged();
    void settingsChanged();
    void historyVersionChanged();
    void savedQueriesVersionChanged();

private:
    void persistSettings();
    void setFlagSetting(const QString &key, bool on);
    void setConfigs(const QList<ConnectionConfig> &configs);
    const ConnectionConfig *config(const QUuid &connectionID) const;

    AppDiagnostics m_diagnostics;
    LocalStore &m_store;
    QList<ConnectionConfig> m_configs;
    QHash<QUuid, Session *> m_sessions;
    std::optional<QUuid> m_selectedConnectionID;
    bool m_showRowNumbers = true;
    AppSettings m_settings;
    qint64 m_historyVersion = 0;
};

} // namespace marlox
