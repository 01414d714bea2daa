/*
 * Copies a file piece by piece into a new file while a callback sees the same bytes, so one pass
 * serves both. A piece is written before it is handed over, and a callback answering false ends
 * the copy early without an error, leaving it incomplete; the caller has to ask its reader why.
 */
#include "backup/PrivateCopy.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>

namespace marlox {

namespace {

constexpr qint64 kCopyChunk = qint64(1) << 20;

bool writePrivateFile(const QString &path, QFile &file)
{
    // O_EXCL makes the call fail if the path already exists, and the mode applies from creation,
    // before any byte is written.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd >= 0 && file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
}

} // namespace

QString stoppedWhileChecked()
{
    return QStringLiteral("Not restored: stopped while the file was checked.");
}

std::optional<QString> copyPrivately(const QString &path, const QString &copyPath,
                                     const std::function<bool(QByteArrayView)> &read, const std::atomic<bool> *stop)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("Not restored: %1 could not be read (%2).").arg(path, source.errorString());
    QFile copy;
    if (!writePrivateFile(copyPath, copy))
        return QStringLiteral("Not restored: the file could not be copied for the restore (%1).")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    for (;;) {
        if (stop && stop->load())
            return stoppedWhileChecked();
        const QByteArray chunk = source.read(kCopyChunk);
        // An empty read means either the end or an error, and only error() tells them apart.
        if (chunk.isEmpty()) {
            if (source.error() != QFileDevice::NoError)
                return QStringLiteral("Not restored: %1 could not be read (%2).").arg(path, source.errorString());
            break;
        }
        if (copy.write(chunk) != chunk.size())
            return QStringLiteral("Not restored: the file could not be copied for the restore (%1).")
                .arg(copy.errorString());
        if (read && !read(chunk))
            return std::nullopt;
    }
    // QFile buffers writes, so a full disk may not show until here.
    if (!copy.flush())
        return QStringLiteral("Not restored: the file could not be copied for the restore (%1).")
            .arg(copy.errorString());
    return std::nullopt;
}

} // namespace marlox
