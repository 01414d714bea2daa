#include "concurrency/OwnedSleep.h"

#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace marlox {

namespace {

// Nothing of the awaiter is touched after the resume: the coroutine may end within it
// and take the awaiter with its frame.
class OwnedSleepAwaiter {
public:
    OwnedSleepAwaiter(QObject *owner, std::chrono::milliseconds duration) : m_owner(owner), m_duration(duration) {}

    bool await_ready() const noexcept { return !m_owner; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        auto ownerGone = std::make_shared<QMetaObject::Connection>();
        QObject::connect(timer, &QTimer::timeout, timer, [timer, ownerGone, handle] {
            QObject::disconnect(*ownerGone);
            timer->deleteLater(); // it is emitting
            handle.resume();
        });
        *ownerGone = QObject::connect(m_owner, &QObject::destroyed, timer, [timer, handle] {
            delete timer;
            handle.resume();
        });
        timer->start(m_duration);
    }

    void await_resume() const noexcept {}

private:
    QPointer<QObject> m_owner;
    std::chrono::milliseconds m_duration;
};

} // namespace

QCoro::Task<void> sleepWhileAlive(QObject *owner, std::chrono::milliseconds duration)
{
    OwnedSleepAwaiter sleep(owner, duration);
    co_await sleep;
}

} // namespace marlox
