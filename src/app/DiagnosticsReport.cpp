/*
 * Turns a set of already gathered facts into an indented JSON report. The session part is prepared
 * by DiagnosticsSession::of, which takes just the engine kind and the SSH method from a
 * connection's settings, so the other settings do not enter the report through it. Every top-level
 * key is written even when there is no session or window, with a neutral value in its place.
 */
#include "app/DiagnosticsReport.h"

#include "model/ConnectionConfig.h"
#include "model/UuidText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace marlox {

namespace {

constexpr int kReportFormat = 2;

// These words are part of the report, so they are spelled out here and stay the same if an
// enumerator is renamed. The empty string is reached only by a value outside the listed cases.
QString toString(DiagnosticsConnectionState state)
{
    switch (state) {
    case DiagnosticsConnectionState::disconnected: return QStringLiteral("disconnected");
    case DiagnosticsConnectionState::connecting: return QStringLiteral("connecting");
    case DiagnosticsConnectionState::connected: return QStringLiteral("connected");
    case DiagnosticsConnectionState::failed: return QStringLiteral("failed");
    }
    return {};
}

// A size of 1280 by 800 becomes [1280, 800], and an absent one becomes [], so the value is an
// array either way.
QJsonArray sizeArray(const std::optional<QSize> &size)
{
    return size ? QJsonArray{size->width(), size->height()} : QJsonArray();
}

QJsonObject tabObject(const DiagnosticsTab &tab)
{
    // The order written here has no effect on the output: "editingCell" comes out first and
    // "table" last.
    return QJsonObject{
        {QStringLiteral("id"), uuidText(tab.id)},
        {QStringLiteral("selected"), tab.selected},
        {QStringLiteral("table"), tab.table},
        {QStringLiteral("pinned"), tab.pinned},
        {QStringLiteral("loading"), tab.loading},
        {QStringLiteral("running"), tab.running},
        {QStringLiteral("pendingEdits"), tab.pendingEdits},
        {QStringLiteral("editingCell"), tab.editingCell},
    };
}

} // namespace

DiagnosticsSession DiagnosticsSession::of(const ConnectionConfig &config, DiagnosticsConnectionState state,
                                          QList<DiagnosticsTab> tabs)
{
    DiagnosticsSession session;
    session.state = state;
    session.kind = config.kind;
    // Without SSH settings the field stays unset, which the report shows as "sshEnabled" false and
    // "sshAuthentication" "none".
    if (config.ssh)
        session.ssh = config.ssh->auth;
    session.tabs = std::move(tabs);
    return session;
}

QString diagnosticsTime(const QDateTime &moment)
{
    // Converting to UTC first makes the text end in Z and keeps the local offset out: 14:30 at two
    // hours ahead of UTC ends in T12:30:00Z. This format drops milliseconds.
    return moment.toUTC().toString(Qt::ISODate);
}

QByteArray diagnosticsReport(const DiagnosticsFacts &facts)
{
    const auto &session = facts.session;
    const auto &window = facts.window;

    // Stays an empty array when there is no session. The other session keys then read
    // "disconnected", "none" and false, while a missing window gives empty sizes, false and a
    // scale factor of 0.0.
    QJsonArray tabs;
    if (session) {
        for (const DiagnosticsTab &tab : session->tabs)
            tabs.append(tabObject(tab));
    }

    // QJsonObject keeps its keys sorted, which is the order the report promises.
    const QJsonObject report{
        {QStringLiteral("format"), kReportFormat},
        {QStringLiteral("createdAt"), diagnosticsTime(facts.createdAt)},
        {QStringLiteral("appVersion"), facts.appVersion},
        {QStringLiteral("build"), facts.build},
        // A fixed key of the report format that readers look up by name; it holds this system's version.
        {QStringLiteral("macOS"), facts.osVersion},
        {QStringLiteral("memoryGB"), facts.memoryGB},
        {QStringLiteral("windowSize"), sizeArray(window ? std::optional(window->frame) : std::nullopt)},
        {QStringLiteral("contentSize"), sizeArray(window ? std::optional(window->content) : std::nullopt)},
        {QStringLiteral("fullScreen"), window && window->fullScreen},
        {QStringLiteral("scaleFactor"), window ? window->scaleFactor : 0.0},
        {QStringLiteral("scrollBars"), facts.scrollBars},
        {QStringLiteral("connectionState"),
         toString(session ? session->state : DiagnosticsConnectionState::disconnected)},
        {QStringLiteral("databaseKind"), session ? toString(session->kind) : QStringLiteral("none")},
        {QStringLiteral("sshEnabled"), session && session->ssh.has_value()},
        {QStringLiteral("sshAuthentication"),
         session && session->ssh ? toString(*session->ssh) : QStringLiteral("none")},
        {QStringLiteral("tabs"), tabs},
        {QStringLiteral("events"), QJsonArray::fromStringList(facts.events)},
    };
    // toJson gives UTF-8 bytes, so the result can be written out without another conversion.
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

} // namespace marlox
