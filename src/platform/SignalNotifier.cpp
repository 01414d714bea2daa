/*
 * Carries a POSIX signal from its handler into the Qt event loop. The handler writes one byte to a
 * socket pair, and the notifier watching the other end reads it and emits received(). The pairs
 * sit in a global table indexed by signal number, because a handler gets no object pointer.
 */
#include "platform/SignalNotifier.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace marlox {

namespace {

// The handler may only write to a descriptor; the notifier reads on the GUI thread.
struct Pipe {
    int ends[2] = {-1, -1}; // written by the handler, read by the notifier
};
Pipe g_pipes[NSIG];

void onSignal(int signalNumber)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipes[signalNumber].ends[0], &byte, 1);
}

} // namespace

SignalNotifier::SignalNotifier(int signalNumber, QObject *parent) : QObject(parent), m_signal(signalNumber)
{
    Q_ASSERT(signalNumber > 0 && signalNumber < NSIG && g_pipes[signalNumber].ends[0] < 0);
    int *pipe = g_pipes[signalNumber].ends;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this, pipe] {
        char byte = 0;
        // Takes one byte per activation; if two are waiting, the notifier fires again and
        // received() is emitted twice.
        [[maybe_unused]] const ssize_t read = ::read(pipe[1], &byte, 1);
        Q_EMIT received();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
}

SignalNotifier::~SignalNotifier()
{
    ::signal(m_signal, SIG_DFL);
    // The notifier goes before the descriptor it watches is closed.
    delete m_notifier;
    for (int &fd : g_pipes[m_signal].ends) {
        if (fd >= 0)
            ::close(fd);
        // Marks the slot as free, which the constructor's assertion requires of a later notifier.
        fd = -1;
    }
}

} // namespace marlox
