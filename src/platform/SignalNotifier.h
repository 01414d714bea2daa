#pragma once

#include <QObject>

class QSocketNotifier;

namespace marlox {

// Turns a POSIX signal (SIGTERM, SIGUSR1) into a Qt signal on the GUI thread, where the
// program may do anything. One notifier per signal number at a time; destroying it
// gives the signal its default action back.
class SignalNotifier : public QObject {
    Q_OBJECT

public:
    explicit SignalNotifier(int signalNumber, QObject *parent = nullptr);
    ~SignalNotifier() override;

Q_SIGNALS:
    void received();

private:
    int m_signal;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace marlox
