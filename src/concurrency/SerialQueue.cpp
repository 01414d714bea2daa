#include "concurrency/SerialQueue.h"

#include <pthread.h>

#include <atomic>

namespace marlox {

namespace {

std::atomic<int> g_unfinishedJobs = 0;

} // namespace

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
    g_unfinishedJobs.fetch_add(1);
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

int SerialQueue::unfinishedJobs()
{
    return g_unfinishedJobs.load();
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
        g_unfinishedJobs.fetch_sub(1);
        guard.lock();
    }
}

} // namespace marlox
