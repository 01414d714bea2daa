#include "screenshots/program/ReadinessReport.h"

#include "app/AppModel.h"
#include "concurrency/SerialQueue.h"
#include "layoutcheck/LayoutCheck.h"
#include "platform/SignalNotifier.h"
#include "session/Session.h"
#include "views/shared/ExactTextArea.h"
#include "views/shared/Spinner.h"

#include <QApplication>
#include <QProgressBar>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <csignal>

namespace marlox {

ReadinessReport::ReadinessReport(const AppModel &app, QString path, QObject *parent)
    : QObject(parent), m_app(app), m_path(std::move(path)), m_poll(new QTimer(this))
{
    m_poll->setInterval(kPoll);
    connect(m_poll, &QTimer::timeout, this, &ReadinessReport::check);
    auto *asked = new SignalNotifier(SIGUSR1, this);
    connect(asked, &SignalNotifier::received, this, &ReadinessReport::request);
}

void ReadinessReport::request()
{
    // Input the script sent before asking may still be on its way from the display
    // server: fetch and deliver it first, so that the quiet spell starts after it.
    QGuiApplication::sync();
    m_quiet.invalidate();
    m_poll->start();
}

bool ReadinessReport::workUnderWay(const AppModel &app)
{
    if (SerialQueue::unfinishedJobs() > 0)
        return true;
    const QList<Session *> sessions = app.sessions();
    return std::any_of(sessions.cbegin(), sessions.cend(), [](const Session *session) {
        return session->state().is(SessionState::connecting) || session->autoConnectCountdown()
            || !session->running().isEmpty() || session->switchingDatabase() || session->changingRows()
            || session->applyingTab() || session->bulkWriter();
    });
}

bool ReadinessReport::windowsSettled()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows) {
        if (window->isVisible() && !(window->windowHandle() && window->windowHandle()->isExposed()))
            return false;
    }
    // Keys go to the active window: a sheet that is up but not yet active would miss them.
    QWidget *modal = QApplication::activeModalWidget();
    QWidget *active = QApplication::activeWindow();
    if (!active || (modal && active != modal))
        return false;
    const QWidgetList widgets = QApplication::allWidgets();
    return std::none_of(widgets.cbegin(), widgets.cend(), [](const QWidget *widget) {
        if (!widget->isVisible())
            return false;
        const auto *bar = qobject_cast<const QProgressBar *>(widget);
        const auto *text = qobject_cast<const ExactTextArea *>(widget);
        return qobject_cast<const Spinner *>(widget) || (bar && bar->minimum() == bar->maximum())
            || (text && text->isLoading());
    });
}

void ReadinessReport::check()
{
    if (workUnderWay(m_app) || !windowsSettled()) {
        m_quiet.invalidate();
        return;
    }
    if (!m_quiet.isValid()) {
        m_quiet.start();
        return;
    }
    if (m_quiet.elapsed() < kQuiet.count())
        return;
    m_poll->stop();
    // The layout check tells what moved between two settled moments.
    noteSettledWindows();
    QSaveFile file(m_path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("ready\n");
        file.commit();
    }
}

} // namespace marlox
