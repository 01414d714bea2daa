#include "drivers/SerialQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <pthread.h>

namespace marlox {

SerialQueue::SerialQueue(QString label) : m_label(std::move(label))
{
    m_thread = std::thread([this] { work(); });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_one();
    // A queue released by one of its own jobs cannot wait for itself; its thread then
    // finishes the remaining jobs on its own. The job that released the queue must not
    // touch it afterwards.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

void SerialQueue::submit(std::function<void()> job)
{
    {
        std::lock_guard guard(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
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

void SerialQueue::work()
{
    // The system limits thread names to 15 bytes.
    pthread_setname_np(pthread_self(), m_label.toUtf8().left(15).constData());
    std::unique_lock guard(m_lock);
    for (;;) {
        m_wake.wait(guard, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // stopping, and everything submitted has run
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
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
