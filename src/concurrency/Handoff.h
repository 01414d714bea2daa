#pragma once

#include "concurrency/OnQueue.h"

#include <QCoroTask>

#include <condition_variable>
#include <coroutine>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace marlox {

// Hands values over from a worker thread to one coroutine that takes them, holding at
// most one value that was not taken yet: a worker faster than its taker waits for it, so
// what lies in memory stays bounded whatever the worker produces. Both sides share it
// through a std::shared_ptr.
template <typename T>
class Handoff {
public:
    // The worker's side. Waits while the value before is still untaken, then hands `value`
    // over; false, with `value` dropped, once the taker has gone (also when it goes while
    // this waits). Must not be called from the taker's thread.
    bool put(T value)
    {
        detail::QueueResumer *waiter = nullptr;
        {
            std::unique_lock guard(m_lock);
            m_taken.wait(guard, [this] { return !m_value || m_abandoned; });
            if (m_abandoned)
                return false;
            m_value.emplace(std::move(value));
            waiter = std::exchange(m_waiter, nullptr);
        }
        if (waiter)
            waiter->post();
        return true;
    }

    // No more values: take() answers nothing once the ones before are taken, or throws
    // `failure` when one is given. From any thread; only the first call counts.
    void finish(std::exception_ptr failure = nullptr)
    {
        detail::QueueResumer *waiter = nullptr;
        {
            std::lock_guard guard(m_lock);
            if (m_finished)
                return;
            m_finished = true;
            m_failure = std::move(failure);
            waiter = std::exchange(m_waiter, nullptr);
        }
        if (waiter)
            waiter->post();
    }

    bool abandoned() const
    {
        std::lock_guard guard(m_lock);
        return m_abandoned;
    }

    // The taker's side: the next value, on the taker's own thread, once there is one;
    // nothing after finish(). One take() at a time.
    QCoro::Task<std::optional<T>> take()
    {
        Arrival arrival(*this);
        co_await std::move(arrival);
        std::lock_guard guard(m_lock);
        if (m_value) {
            std::optional<T> value = std::exchange(m_value, std::nullopt);
            m_taken.notify_all();
            co_return value;
        }
        if (m_failure)
            std::rethrow_exception(m_failure);
        co_return std::nullopt;
    }

    // The taker goes: whatever the worker puts from now on is dropped, and a put() that
    // waits returns at once.
    void abandon()
    {
        std::lock_guard guard(m_lock);
        m_abandoned = true;
        m_value.reset();
        m_taken.notify_all();
    }

private:
    // Suspends the taker until a value or the end is there.
    class Arrival {
    public:
        explicit Arrival(Handoff &handoff) : m_handoff(handoff) {}
        bool await_ready() const
        {
            std::lock_guard guard(m_handoff.m_lock);
            return m_handoff.ready();
        }
        bool await_suspend(std::coroutine_handle<> handle)
        {
            m_resumer.prepare(handle);
            std::lock_guard guard(m_handoff.m_lock);
            if (m_handoff.ready())
                return false;
            m_handoff.m_waiter = &m_resumer;
            return true;
        }
        void await_resume() const {}

    private:
        Handoff &m_handoff;
        detail::QueueResumer m_resumer;
    };

    bool ready() const { return m_value || m_finished; }

    mutable std::mutex m_lock; // guards every field below
    std::condition_variable m_taken;
    std::optional<T> m_value;
    bool m_finished = false;
    std::exception_ptr m_failure;
    bool m_abandoned = false;
    detail::QueueResumer *m_waiter = nullptr; // the taker, while it waits
};

} // namespace marlox
