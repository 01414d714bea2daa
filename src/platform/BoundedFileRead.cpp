/*
 * Reads the start of a regular file into memory through plain POSIX calls and reports the result
 * as an outcome instead of throwing. The file is opened first and checked through its descriptor,
 * then read in a loop until its end or the limit. A file longer than the limit gives the same
 * outcome as one that fits.
 */
#include "platform/BoundedFileRead.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marlox {

namespace {

BoundedFileRead failure(BoundedFileRead::Outcome outcome, int error = 0)
{
    BoundedFileRead result;
    result.outcome = outcome;
    if (error)
        result.error = QString::fromLocal8Bit(std::strerror(error));
    return result;
}

} // namespace

BoundedFileRead BoundedFileRead::read(const QString &path, qsizetype limit)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return failure(errno == ENOENT || errno == ENOTDIR ? Outcome::missing : Outcome::failed, errno);

    struct stat status {};
    // Asks the descriptor, not the path, so the file checked is the file read even if the path is
    // replaced in between.
    if (::fstat(descriptor, &status) != 0) {
        // Kept before close, which may change errno.
        const int error = errno;
        ::close(descriptor);
        return failure(Outcome::failed, error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return failure(Outcome::notRegular);
    }

    BoundedFileRead result;
    result.outcome = Outcome::read;
    result.bytes.resize(std::min<qsizetype>(limit, qsizetype(status.st_size)));
    qsizetype filled = 0;
    for (;;) {
        if (filled == result.bytes.size()) {
            // The file may have grown since fstat: read on until the limit.
            if (filled >= limit)
                break;
            // A 10-byte file fills its first buffer, which then grows by up to 64 KiB; the next
            // read returns 0 and truncate brings the size back to 10.
            result.bytes.resize(std::min<qsizetype>(limit, filled + 64 * 1024));
        }
        // The buffer has room left here, so a result of 0 means the end of the file.
        const ssize_t got = ::read(descriptor, result.bytes.data() + filled, size_t(result.bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(descriptor);
            return failure(Outcome::failed, error);
        }
        if (got == 0)
            break;
        filled += got;
    }
    ::close(descriptor);
    result.bytes.truncate(filled);
    return result;
}

} // namespace marlox
