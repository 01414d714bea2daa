#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>

class QTimer;

namespace marlox {

class AppModel;

// Tells a script that drives the window (the screenshot tour) when the window has
// settled after its last input, so that the script waits exactly as long as the program
// needs instead of a fixed time. SIGUSR1 asks; the answer is the word "ready" written to
// the report file once nothing has been under way for kQuiet: no job on any queue, no
// session connecting, counting down or running, no busy indicator or text area still
// loading its value on screen, every shown window exposed and one of them active (a
// modal one when one is up). The script removes the file before it asks again.
class ReadinessReport : public QObject {
    Q_OBJECT

public:
    // Covers the short pauses the window takes on purpose (debounced searches, the pause
    // before a table section loads), so that a settled window is not one between two steps.
    static constexpr std::chrono::milliseconds kQuiet{600};
    static constexpr std::chrono::milliseconds kPoll{50};

    ReadinessReport(const AppModel &app, QString path, QObject *parent = nullptr);

    // Starts watching for the quiet spell; what SIGUSR1 does.
    void request();

    // Whether the models have work in progress.
    static bool workUnderWay(const AppModel &app);
    // Whether the windows show what they will show until the next input.
    static bool windowsSettled();

private:
    void check();

    const AppModel &m_app;
    QString m_path;
    QTimer *m_poll;
    QElapsedTimer m_quiet;
};

} // namespace marlox
