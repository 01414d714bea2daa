#pragma once

#include <QObject>

class QSocketNotifier;

namespace marlox {

// Turns SIGTERM into a signal on the GUI thread, so that the program can save and end
// as after Quit. One per process.
class TerminationSignal : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignal(QObject *parent = nullptr);
    ~TerminationSignal() override;

Q_SIGNALS:
    void received();

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace marlox
