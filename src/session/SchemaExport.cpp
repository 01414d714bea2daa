/*
 * Exports a session's schema as an SQL file and reports the outcome through the session's log.
 * exportSchemaDDL() waits for the script, makes sure the session still exists, and only then
 * touches the disk.
 */
#include "session/SchemaExport.h"

#include "session/Session.h"

#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

namespace marlox {

QString proposedSchemaFileName(const Session &session)
{
    // A slash in the display name would otherwise be read as a directory separator.
    return session.config().displayName().replace(u'/', u'-') + QStringLiteral("-schema.sql");
}

QCoro::Task<void> exportSchemaDDL(Session *session, QString path)
{
    // Detects a session destroyed during the wait; the raw pointer must not be used again before
    // that check.
    const QPointer<Session> self(session);
    const bool connected = session->state().is(SessionState::connected) && session->connection();
    if (!connected) {
        session->log(QStringLiteral("Export failed: Not connected"), true);
        co_return;
    }
    const SchemaScript script = co_await session->schemaDDL();
    if (!self)
        co_return;
    if (script.text.isEmpty()) {
        // The connection went away while the script was being built.
        session->log(QStringLiteral("Export failed: Not connected"), true);
        co_return;
    }

    QSaveFile file(path);
    const QByteArray bytes = script.text.toUtf8();
    // The tests run in this order and stop at the first failure. Until commit() succeeds the data
    // is in a temporary file, so a short write leaves an existing file at the path untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        session->log(QStringLiteral("Export failed: ") + file.errorString(), true);
        co_return;
    }
    const QString name = QFileInfo(path).fileName();
    if (script.omitted > 0) {
        session->log(QStringLiteral("Exported schema DDL to ") + name + QStringLiteral(" without ")
                         + QString::number(script.omitted)
                         + (script.omitted == 1 ? QStringLiteral(" definition that could not be read")
                                                : QStringLiteral(" definitions that could not be read")),
                     true);
        co_return;
    }
    session->log(QStringLiteral("Exported schema DDL to ") + name);
}

} // namespace marlox
