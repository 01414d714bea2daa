/*
 * Carries out a backup or restore as a chain of coroutines on the model. run() checks the
 * preconditions and picks the way: runSQLiteBackup sends a statement through the session, runTool
 * prepares files and password, checks a restore or asks about events, then starts the tool. The
 * steps share the running flag, the log and the stop flag of the current run. The model or its
 * session may vanish during a wait, so a QPointer to the model is tested before members are used
 * again. Cleanup of a backup's partial file works from locals and comes before that test.
 */
#include "backup/BackupModel.h"

#include "backup/MySQLRestoreScope.h"
#include "backup/PostgresRestoreScope.h"
#include "backup/PrivateCopy.h"
#include "backup/RestoreClient.h"
#include "backup/ToolInvocation.h"
#include "backup/ToolProcess.h"
#include "concurrency/OnQueue.h"
#include "model/DatabaseError.h"
#include "model/SQLDialect.h"
#include "platform/Keychain.h"
#include "platform/SSHTunnel.h"
#include "session/ConnectFailureText.h"
#include "session/Session.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace marlox {

namespace {

// One queue for the restores of all models, created on first use; file checks therefore run one
// after another.
SerialQueue &restoreFileQueue()
{
    static SerialQueue queue(QStringLiteral("marlox.restore"));
    return queue;
}

QString defaultExtension(DatabaseKind kind)
{
    switch (kind) {
    case DatabaseKind::postgres: return QStringLiteral("dump");
    case DatabaseKind::mysql: return QStringLiteral("sql");
    case DatabaseKind::sqlite: return QStringLiteral("sqlite");
    case DatabaseKind::mongo: return QStringLiteral("archive");
    }
    return QString();
}

} // namespace

// The file lies in the folder of `path`, so that the later rename stays within one file system.
// For /b/shop.dump it is /b/.shop.dump.partial- followed by a random number in base 36, drawn
// again while a file of that name exists.
QString partialFilePath(const QString &path)
{
    const QFileInfo info(path);
    QString candidate;
    do {
        candidate = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".partial-")
            + QString::number(QRandomGenerator::system()->generate(), 36);
    } while (QFileInfo::exists(candidate));
    return candidate;
}

// POSIX rename replaces an existing target in one step, so a reader sees the old file or the new
// one, never a half. It fails across file systems, which is why the partial file is made beside
// its target.
std::optional<QString> replaceFile(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return std::nullopt;
    return QString::fromLocal8Bit(std::strerror(errno));
}

BackupModel::BackupModel(Session &session, bool restore, QStringList toolFolders, QObject *parent)
    : QObject(parent), m_running(false), m_finished(false), m_confirmed(false), m_session(&session),
      m_restore(restore), m_toolFolders(std::move(toolFolders)), m_process(new ToolProcess(this)),
      m_question(new ToolProcess(this))
{
    // Only the tool's output goes straight to the log; that of m_question is collected by ask().
    connect(m_process, &ToolProcess::output, this, &BackupModel::append);
}

BackupModel::~BackupModel() = default;

DatabaseKind BackupModel::kind() const
{
    // The session is held weakly. Once it has gone this falls back to sqlite, so callers that act
    // on the kind test m_session first.
    return m_session ? m_session->config().kind : DatabaseKind::sqlite;
}

std::optional<QString> BackupModel::tool() const
{
    return BackupTools::tool(kind(), m_restore, m_toolFolders);
}

std::optional<QString> BackupModel::program() const
{
    // The chosen file takes part in the choice, so the answer can change with filePath.
    return programFor(ToolInvocations::runsPsql(kind(), m_restore, filePath()));
}

std::optional<QString> BackupModel::programFor(bool plainSQL) const
{
    if (plainSQL)
        return BackupTools::find(QStringLiteral("psql"), m_toolFolders);
    return tool();
}

std::optional<QString> BackupModel::restoreRefusal() const
{
    if (!m_restore || !m_session)
        return std::nullopt;
    if (kind() == DatabaseKind::sqlite)
        return QStringLiteral("To restore a SQLite backup, add it as a new connection or replace the database "
                              "file in your file manager.");
    if (m_session->config().readOnly)
        return QStringLiteral("This connection is read-only, so restoring into it is turned off. Clear "
                              "\u201cRead-only\u201d in Edit Connection to restore.");
    return std::nullopt;
}

bool BackupModel::canRun() const
{
    if (running() || filePath().isEmpty() || !m_session)
        return false;
    if (m_restore && (!confirmed() || restoreRefusal()))
        return false;
    // A psql missing for a plain SQL restore does not disable the action; run() finds that out and
    // writes it to the log.
    return kind() == DatabaseKind::sqlite || tool().has_value();
}

QString BackupModel::proposedFileName(QDate utcToday) const
{
    if (!m_session)
        return QString();
    const ConnectionConfig &config = m_session->config();
    const QString base = !config.database.isEmpty() ? config.database : QFileInfo(config.filePath).fileName();
    return base + QLatin1Char('-') + utcToday.toString(Qt::ISODate) + QLatin1Char('.') + defaultExtension(config.kind);
}

void BackupModel::append(const QString &text)
{
    setLog(log() + text);
}

// Repeats most of canRun()'s tests, because it can be called without them; `confirmed` is the
// caller's to check. The path is copied first, so a change of filePath during a wait does not
// reach this run. Once running is set, each way out with a live model must clear it: a second run
// and release() both depend on that.
QCoro::Task<void> BackupModel::run()
{
    const QString path = filePath();
    if (path.isEmpty() || !m_session || running() || (m_restore && restoreRefusal()))
        co_return;
    setRunning(true);
    setLog(QString());
    setFinished(false);
    setDoneNote(QString());
    // A fresh flag for each run, so an earlier stop() does not end this one. It is shared, because
    // a file check on the queue may still read it after the model has gone.
    m_stopped = std::make_shared<std::atomic<bool>>(false);

    if (kind() == DatabaseKind::sqlite) {
        co_await runSQLiteBackup(path);
        co_return;
    }
    // A plain SQL restore runs psql, and still needs pg_restore as the sheet's own tool.
    if (!tool()) {
        setRunning(false);
        co_return;
    }
    // Read once: the file decides the program, the check of its client and its command.
    const bool plainSQL = ToolInvocations::runsPsql(kind(), m_restore, path);
    const std::optional<QString> program = programFor(plainSQL);
    if (!program) {
        setLog(QStringLiteral("psql not found"));
        setRunning(false);
        co_return;
    }
    if (m_restore) {
        QPointer<BackupModel> self(this);
        const std::optional<QString> refusal = co_await RestoreClient::check(kind(), plainSQL, *program);
        if (!self)
            co_return;
        if (refusal)
            setLog(*refusal);
        // The session may have closed while the client was being checked; runTool uses it without
        // a test of its own.
        if (refusal || !m_session) {
            setRunning(false);
            co_return;
        }
    }
    co_await runTool(*program, path, plainSQL);
}

QCoro::Task<void> BackupModel::runSQLiteBackup(QString path)
{
    QPointer<BackupModel> self(this);
    // VACUUM INTO refuses an existing file, so the copy goes to a fresh name first. It
    // also fails inside a transaction, so it is sent as the program's own statement,
    // which opens none even when auto-commit is off.
    const QString partial = partialFilePath(path);
    // Quoted as an SQL literal, since a path may contain a quote character.
    const QString sql = QStringLiteral("VACUUM INTO ") + SQLDialect(SQLDialect::sqlite).quoteLiteral(partial);
    std::optional<QString> failure;
    try {
        const QList<QueryResult> results = co_await m_session->run(sql, std::nullopt, nullptr, true);
        // A failing statement may come back as an error within a result instead of an exception;
        // both ways end in `failure`.
        for (const QueryResult &result : results) {
            if (result.error) {
                failure = result.error->message;
                break;
            }
        }
    } catch (const DatabaseError &error) {
        failure = error.message;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // From here to the test of `self` only locals are used, so the copy is put in place or removed
    // even when the model has gone.
    if (!failure)
        failure = replaceFile(partial, path);
    if (failure)
        QFile::remove(partial);
    if (!self)
        co_return;
    if (failure) {
        setLog(QStringLiteral("Failed: ") + *failure);
    } else {
        setLog(QStringLiteral("Backup written to ") + path);
        setFinished(true);
    }
    setRunning(false);
}

// Fills one ToolRunRequest step by step, lets the checks read copies of it and builds the command
// from it last. Strings are taken by value, as a reference could dangle once the coroutine is
// suspended.
QCoro::Task<void> BackupModel::runTool(QString program, QString path, bool plainSQL)
{
    QPointer<BackupModel> self(this);
    // This plain pointer is used only before the first wait; later code goes through m_session,
    // which turns null when the session is deleted.
    Session *session = m_session;
    // Read before the waits: the partial file of a backup is cleaned up also when the
    // model has gone by the time the tool ends.
    const bool restore = m_restore;
    ToolRunRequest request;
    request.config = session->config();
    request.restore = restore;
    request.plainSQL = plainSQL;
    if (session->tunnel())
        request.tunnelPort = session->tunnel()->localPort();

    // The keyring answers over D-Bus and may wait for an unlock prompt: off the GUI thread.
    auto readPassword = [id = request.config.id] {
        return Keychain::read(keychainAccount(id, ConnectionSecret::dbPassword));
    };
    // The id is captured by value, so the read needs neither the model nor the session.
    const KeychainRead password = co_await onQueue(Keychain::queue(), {}, {}, readPassword);
    if (!self)
        co_return;
    request.password = password.secret.value_or(QString());

    // Lives in the coroutine's frame, so the option file's folder and the checked copy last until
    // the tool has ended, and go on every return.
    QTemporaryDir privateFolder; // mode 0700, removed with everything in it
    ToolFiles &files = request.files;
    files.program = program;
    files.chosenFile = path;
    // A restore writes no file and leaves this empty; the rename and removal after the run are
    // skipped for it.
    files.writtenFile = restore ? QString() : partialFilePath(path);
    files.optionFile = privateFolder.filePath(request.config.kind == DatabaseKind::mongo ? QStringLiteral("config.yaml")
                                                                                          : QStringLiteral("options.cnf"));
    // Without the saved password the tool may fail for want of it: the user hears why.
    const QString keyringNote = password.failure
        ? keyringUnreadableText(*password.failure) + QStringLiteral(", so the tool runs without the saved password.\n")
        : QString();
    const DatabaseKind kind = request.config.kind;
    // A MongoDB restore skips this check, and its checkedCopy stays empty.
    if (restore && (kind == DatabaseKind::mysql || kind == DatabaseKind::postgres)) {
        files.checkedCopy =
            privateFolder.filePath(plainSQL || kind == DatabaseKind::mysql ? QStringLiteral("restore.sql")
                                                                           : QStringLiteral("restore.dump"));
        setLog(keyringNote + QStringLiteral("Checking which databases the file changes\u2026\n"));
        // Each wait in a statement of its own: GCC 12 frees the result of a co_await in a
        // conditional expression too early.
        std::optional<QString> refusal;
        if (kind == DatabaseKind::mysql)
            refusal = co_await checkMySQLRestore(request, privateFolder.filePath(QStringLiteral("session.txt")));
        else
            refusal = co_await checkPostgresRestore(request);
        if (!self)
            co_return;
        if (refusal) {
            setLog(keyringNote + *refusal);
            setRunning(false);
            co_return;
        }
    }
    QString eventsNote;
    if (!restore && kind == DatabaseKind::mysql) {
        const std::optional<QString> refusal = co_await eventsRefusal(request);
        if (!self)
            co_return;
        // stop() also ends the question, which then looks like one that could not be answered.
        // Without this test the dump would start after the user had stopped the run.
        if (m_stopped->load()) {
            setLog(keyringNote + QStringLiteral("Not backed up: stopped before the backup began."));
            setRunning(false);
            co_return;
        }
        if (refusal) {
            // Must be set before the invocation is built below, which takes its options from the
            // request.
            request.withoutEvents = true;
            const QString database = QStringLiteral("\u201c") + request.config.database + QStringLiteral("\u201d");
            eventsNote = QStringLiteral("The events of ") + database
                + QStringLiteral(" are left out of this backup: this account may not read them.\nThe server said: ")
                + *refusal + QStringLiteral("\nAsk for the EVENT privilege on ") + database
                + QStringLiteral(" to back them up too.\n");
        }
    }
    const ToolInvocation invocation = ToolInvocations::invocation(request);
    setLog(keyringNote + eventsNote + invocation.shownLine);
    const ToolOutcome outcome = co_await m_process->run(invocation.command, files.optionFile);
    // Success needs all three: the tool started, it ended by itself, and its status is 0. A tool
    // that was killed fails the second.
    bool succeeded = outcome.started && outcome.exited && outcome.status == 0;
    std::optional<QString> replaceFailure;
    // A good dump is renamed over the chosen file; otherwise, or when the rename fails, the
    // partial file is removed and the old backup stays. This precedes the test of `self`, so it
    // also happens without the model.
    if (!restore) {
        if (succeeded)
            replaceFailure = replaceFile(files.writtenFile, path);
        if (!succeeded || replaceFailure)
            QFile::remove(files.writtenFile);
    }
    if (!self)
        co_return;
    if (!outcome.started) {
        append(QStringLiteral("Could not start: ") + outcome.startError);
    } else {
        append(QStringLiteral("\n[exit ") + QString::number(outcome.status) + QLatin1Char(']'));
        if (replaceFailure) {
            append(QStringLiteral("\nThe backup could not replace ") + path + QStringLiteral(": ") + *replaceFailure);
            // The tool reported success, but the chosen file still holds its old content, so the
            // run counts as failed.
            succeeded = false;
        }
    }
    if (succeeded && request.withoutEvents)
        setDoneNote(QStringLiteral("Events left out: this account may not read them."));
    // Set before running is cleared, so that whoever reacts to the end of the run finds the
    // outcome in place.
    setFinished(succeeded);
    // This may trigger the deletion prepared by release(). That waits for the event loop, so the
    // model can still be used below until the next wait.
    setRunning(false);
    if (succeeded && m_session)
        m_session->log((restore ? QStringLiteral("Restored from ") : QStringLiteral("Backed up to "))
                       + QFileInfo(path).fileName());
    // A restore that ran, even one that failed part way, may have made or replaced tables.
    if (m_restore && outcome.started && m_session)
        co_await m_session->refreshAfterOutsideChange();
}

// Runs the client once on m_question and returns when it has ended. The request is a copy, and
// only `program` is changed in its files, so the caller's own tool stays as it was.
QCoro::Task<BackupModel::Answer> BackupModel::ask(ToolRunRequest request, QString client, QByteArray sql,
                                                   QString answerFile)
{
    QPointer<BackupModel> self(this);
    ToolFiles files = request.files;
    files.program = client;
    const ToolCommand question = ToolCommands::mysqlQuestion(
        ToolInvocations::endpoint(request.config, request.tunnelPort), request.password, files, sql, answerFile);
    Answer answer;
    // The lambda writes into `answer` in this coroutine's frame. It is disconnected after the run,
    // or a later question would write into a frame that no longer exists. If the model is deleted
    // first, the connection goes with it.
    const QMetaObject::Connection collecting =
        connect(m_question, &ToolProcess::output, this, [&answer](const QString &text) { answer.errors += text; });
    answer.outcome = co_await m_question->run(question, files.optionFile);
    if (!self)
        co_return answer;
    disconnect(collecting);
    QFile answered(answerFile);
    // A file that cannot be opened leaves the answer empty; the caller judges by the outcome and
    // the content.
    if (answered.open(QIODevice::ReadOnly))
        answer.answer = answered.readAll();
    co_return answer;
}

// Goes from the server to the file: ask, test the client's exit, parse the answer, then copy and
// check. Each step that fails returns a reason, so doubt about the server refuses the restore
// before the file is read.
QCoro::Task<std::optional<QString>> BackupModel::checkMySQLRestore(ToolRunRequest request, QString answerFile)
{
    // How the restore's session reads text depends on the server: its version (for the
    // comments it runs), its sql_mode and character set, and which tables have triggers.
    // It is asked over the very connection the restore makes.
    QPointer<BackupModel> self(this);
    // The model is gone only when `self` is null; the nothing returned then is no approval, and
    // runTool makes the same test before it goes on.
    const Answer asked = co_await ask(request, request.files.program, MariaDBServer::question(), answerFile);
    if (!self)
        co_return std::nullopt;
    const ToolOutcome &outcome = asked.outcome;
    const QString asking = QStringLiteral("Not restored: the server could not be asked how this connection reads SQL");
    if (!outcome.started)
        co_return asking + QStringLiteral(" (") + outcome.startError + QStringLiteral(").");
    if (!outcome.exited || outcome.status != 0)
        co_return asking + QStringLiteral(":\n") + asked.errors + QStringLiteral("[exit ")
            + QString::number(outcome.status) + QLatin1Char(']');
    const std::optional<MariaDBServer> server = MariaDBServer::fromAnswer(asked.answer);
    if (!server)
        co_return asking + QStringLiteral("; it answered \u201c") + QString::fromUtf8(asked.answer).trimmed()
            + QStringLiteral("\u201d.");

    // The file is read once, into a private copy that the client then runs: what runs is
    // what was checked, whatever happens to the file meanwhile. Reading a dump of any
    // size stays off the GUI thread.
    auto checking = onQueue(restoreFileQueue(), {}, {},
                            [path = request.files.chosenFile, copy = request.files.checkedCopy,
                             database = request.config.database, server = *server, stop = m_stopped] {
                                return MySQLRestoreScope::copyAndCheck(path, copy, database, server, stop.get());
                            });
    // The work holds copies of all it needs and not `this`, so the model may be deleted while the
    // file is being read.
    co_return co_await std::move(checking);
}

QCoro::Task<std::optional<QString>> BackupModel::checkPostgresRestore(ToolRunRequest request)
{
    // The file is read once, into a private copy, which the client then runs; an
    // archive is read as the script pg_restore makes of that copy.
    const ToolFiles &files = request.files;
    auto checking = onQueue(restoreFileQueue(), {}, {},
                            [path = files.chosenFile, copy = files.checkedCopy, pgRestore = files.program,
                             plainSQL = request.plainSQL, database = request.config.database,
                             stop = m_stopped]() -> std::optional<QString> {
                                if (plainSQL)
                                    return PostgresRestoreScope::copyAndCheck(path, copy, database, stop.get());
                                // An archive is copied first, and a failed or stopped copy ends
                                // the check here, before pg_restore is started on it.
                                if (std::optional<QString> failure = copyPrivately(path, copy, {}, stop.get()))
                                    return failure;
                                return PostgresRestoreScope::checkArchive(pgRestore, copy, database, stop.get());
                            });
    co_return co_await std::move(checking);
}

// A refusal is returned only when the client ran, did not end with status 0, and its errors hold
// an access denial. In the other cases the dump is made with events, and its own exit decides.
QCoro::Task<std::optional<QString>> BackupModel::eventsRefusal(ToolRunRequest request)
{
    // The account may read the events when the server lists them to it; the client that
    // asks stands beside the dump tool.
    const std::optional<QString> client = BackupTools::tool(DatabaseKind::mysql, true, m_toolFolders);
    if (!client)
        co_return std::nullopt;
    const Answer asked =
        co_await ask(request, *client, QByteArray(ToolCommands::kEventsQuestion), QProcess::nullDevice());
    if (!asked.outcome.started || (asked.outcome.exited && asked.outcome.status == 0))
        co_return std::nullopt;
    co_return ToolCommands::accessDenial(asked.errors);
}

// The flag is set before the processes are ended, so the coroutine that resumes when one of them
// ends already finds it. Before the first run there is no flag yet.
void BackupModel::stop()
{
    if (m_stopped)
        m_stopped->store(true);
    m_question->stop();
    m_process->stop();
}

bool BackupModel::toolRunning() const
{
    return m_process->isRunning();
}

qint64 BackupModel::toolProcessId() const
{
    return m_process->processId();
}

// Leaving the parent first keeps the model alive when the owner is destroyed during a run. After
// this call the caller must not rely on the model, as it deletes itself.
void BackupModel::release()
{
    setParent(nullptr);
    if (!running()) {
        deleteLater();
        return;
    }
    connect(this, &BackupModel::runningChanged, this, [this] {
        // The signal is sent for any change of running, so the value is tested and only the end of
        // the run deletes the model.
        if (!running())
            deleteLater();
    });
}

} // namespace marlox
