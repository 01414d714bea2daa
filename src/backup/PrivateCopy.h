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

// The refusal when the user stopped the run while the file was checked.
QString stoppedWhileChecked();

} // namespace marlox
