#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace marlox::test {

// The permission bits of a file as the system holds them (0700, 0600, …); -1 when the
// file cannot be read.
inline int posixMode(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

} // namespace marlox::test
