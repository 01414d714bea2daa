#pragma once

#include "backup/BackupTools.h"
#include "backup/ToolCommand.h"
#include "backup/ToolInvocation.h"
#include "backup/ToolProcess.h"
#include "session/Observable.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <atomic>
#include <memory>
#include <optional>

namespace marlox {

class Session;

// Saves the database of one session into a file, or loads one back, for the backup
// sheet: the engine's own tool as a child process, or VACUUM INTO through the session
// for SQLite. A backup is written beside the chosen file and replaces it only when the
// tool succeeded, so a failed or stopped run keeps what was there. A run keeps going
// when the sheet closes; release() then frees the model once the run has ended.
class BackupModel : public QObject {
    Q_OBJECT

    MARLOX_OBSERVABLE(QString, filePath, setFilePath);
    // The shown command line, the tool's output and the outcome.
    MARLOX_OBSERVABLE(QString, log, setLog);
    MARLOX_OBSERVABLE(bool, running, setRunning);
    // The last run succeeded.
    MARLOX_OBSERVABLE(bool, finished, setFinished);
    // What a successful run left out, for the finished sheet; the log says why.
    MARLOX_OBSERVABLE(QString, doneNote, setDoneNote);
    // The overwrite confirmation of a restore.
    MARLOX_OBSERVABLE(bool, confirmed, setConfirmed);

public:
    BackupModel(Session &session, bool restore, QStringList toolFolders = BackupTools::defaultFolders(),
                QObject *parent = nullptr);
    ~BackupModel() override;

    Session *session() const { return m_session; }
    bool isRestore() const { return m_restore; }
    DatabaseKind kind() const;

    // The program for the direction, looked up afresh; nothing for SQLite.
    std::optional<QString> tool() const;
    // The program a run starts for the chosen file: psql for a restore into PostgreSQL of
    // a file that is no pg_dump archive (nothing when psql is missing), otherwise tool().
    std::optional<QString> program() const;
    // Why restoring is not offered on this connection (SQLite, read-only); nothing when
    // it is, and always nothing when backing up.
    std::optional<QString> restoreRefusal() const;
    // Whether the action button may start a run now.
    bool canRun() const;
    // The name the save panel proposes: the database (else the file's name), "-", the
    // day in UTC and the kind's extension.
    QString proposedFileName(QDate utcToday) const;

    // One backup or restore; the outcome stays in log, running and finished. A restore
    // first asks its client whether it can refuse the file's own commands, and stops
    // with what it needs when it cannot; a MySQL/MariaDB or PostgreSQL restore of a file
    // that reaches another database than the connection's, or cannot be read for
    // certain, stops before anything of the file runs, and otherwise runs the private
    // copy it read.
    QCoro::Task<void> run();
    // Ends the running tool (nothing for SQLite, whose statement runs to its end).
    void stop();
    bool toolRunning() const;
    qint64 toolProcessId() const;
    // Deletes the model now, or once the running tool has ended.
    void release();

Q_SIGNALS:
    void filePathChanged();
    void logChanged();
    void runningChanged();
    void finishedChanged();
    void doneNoteChanged();
    void confirmedChanged();

private:
    QCoro::Task<void> runSQLiteBackup(QString path);
    std::optional<QString> programFor(bool plainSQL) const;
    QCoro::Task<void> runTool(QString program, QString path, bool plainSQL);
    // Asks the server, through `client` and over the connection the run makes, `sql`;
    // the client's exit, its error output, and the answer written to `answerFile`.
    struct Answer {
        ToolOutcome outcome;
        QString errors;
        QByteArray answer;
    };
    QCoro::Task<Answer> ask(ToolRunRequest request, QString client, QByteArray sql, QString answerFile);
    // Asks the server how the restore's session reads SQL, copies the file to the
    // request's checked copy and reads it; why the restore is refused, or nothing.
    QCoro::Task<std::optional<QString>> checkMySQLRestore(ToolRunRequest request, QString answerFile);
    // Copies a PostgreSQL restore's file to the request's checked copy and reads it, or
    // the script of the archive it is; why the restore is refused, or nothing.
    QCoro::Task<std::optional<QString>> checkPostgresRestore(ToolRunRequest request);
    // Why the account of a MySQL/MariaDB backup may not read the database's events, in
    // the server's words; nothing when it may, or when that cannot be asked (the dump
    // then says what keeps it from them).
    QCoro::Task<std::optional<QString>> eventsRefusal(ToolRunRequest request);
    void append(const QString &text);

    QPointer<Session> m_session;
    bool m_restore;
    QStringList m_toolFolders;
    ToolProcess *m_process;
    ToolProcess *m_question; // the restore's question to the server before it runs
    // Set by stop() before the tool runs: while the server is asked or the restore file
    // is checked.
    std::shared_ptr<std::atomic<bool>> m_stopped;
};

// A name for a file written beside `path` and renamed over it on success.
QString partialFilePath(const QString &path);
// Renames `from` over `to` in one step; the reason when it fails.
std::optional<QString> replaceFile(const QString &from, const QString &to);

} // namespace marlox
