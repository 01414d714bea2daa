#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

class QProcess;

namespace marlox {

// What a finished helper program left behind.
struct ProcessResult {
    int status = 0; // the exit code; -1 when it could not start or died of a signal
    QString out;
    QString err; // its standard error, or why it could not start
};

// Starts a prepared process and waits, without blocking the calling thread, until it
// runs (true) or has failed to start (false; its errorString() says why).
QCoro::Task<bool> startProcess(QProcess &process);

// Runs a program with an explicit argument list (never through a shell), feeds it
// `input` on standard input (the null device without input) and collects both outputs
// without blocking the calling thread. It runs in `environment`, or in the program's own
// without one. Never throws; applies no time-out of its own.
QCoro::Task<ProcessResult> runProcess(QString program, QStringList arguments,
                                      std::optional<QByteArray> input = std::nullopt,
                                      std::optional<QProcessEnvironment> environment = std::nullopt);

} // namespace marlox
