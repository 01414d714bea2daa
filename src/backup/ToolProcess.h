#pragma once

#include "backup/ToolCommand.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>

class QFile;
class QProcess;

namespace marlox {

class PsqlRestoreFilter;

// How a tool's run ended.
struct ToolOutcome {
    bool started = false;
    int status = -1;   // the exit code, or the signal number that ended it
    bool exited = false; // ended by itself rather than by a signal
    QString startError; // why it did not start
};

// Runs one dump or restore tool as a child process: writes its option file (mode 0600,
// removed again when the run ends), connects its standard input and output as the
// command says, and hands both output streams over as text while they come, each
// through a decoder of its own so that a UTF-8 sequence split between two reads stays
// whole. Lives on the GUI thread.
class ToolProcess : public QObject {
    Q_OBJECT

public:
    // How long a stopped tool gets to end before it is killed.
    static constexpr std::chrono::milliseconds kStopGrace{3000};

    explicit ToolProcess(QObject *parent = nullptr);
    ~ToolProcess() override;

    // Runs the command to its end. Never throws.
    QCoro::Task<ToolOutcome> run(ToolCommand command, QString optionFilePath);
    // Asks the running tool to end, and kills it when it is still there after the
    // grace period. Nothing when no tool runs.
    void stop();
    bool isRunning() const;
    // The running child's process id, 0 when none runs.
    qint64 processId() const;

Q_SIGNALS:
    void output(const QString &text);

private:
    void feedInput();

    QPointer<QProcess> m_process;
    QFile *m_input = nullptr;
    PsqlRestoreFilter *m_filter = nullptr;
};

} // namespace marlox
