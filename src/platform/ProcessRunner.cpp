#include "platform/ProcessRunner.h"

#include <QProcess>

#include <QCoroProcess>

#include <chrono>
#include <coroutine>
#include <memory>
#include <utility>

namespace marlox {

namespace {

// Resumes once the process has either started or failed to. QCoro's own start waits
// for the started signal alone and so never returns for a program that cannot run.
// Both signals are watched; whichever arrives first resumes, the other is ignored.
class StartAwaiter {
public:
    explicit StartAwaiter(QProcess &process) : m_process(process), m_watch(std::make_shared<Watch>())
    {
        m_watch->started = m_process.state() == QProcess::Running;
    }

    bool await_ready() const { return m_process.state() != QProcess::Starting; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        // Queued, so that the coroutine never runs (and perhaps deletes the process)
        // inside the process's own signal.
        const auto resume = [watch = m_watch, awaiting](bool started) {
            if (std::exchange(watch->resumed, true))
                return;
            watch->started = started;
            QObject::disconnect(watch->onStarted);
            QObject::disconnect(watch->onFailed);
            awaiting.resume();
        };
        m_watch->onStarted = QObject::connect(
            &m_process, &QProcess::started, &m_process, [resume] { resume(true); }, Qt::QueuedConnection);
        m_watch->onFailed = QObject::connect(
            &m_process, &QProcess::errorOccurred, &m_process, [resume] { resume(false); }, Qt::QueuedConnection);
    }

    // Started, even if it has already ended again by now.
    bool await_resume() const { return m_watch->started; }

private:
    struct Watch {
        bool resumed = false;
        bool started = false;
        QMetaObject::Connection onStarted;
        QMetaObject::Connection onFailed;
    };

    QProcess &m_process;
    std::shared_ptr<Watch> m_watch;
};

} // namespace

QCoro::Task<bool> startProcess(QProcess &process)
{
    process.start();
    co_return co_await StartAwaiter(process);
}

QCoro::Task<ProcessResult> runProcess(QString program, QStringList arguments, std::optional<QByteArray> input,
                                      std::optional<QProcessEnvironment> environment)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (environment)
        process.setProcessEnvironment(*environment);
    if (!input)
        process.setStandardInputFile(QProcess::nullDevice());

    if (!co_await startProcess(process))
        co_return ProcessResult{-1, QString(), process.errorString()};

    if (input) {
        process.write(*input);
        process.closeWriteChannel();
    }
    if (process.state() != QProcess::NotRunning)
        co_await qCoro(process).waitForFinished(std::chrono::milliseconds(-1));

    const bool exited = process.exitStatus() == QProcess::NormalExit;
    co_return ProcessResult{exited ? process.exitCode() : -1, QString::fromUtf8(process.readAllStandardOutput()),
                            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace marlox
