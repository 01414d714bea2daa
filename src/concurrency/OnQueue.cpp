#include "concurrency/OnQueue.h"

#include "concurrency/QueueAwaits.h"
#include "concurrency/RunDetached.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>

namespace marlox {

namespace detail {

namespace {

QEvent::Type resumeEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

std::atomic<int> g_targetsAlive{0};

} // namespace

// Lives on the awaiting thread; its event resumes the coroutine there.
class QueueResumer::Target : public QObject {
public:
    Target() { ++g_targetsAlive; }
    ~Target() override { --g_targetsAlive; }

    std::coroutine_handle<> handle;
    // Made on the awaiting thread so that the worker only hands it to Qt: memory that the
    // worker neither allocates nor writes needs no synchronisation that Qt would hide.
    std::unique_ptr<QEvent> resumeEvent;
    std::atomic<bool> ready = false;

    bool event(QEvent *event) override
    {
        if (event->type() != resumeEventType())
            return QObject::event(event);
        // Pairs with the worker's release store: everything the job wrote is visible here.
        [[maybe_unused]] const bool published = ready.load(std::memory_order_acquire);
        Q_ASSERT(published);
        handle.resume();
        return true;
    }
};

QueueResumer::QueueResumer() = default;
QueueResumer::QueueResumer(QueueResumer &&) noexcept = default;

QueueResumer::~QueueResumer()
{
    // The coroutine is resumed from inside the target's event handler, and this
    // destructor runs in that same resumption: the target may only go later.
    if (m_target)
        m_target.release()->deleteLater();
}

void QueueResumer::prepare(std::coroutine_handle<> handle)
{
    m_target = std::make_unique<Target>();
    m_target->handle = handle;
    m_target->resumeEvent = std::make_unique<QEvent>(resumeEventType());
}

void QueueResumer::post()
{
    Target *target = m_target.get();
    QEvent *event = target->resumeEvent.release();
    target->ready.store(true, std::memory_order_release);
    QCoreApplication::postEvent(target, event);
}

void QueuedRead::cancel(std::function<void()> hook)
{
    std::function<void()> leaveQueue;
    bool abandoned = false;
    {
        std::lock_guard guard(m_lock);
        m_cancelled = true;
        if (m_stage == Stage::queued) {
            // Nothing of it reached the engine: the caller goes now rather than when the
            // calls ahead of it have ended (or, not armed yet, as soon as it would wait).
            m_stage = Stage::abandoned;
            leaveQueue.swap(m_leaveQueue);
            abandoned = true;
        } else if (m_stage != Stage::running || !hook || m_hookUnderWay) {
            return;
        } else {
            m_hookUnderWay = true;
        }
    }
    if (!abandoned)
        sendHook(std::move(hook));
    else if (leaveQueue)
        leaveQueue();
}

void QueuedRead::sendHook(std::function<void()> hook)
{
    // The hook may block (a server-side cancel opens a connection), so the cancelling
    // thread never waits for it. It runs under the hook lock and only while the body
    // still runs, so that it cannot reach the next call of the queue.
    runDetached([self = shared_from_this(), hook = std::move(hook)] {
        std::lock_guard hookGuard(self->m_hookLock);
        bool running = false;
        {
            std::lock_guard guard(self->m_lock);
            running = self->m_stage == Stage::running;
        }
        if (running)
            hook();
        std::lock_guard guard(self->m_lock);
        self->m_hookUnderWay = false;
    });
}

bool QueuedRead::arm(std::function<void()> leaveQueue)
{
    std::lock_guard guard(m_lock);
    if (m_stage != Stage::queued)
        return false;
    m_leaveQueue = std::move(leaveQueue);
    return true;
}

bool QueuedRead::enter()
{
    {
        std::lock_guard guard(m_lock);
        if (m_stage != Stage::queued)
            return false;
        m_stage = Stage::running;
        m_leaveQueue = nullptr;
    }
    m_token.beginWork();
    return true;
}

bool QueuedRead::leave()
{
    m_token.endWork();
    std::lock_guard hookGuard(m_hookLock);
    std::lock_guard guard(m_lock);
    m_stage = Stage::finished;
    return m_cancelled;
}

} // namespace detail

int queueAwaitsPending()
{
    return detail::g_targetsAlive.load();
}

} // namespace marlox
