/*
 * Finds the user's known-hosts file, hashes the host names in key lines and appends lines to such
 * a file. Hashing and appending are separate steps: the append writes the lines it is given
 * unchanged, so a caller that wants hashed names runs hashKnownHostsNames first. File system calls
 * report through errno, which fail turns into the exception's text.
 */
#include "platform/KnownHostsFile.h"

#include "model/DatabaseError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marlox {

namespace {

[[noreturn]] void fail(const QString &what, const QString &path)
{
    // Read before the message is put together, since building strings may change errno.
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    throw DatabaseError(what + QLatin1Char(' ') + path + QStringLiteral(": ") + reason);
}

QString accountHomeFolder()
{
    // getpwuid returns storage the C library reuses, so the folder is copied into a QString at
    // once.
    if (const passwd *account = ::getpwuid(::getuid()); account && account->pw_dir && *account->pw_dir)
        return QString::fromLocal8Bit(account->pw_dir);
    return QDir::homePath();
}

// "|1|salt|hash": HMAC-SHA1 of the name keyed with 20 random bytes, both in base 64.
QByteArray hashedName(const QByteArray &name)
{
    QByteArray salt(20, Qt::Uninitialized);
    // Fills the salt as five 32-bit words, so its size has to stay a multiple of 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    const QByteArray hash = QMessageAuthenticationCode::hash(name, salt, QCryptographicHash::Sha1);
    return QByteArrayLiteral("|1|") + salt.toBase64() + '|' + hash.toBase64();
}

void createFolder(const QString &folder)
{
    if (QFileInfo::exists(folder))
        return;
    QDir().mkpath(QFileInfo(folder).path());
    // mkpath makes only the parents; this call makes the last folder so that it has mode 0700 from
    // the start. EEXIST means someone else created it since the check, which is fine.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        fail(QStringLiteral("Could not create the folder"), folder);
}

bool endsWithLineBreak(int fd)
{
    struct stat info {};
    // An empty file needs no line break before its first line.
    if (::fstat(fd, &info) != 0 || info.st_size == 0)
        return true;
    char last = 0;
    // Needs a descriptor open for reading, which is why the file is opened with O_RDWR although it
    // is only appended to.
    return ::pread(fd, &last, 1, info.st_size - 1) == 1 && last == '\n';
}

bool writeAll(int fd, QByteArray bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        // write may take only part of the bytes, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

} // namespace

QString defaultKnownHostsFile()
{
    return accountHomeFolder() + QStringLiteral("/.ssh/known_hosts");
}

QByteArray hashKnownHostsNames(const QByteArray &keyLines)
{
    QByteArray hashed;
    for (const QByteArray &raw : keyLines.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype gap = line.indexOf(' ');
        // A line without a space has no key after the name and is dropped.
        if (gap <= 0)
            continue;
        // "db.example ssh-ed25519 AAAA" keeps " ssh-ed25519 AAAA", with its space, behind the
        // hash. Each line gets a new salt, so two keys of one host show different hashes.
        hashed += hashedName(line.left(gap)) + line.mid(gap) + '\n';
    }
    return hashed;
}

void appendToKnownHosts(const QString &path, const QByteArray &lines)
{
    createFolder(QFileInfo(path).path());
    // O_CREAT with 0600 gives a new file its mode; an existing file keeps its own.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(QStringLiteral("Could not open"), path);
    // Without the break, the first new key would run on from an unfinished last line and spoil
    // both.
    const QByteArray text = endsWithLineBreak(fd) ? lines : QByteArrayLiteral("\n") + lines;
    const bool ok = writeAll(fd, text);
    // close may change errno, and fail reads the reason from there.
    const int savedErrno = errno;
    ::close(fd);
    if (!ok) {
        errno = savedErrno;
        fail(QStringLiteral("Could not write"), path);
    }
}

} // namespace marlox
