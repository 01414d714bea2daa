#pragma once

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace marlox {

// Copies the file at `path` into `copy`, a new file only its owner can read, handing
// each piece to `read` on the way (which answers false once it has read enough); the
// restore then runs the copy, so that what runs is what was read. Why the restore stops,
// or nothing; `stop`, when set, ends the copy.
std::optional<QString> copyPrivately(const QString &path, const QString &copy,
                                     const std::function<bool(QByteArrayView)> &read,
                                     const std::atomic<bool> *stop = nullptr);

// The same, handing the pieces to `scope` (a restore's reading of the file, with push,
// finish and finding) until it finds what refuses the restore.
template <class Scope>
std::optional<QString> copyReading(Scope &scope, const QString &path, const QString &copy,
                                   const std::atomic<bool> *stop)
{
    const auto read = [&scope](QByteArrayView chunk) {
        scope.push(chunk);
        return !scope.finding();
    };
    if (std::optional<QString> failure = copyPrivately(path, copy, read, stop))
        return failure;
    if (!scope.finding())
        scope.finish();
    return std::nullopt;
}

// The refusal when the user stopped the run while the file was checked.
QString stoppedWhileChecked();

} // namespace marlox
