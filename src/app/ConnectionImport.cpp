/*
 * Reads a protected export file into candidate connections, lets rows be ticked or given a key
 * file, then hands the list to the app model to be saved. choose() and unlock() both go through
 * load(), which does the reading on a queue and ends with candidates, a request for the password
 * or an error text. The object can be destroyed or given another file while a load is suspended,
 * so a result is accepted only if the object still exists and that load is the latest.
 */
#include "app/ConnectionImport.h"

#include "app/AppModel.h"
#include "concurrency/OnQueue.h"
#include "concurrency/SerialQueue.h"
#include "model/SecretRedaction.h"
#include "platform/BoundedFileRead.h"

#include <QPointer>


namespace marlox {

namespace {

using ImportError = TablePlusImport::ImportError;

// Files are read and deciphered here, one at a time, away from the window.
SerialQueue &importQueue()
{
    static SerialQueue queue(QStringLiteral("marlox.import"));
    return queue;
}

// What one load found: the candidates, or the problem to show.
struct LoadResult {
    // At most one of error, missing and systemError is set, as a single case of the switch in
    // readExport runs. load() takes a result with none of them as a success, even when there are
    // no candidates.
    QList<TablePlusImport::Candidate> candidates;
    std::optional<ImportError> error;
    bool missing = false;
    QString systemError;
};

LoadResult readExport(const QString &path, std::optional<QString> password)
{
    LoadResult result;
    // One byte past the limit is enough to know the file is too large.
    BoundedFileRead file = BoundedFileRead::read(path, TablePlusImport::maxExportSize + 1);
    switch (file.outcome) {
    case BoundedFileRead::Outcome::missing: result.missing = true; break;
    case BoundedFileRead::Outcome::failed: result.systemError = file.error; break;
    case BoundedFileRead::Outcome::notRegular: result.error = ImportError::invalidFile; break;
    case BoundedFileRead::Outcome::read:
        if (!TablePlusImport::isProtectedExport(file.bytes)) {
            result.error = ImportError::exportRequired;
            break;
        }
        try {
            // A password that is needed but absent comes back as a Failure too, and this catch is
            // the only way passwordRequired can reach load().
            result.candidates = TablePlusImport::parse(file.bytes, {}, password);
        } catch (const TablePlusImport::Failure &failure) {
            result.error = failure.error;
        }
        break;
    }
    if (password)
        wipe(*password);
    return result;
}

void wipeCandidates(QList<TablePlusImport::Candidate> &candidates)
{
    for (TablePlusImport::Candidate &candidate : candidates) {
        if (candidate.databasePassword)
            wipe(*candidate.databasePassword);
        if (candidate.serverPassword)
            wipe(*candidate.serverPassword);
    }
    candidates.clear();
}

} // namespace

ConnectionImport::ConnectionImport(AppModel &app, QObject *parent) : QObject(parent), m_app(app) {}

ConnectionImport::~ConnectionImport()
{
    // A load still suspended finds its QPointer null when it resumes and wipes its own result
    // without touching this object.
    clearSecrets();
}

int ConnectionImport::includedCount() const
{
    return int(std::count_if(m_candidates.cbegin(), m_candidates.cend(), [](const auto &c) { return c.include; }));
}

void ConnectionImport::setExportPassword(const QString &password)
{
    // Equal text must return before the wipe: the argument may be a reference to m_exportPassword
    // itself, which the wipe would destroy before it was copied.
    if (password == m_exportPassword)
        return;
    wipe(m_exportPassword);
    m_exportPassword = password;
    Q_EMIT changed();
}

void ConnectionImport::setInclude(qsizetype row, bool include)
{
    // The range check comes first because the later conditions index the list. A row that carries
    // a note cannot be ticked or unticked.
    if (row < 0 || row >= m_candidates.size() || m_candidates[row].note || m_candidates[row].include == include)
        return;
    m_candidates[row].include = include;
    Q_EMIT changed();
}

void ConnectionImport::setKeyPath(qsizetype row, const QString &path)
{
    if (row < 0 || row >= m_candidates.size() || !m_candidates[row].config.ssh)
        return;
    m_candidates[row].config.ssh->keyPath = path;
    m_candidates[row].config.ssh->auth = SSHAuth::keyFile;
    Q_EMIT changed();
}

QCoro::Task<void> ConnectionImport::choose(QString path)
{
    // load() leaves this path alone when it fails, so without the reset a new file that is missing
    // would leave unlock() pointing at the previous one.
    m_encryptedPath.reset();
    wipe(m_exportPassword);
    m_imported.reset();
    co_await load(std::move(path), std::nullopt);
}

QCoro::Task<void> ConnectionImport::load(QString path, std::optional<QString> password)
{
    // Each load takes the next number. If load 1 is still reading when load 2 starts, load 1
    // resumes, sees 1 against 2 and drops its result, leaving m_busy for load 2 to clear.
    const quint64 generation = ++m_loadGeneration;
    m_source = path;
    m_busy = true;
    Q_EMIT changed();

    const QPointer<ConnectionImport> self(this);
    auto reading = [path, password]() mutable { return readExport(path, std::move(password)); };
    if (password)
        wipe(*password);
    auto loading = onQueue(importQueue(), {}, {}, std::move(reading));
    LoadResult result = co_await std::move(loading);
    // The pointer is tested first, since reading m_loadGeneration through a destroyed object would
    // be invalid.
    if (!self || generation != m_loadGeneration) {
        wipeCandidates(result.candidates);
        co_return;
    }
    m_busy = false;

    // The old rows go whatever the outcome, so a failed load never shows candidates of an earlier
    // file beside its error.
    wipeCandidates(m_candidates);
    if (!result.error && !result.missing && result.systemError.isEmpty()) {
        m_candidates = std::move(result.candidates);
        m_encryptedPath.reset();
        wipe(m_exportPassword);
        m_error = m_candidates.isEmpty() ? std::optional<QString>(QString::fromLatin1(emptyText)) : std::nullopt;
        Q_EMIT changed();
        co_return;
    }
    // Needing a password is not shown as an error. The path is kept for unlock(), and changed()
    // goes out first so that the view can update before it is asked to move the focus.
    if (result.error == ImportError::passwordRequired) {
        m_encryptedPath = path;
        m_error.reset();
        Q_EMIT changed();
        Q_EMIT passwordWanted();
        co_return;
    }
    // The password field stays, with what was typed, for another try.
    if (result.missing)
        m_error = QString::fromLatin1(notFoundText);
    else if (result.error)
        m_error = TablePlusImport::description(*result.error);
    else
        m_error = result.systemError;
    Q_EMIT changed();
}

QCoro::Task<void> ConnectionImport::unlock()
{
    if (!m_encryptedPath || m_exportPassword.isEmpty() || m_busy)
        co_return;
    co_await load(*m_encryptedPath, m_exportPassword);
}

QCoro::Task<void> ConnectionImport::importSelected()
{
    if (m_busy || includedCount() == 0)
        co_return;
    m_busy = true;
    const QPointer<ConnectionImport> self(this);
    QList<TablePlusImport::Candidate> ticked = m_candidates;
    // The list is emptied before saving starts and is not refilled afterwards, even if some
    // connections fail, so another attempt begins with loading the file again.
    wipeCandidates(m_candidates);
    auto importing = m_app.importConnections(std::move(ticked));
    const ConnectionImportCount count = co_await std::move(importing);
    if (!self)
        co_return;
    m_busy = false;
    // Success and failure can be reported together: 3 imported and 2 failed sets the count to 3
    // and the error text to 2.
    m_imported = count.imported;
    wipe(m_exportPassword);
    if (count.failed > 0)
        m_error = QStringLiteral("Could not save passwords for %1 connection(s), so those connections were not "
                                 "imported. Check access to the system keyring and try again.")
                      .arg(count.failed);
    Q_EMIT changed();
}

void ConnectionImport::clearSecrets()
{
    ++m_loadGeneration; // a load still running is no longer wanted
    wipe(m_exportPassword);
    wipeCandidates(m_candidates);
}

} // namespace marlox
