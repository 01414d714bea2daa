#pragma once

#include "model/ConnectionEnums.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace marlox {

struct ConnectionConfig;

// What the diagnostics report says about one tab of the selected connection.
struct DiagnosticsTab {
    QUuid id;
    bool selected = false;
    bool table = false;
    bool pinned = false;
    bool loading = false;
    bool running = false;
    qint64 pendingEdits = 0; // staged updates, inserts and deletes together
    bool editingCell = false;
};

// A failed session is reported without its message, which may name hosts and users.
enum class DiagnosticsConnectionState { disconnected, connecting, connected, failed };

// The selected connection's session, reduced to facts that name nothing of the user's:
// no connection name, host, user, database, SQL or data can be carried here.
struct DiagnosticsSession {
    DiagnosticsConnectionState state = DiagnosticsConnectionState::disconnected;
    DatabaseKind kind = DatabaseKind::postgres;
    std::optional<SSHAuth> ssh; // present when the connection goes through SSH
    QList<DiagnosticsTab> tabs;

    // The engine and SSH authentication of a saved connection; nothing else is taken.
    static DiagnosticsSession of(const ConnectionConfig &config, DiagnosticsConnectionState state,
                                 QList<DiagnosticsTab> tabs);
};

// The key window's geometry. Titles are never read: they carry user, host and database.
struct DiagnosticsWindow {
    QSize frame;
    QSize content;
    bool fullScreen = false;
    double scaleFactor = 0;
};

// Everything a report holds, gathered at the moment of the request.
struct DiagnosticsFacts {
    QDateTime createdAt;
    QString appVersion;
    QString build;
    QString osVersion;
    qint64 memoryGB = 0;
    std::optional<DiagnosticsWindow> window;
    QString scrollBars;
    std::optional<DiagnosticsSession> session; // none without a selected connection
    QStringList events;
};

// The report as pretty-printed JSON with the keys of every object in ascending order.
QByteArray diagnosticsReport(const DiagnosticsFacts &facts);

// A moment as event lines and reports write it: ISO 8601 in UTC, whole seconds.
QString diagnosticsTime(const QDateTime &moment);

} // namespace marlox
