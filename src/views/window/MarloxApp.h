#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace marlox {

class AppModel;
class LocalStore;
class MainWindow;
class SignalNotifier;
class Updater;

// Why the program could not start, as its message box says it.
struct StartFailure {
    QString text;
    QString informativeText;
    friend bool operator==(const StartFailure &, const StartFailure &) = default;
};

// The application object: one per process, built by main() and by tests. Starting takes
// the per-user lock, opens the local store, builds the model, the updater and the main
// window, and starts the diagnostics monitor. SIGTERM saves and ends the program as a
// quit does. Ending waits, a bounded time, for the connections that are closing in the
// background, so that no ssh child outlives the program.
class MarloxApp : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kShutdownLimit{10};

    explicit MarloxApp(QObject *parent = nullptr);
    ~MarloxApp() override;

    // Nothing when the window is up; otherwise why not (nothing is left running).
    std::optional<StartFailure> start();

    AppModel *model() const { return m_model.get(); }
    MainWindow *window() const { return m_window.get(); }
    Updater *updater() const { return m_updater.get(); }

    // Saves as a granted quit does, then ends the event loop; the guard is not asked.
    void terminate();
    // Turns the event loop until the background closes have finished or `limit` passed;
    // true when they finished.
    static bool waitForBackgroundCloses(std::chrono::milliseconds limit = kShutdownLimit);

    // The whole program: start (a message box and exit code 1 on failure), the event
    // loop, then the wait for background closes. `started`, when given, is called once
    // the window is up, before the event loop turns: what drives the window from outside
    // (the screenshot tour) attaches itself there.
    static int run(int argc, char **argv, const std::function<void(MarloxApp &)> &started = {});

Q_SIGNALS:
    // terminate() has begun: the windows still show what they showed, nothing is saved yet.
    void terminating();

private:
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<LocalStore> m_store;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<MainWindow> m_window;
    SignalNotifier *m_termination = nullptr;
};

} // namespace marlox
