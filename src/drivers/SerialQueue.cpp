#include "drivers/SerialQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <pthread.h>

namespace marlox {

SerialQueue::SerialQueue(QString label) : m_label(std::move(label))
{
    // The system limits thread names to 15 bytes.
    m_thread = std::thread(&SerialQueue::work, m_state, m_label.toUtf8().left(15));
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard guard(m_state->lock);
        m_state->stopping = true;
    }
    m_state->wake.notify_one();
    // A queue released by one of its own jobs cannot wait for itself: its thread then
    // finishes the remaining jobs on its own, keeping the shared state alive.
    if (isCurrentThread())
        m_thread.detach();
    else
        m_thread.join();
}

void SerialQueue::submit(std::function<void()> job)
{
    {
        std::lock_guard guard(m_state->lock);
        m_state->jobs.push_back(std::move(job));
    }
    m_state->wake.notify_one();
}

void SerialQueue::runAndWait(std::function<void()> job)
{
    Q_ASSERT(!isCurrentThread());
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    submit([&] {
        job();
        std::lock_guard guard(doneLock);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock guard(doneLock);
    doneSignal.wait(guard, [&] { return done; });
}

bool SerialQueue::isCurrentThread() const
{
    return m_thread.get_id() == std::this_thread::get_id();
}

void SerialQueue::work(const std::shared_ptr<State> &state, const QByteArray &name)
{
    pthread_setname_np(pthread_self(), name.constData());
    std::unique_lock guard(state->lock);
    for (;;) {
        state->wake.wait(guard, [&] { return state->stopping || !state->jobs.empty(); });
        if (state->jobs.empty())
            return; // stopping, and everything submitted has run
        std::function<void()> job = std::move(state->jobs.front());
        state->jobs.pop_front();
        guard.unlock();
        job();
        job = nullptr;
        guard.lock();
    }
}

namespace detail {

namespace {

QEvent::Type resumeEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

// Lives on the awaiting thread; its event resumes the coroutine there.
class QueueResumer::Target : public QObject {
public:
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
    {
        std::lock_guard guard(m_lock);
        m_cancelled = true;
    }
    // The hook may block (a server-side cancel opens a connection), so it runs on a thread
    // of its own; the cancelling thread never waits for it.
    std::thread([self = shared_from_this(), hook = std::move(hook)] {
        std::lock_guard guard(self->m_lock);
        if (hook && self->m_running)
            hook();
    }).detach();
}

bool QueuedRead::enter()
{
    std::lock_guard guard(m_lock);
    if (m_cancelled)
        return false;
    m_running = true;
    return true;
}

bool QueuedRead::leave()
{
    std::lock_guard guard(m_lock);
    m_running = false;
    return m_cancelled;
}

} // namespace detail

} // namespace marlox
