/*
 * Runs a command-line tool as a child process and reports how it ended. run() is a coroutine that
 * writes the option file, sets up input and output, starts the child, then suspends until it has
 * ended, while signal handlers pass its text on through output(). For restricted psql input the
 * file goes through a filter, and feedInput() writes it piece by piece as the child reads.
 * m_process, m_input and m_filter describe the current run and are shared by run(), feedInput()
 * and stop(), so one object serves one run at a time.
 */
#include "backup/ToolProcess.h"

#include "backup/PsqlRestoreFilter.h"
#include "platform/ProcessRunner.h"

#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QScopeGuard>
#include <QTimer>

#include <QCoroProcess>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace marlox {

namespace {

// The backlog is checked before a read, so it is a threshold rather than a hard cap: with 1 MiB
// less one byte pending, another 256 KiB chunk is still read and queued.
constexpr qint64 kFeedChunk = 256 * 1024;
constexpr qint64 kFeedBacklog = 1024 * 1024;

// Created with mode 0600 from the start, never readable by others for a moment.
bool writePrivateFile(const QString &path, const QByteArray &content)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes the call fail when the path already exists, so the content never lands in a
    // file or behind a link that was there before. O_CLOEXEC keeps the descriptor out of child
    // processes.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    // write() may take fewer bytes than offered, so the rest is offered again from where it
    // stopped.
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (n <= 0) {
            ::close(fd);
            ::unlink(name.constData());
            return false;
        }
        written += n;
    }
    return ::close(fd) == 0;
}

} // namespace

ToolProcess::ToolProcess(QObject *parent) : QObject(parent) {}

ToolProcess::~ToolProcess()
{
    // The filter has no QObject parent, unlike the process, which is a child of this object and
    // goes with it.
    delete m_filter;
}

QCoro::Task<ToolOutcome> ToolProcess::run(ToolCommand command, QString optionFilePath)
{
    ToolOutcome outcome;
    // This comes before the guard below is set up, so when the path is already taken the file
    // found there is not removed.
    if (command.optionFile && !writePrivateFile(optionFilePath, *command.optionFile)) {
        outcome.startError = QStringLiteral("The option file could not be written.");
        co_return outcome;
    }
    // Removed however the run ends, the coroutine's own end included.
    const auto removeOptionFile = qScopeGuard([&] {
        if (command.optionFile)
            QFile::remove(optionFilePath);
    });

    auto *process = new QProcess(this);
    m_process = process;
    process->setProgram(command.program);
    process->setArguments(command.arguments);
    // A session of its own has no controlling terminal: no command of a restore file
    // can reach one, and no tool can wait on a prompt nobody sees.
    process->setChildProcessModifier([] { ::setsid(); });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Entries of the command replace inherited variables of the same name; the others reach the
    // tool unchanged.
    for (auto it = command.environment.cbegin(); it != command.environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    process->setProcessEnvironment(environment);

    switch (command.input) {
    case ToolInput::none:
        process->setStandardInputFile(QProcess::nullDevice());
        break;
    case ToolInput::file:
        process->setStandardInputFile(command.inputFile);
        break;
    case ToolInput::restrictedPsql: {
        // The process is the parent of the file, so m_input is only borrowed and must be cleared
        // before the process is deleted.
        auto *input = new QFile(command.inputFile, process);
        if (!input->open(QIODevice::ReadOnly)) {
            outcome.startError = input->errorString();
            process->deleteLater();
            co_return outcome;
        }
        m_input = input;
        delete m_filter;
        m_filter = new PsqlRestoreFilter;
        break;
    }
    }
    if (!command.outputFile.isEmpty())
        process->setStandardOutputFile(command.outputFile);

    // A decoder keeps an incomplete sequence for the next read: if C3 ends one read and A9 starts
    // the next, the first call holds C3 back and the second gives "é". Shared ownership lets the
    // signal handlers and the tail below use the same state.
    auto out = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
    auto err = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process, out] {
        const QString text = (*out)(process->readAllStandardOutput());
        if (!text.isEmpty())
            Q_EMIT output(text);
    });
    connect(process, &QProcess::readyReadStandardError, this, [this, process, err] {
        const QString text = (*err)(process->readAllStandardError());
        if (!text.isEmpty())
            Q_EMIT output(text);
    });

    const bool started = co_await startProcess(*process);
    if (!started) {
        outcome.startError = process->errorString();
        m_input = nullptr;
        process->deleteLater();
        co_return outcome;
    }
    outcome.started = true;
    if (m_input) {
        // The filter's header has to be queued before the first chunk of the file. From then on
        // each bytesWritten signal tops the queue up again.
        process->write(m_filter->header());
        connect(process, &QProcess::bytesWritten, this, [this] { feedInput(); });
        feedInput();
    }
    const QPointer<ToolProcess> self(this);
    // A short run may be over by now, and then there is nothing to wait for. The -1 means no time
    // limit.
    if (process->state() != QProcess::NotRunning)
        co_await qCoro(*process).waitForFinished(std::chrono::milliseconds(-1));
    // Deleting the runner ends the child with it, inside the child's destruction: nothing
    // of either may be read then.
    if (!self)
        co_return outcome;

    outcome.exited = process->exitStatus() == QProcess::NormalExit;
    outcome.status = process->exitCode();
    // Output still buffered when the child ended.
    const QString tail = (*out)(process->readAllStandardOutput()) + (*err)(process->readAllStandardError());
    if (!tail.isEmpty())
        Q_EMIT output(tail);
    m_input = nullptr;
    process->deleteLater();
    co_return outcome;
}

void ToolProcess::feedInput()
{
    QProcess *process = m_process;
    if (!process || !m_input || process->state() != QProcess::Running)
        return;
    while (process->bytesToWrite() < kFeedBacklog) {
        const QByteArray chunk = m_input->read(kFeedChunk);
        if (chunk.isEmpty()) {
            // End of input: the filter's closing text goes out last, and the write channel closes
            // once the queued data is written, which is how the child sees the end. Clearing
            // m_input turns later bytesWritten signals into no-ops.
            process->write(m_filter->finish());
            process->closeWriteChannel();
            m_input = nullptr;
            return;
        }
        process->write(m_filter->push(chunk));
    }
}

void ToolProcess::stop()
{
    QProcess *process = m_process;
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    // The process is the timer's context object, so the callback is dropped if the process is
    // deleted within the grace period.
    QTimer::singleShot(kStopGrace, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
}

bool ToolProcess::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 ToolProcess::processId() const
{
    return isRunning() ? m_process->processId() : 0;
}

} // namespace marlox
