#pragma once

#include <QByteArray>
#include <QString>

namespace marlox {

// What reading a file the user picked gave.
struct BoundedFileRead {
    enum class Outcome {
        read,       // bytes: the file's first bytes, at most the limit asked for
        missing,    // nothing exists at the path
        notRegular, // a folder, FIFO, socket or device: never read
        failed,     // it exists but could not be read; error: the system's text
    };
    Outcome outcome = Outcome::failed;
    QByteArray bytes;
    QString error;

    // Opens without waiting (a FIFO swapped in after a check could block forever),
    // refuses anything but a regular file, then reads at most `limit` bytes, so that
    // a huge file costs no more memory than the limit. Blocking: run it off the GUI
    // thread.
    static BoundedFileRead read(const QString &path, qsizetype limit);
};

} // namespace marlox
