#pragma once

#include "concurrency/OnQueue.h"

#include <QCoroTask>

#include <coroutine>
#include <functional>
#include <type_traits>
#include <utility>

namespace marlox {

// Work that grows with a text the user holds (a statement built around a value of
// megabytes, such a value read out of a page or laid into a document) runs beside the
// window on a pool of its own, so that the window keeps answering however long the text
// is, and one long job holds up no other.
void startTextWork(std::function<void()> job);

namespace detail {

// The awaitable of one text job: starts it when awaited and resumes the coroutine on its
// own thread with the outcome the job stored.
template <typename T>
class TextJobAwaiter {
public:
    using Job = std::function<void(QueueOutcome<T> &)>;

    explicit TextJobAwaiter(Job job) : m_job(std::move(job)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_resumer.prepare(handle);
        startTextWork([this] {
            m_job(m_outcome);
            m_job = nullptr; // whatever the job holds is released on the worker
            m_resumer.post();
        });
    }

    QueueOutcome<T> await_resume() { return std::move(m_outcome); }

private:
    Job m_job;
    QueueOutcome<T> m_outcome;
    QueueResumer m_resumer;
};

} // namespace detail

// Runs `body` beside the window and resumes the caller, on its own thread, with the
// body's value or exception. `body` must own what it reads: a copy of a Qt value shares
// its data and may be read there while the original stays with the caller.
template <typename Body, typename T = std::invoke_result_t<Body &>>
QCoro::Task<T> offGuiThread(Body body)
{
    // A named local: GCC 12 destroys closure temporaries of a co_await expression twice.
    detail::TextJobAwaiter<T> job([body = std::move(body)](detail::QueueOutcome<T> &out) mutable {
        detail::captureOutcome(out, body);
    });
    detail::QueueOutcome<T> outcome = co_await std::move(job);
    co_return std::move(outcome).take();
}

} // namespace marlox
