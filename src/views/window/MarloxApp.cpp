#include "views/window/MarloxApp.h"

#include "app/AppModel.h"
#include "concurrency/DrainEvents.h"
#include "model/DatabaseError.h"
#include "platform/AppPaths.h"
#include "platform/SignalNotifier.h"
#include "platform/Updater.h"
#include "session/Session.h"
#include "store/LocalStore.h"
#include "views/shared/AppStyle.h"
#include "views/shared/FocusRing.h"
#include "views/shared/Icons.h"
#include "views/shared/KeyboardFocus.h"
#include "views/shared/PlainText.h"
#include "views/shared/ReadablePalette.h"
#include "views/window/MainWindow.h"
#include "views/window/WindowPlace.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <csignal>

namespace marlox {

MarloxApp::MarloxApp(QObject *parent) : QObject(parent) {}

MarloxApp::~MarloxApp()
{
    m_window.reset();
    m_model.reset();
    m_store.reset();
}

std::optional<StartFailure> MarloxApp::start()
{
    if (!AppPaths::ensureDataFolder())
        return StartFailure{QStringLiteral("Tovarin could not create its data folder."),
                            QDir::toNativeSeparators(AppPaths::dataFolder())};

    // Two instances would overwrite each other's workspace and settings.
    auto lock = std::make_unique<QLockFile>(AppPaths::dataFolder() + QStringLiteral("/tovarin.lock"));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return StartFailure{QStringLiteral("Tovarin is already running."),
                            QStringLiteral("Switch to the open Tovarin window instead.")};

    const QString path = AppPaths::storeFile();
    try {
        m_store = std::make_unique<LocalStore>(path);
    } catch (const DatabaseError &error) {
        return StartFailure{QStringLiteral("Tovarin could not open its local store."),
                            QDir::toNativeSeparators(path) + QStringLiteral("\n\n") + error.message};
    }
    m_lock = std::move(lock);

    m_model = std::make_unique<AppModel>(*m_store);
    m_updater = std::make_unique<Updater>();
    m_window = std::make_unique<MainWindow>(*m_model, *m_updater);
    m_termination = new SignalNotifier(SIGTERM, this);
    connect(m_termination, &SignalNotifier::received, this, &MarloxApp::terminate);

    m_window->show();
    m_updater->start();
    m_model->diagnostics().start();
    return std::nullopt;
}

void MarloxApp::terminate()
{
    Q_EMIT terminating();
    if (m_model)
        m_model->persistAll();
    if (m_window && m_store)
        WindowPlace::keep(*m_window, *m_store);
    // quit() would first ask every window to close, and the quit guard refuses that while
    // work is pending; a termination is not the user's to refuse.
    QCoreApplication::exit(0);
}

bool MarloxApp::waitForBackgroundCloses(std::chrono::milliseconds limit)
{
    // The event loop has ended, but stopping ssh and reaping it need its events.
    return drainEventsUntil([] { return !Session::backgroundClosesPending(); }, limit);
}

int MarloxApp::run(int argc, char **argv, const std::function<void(MarloxApp &)> &started)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Marlox"));
    QApplication::setApplicationName(QStringLiteral("Tovarin"));
    QApplication::setApplicationVersion(QStringLiteral(TOVARIN_VERSION));
    // Ties the window to the installed desktop entry, so the desktop shows its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(TOVARIN_APP_ID));
    AppStyle::install();
    FocusRing::install();
    KeyboardFocus::install();
    ReadablePalette::keep(application);
    Icons::install();

    int code = 0;
    {
        MarloxApp app;
        if (const std::optional<StartFailure> failure = app.start()) {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Tovarin"), QString());
            setPlainTexts(box, failure->text, failure->informativeText);
            box.exec();
            return 1;
        }
        if (started)
            started(app);
        code = QApplication::exec();
        // aboutToQuit has made the model disconnect every session.
        waitForBackgroundCloses();
    }
    return code;
}

} // namespace marlox
