#pragma once

#include "concurrency/CancelToken.h"
#include "concurrency/SerialQueue.h"

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace marlox {

namespace detail {

// Resumes a suspended coroutine on the thread that suspended it, through that thread's
// event loop. The outcome written on the worker is published with a release store that
// the resuming side acquires, so the hand-over does not rely on Qt's internal locking.
class QueueResumer {
public:
    QueueResumer();
    ~QueueResumer();
    QueueResumer(QueueResumer &&) noexcept;
    QueueResumer &operator=(QueueResumer &&) = delete;

    // Called once on the awaiting thread before the job is submitted.
    void prepare(std::coroutine_handle<> handle);
    // Called once by the worker after the outcome is stored.
    void post();

private:
    class Target;
    std::unique_ptr<Target> m_target;
};

template <typename T>
struct QueueOutcome {
    std::optional<T> value;
    std::exception_ptr error;
    T take() &&
    {
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <>
struct QueueOutcome<void> {
    bool value = false;
    std::exception_ptr error;
    void take() &&
    {
        if (error)
            std::rethrow_exception(error);
    }
};

template <typename T, typename Body>
void captureOutcome(QueueOutcome<T> &outcome, Body &body)
{
    try {
        if constexpr (std::is_void_v<T>) {
            body();
            outcome.value = true;
        } else {
            outcome.value.emplace(body());
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
}

// The awaitable of one job: submits `job` to the queue when awaited and resumes the
// coroutine on its own thread with the outcome that `job` stored. The awaiter lives in
// the suspended coroutine's frame, which QCoro never destroys while it is suspended.
template <typename T>
class QueueJobAwaiter {
public:
    using Job = std::function<void(QueueOutcome<T> &)>;

    QueueJobAwaiter(SerialQueue &queue, Job job) : m_queue(queue), m_job(std::move(job)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_resumer.prepare(handle);
        m_queue.submit([this] {
            m_job(m_outcome);
            m_job = nullptr; // whatever the job holds is released on the worker
            m_resumer.post();
        });
    }

    QueueOutcome<T> await_resume() { return std::move(m_outcome); }

private:
    SerialQueue &m_queue;
    Job m_job;
    QueueOutcome<T> m_outcome;
    QueueResumer m_resumer;
};

// The state of one cancellable call, shared by the caller's cancel handler and the job.
class QueuedRead : public std::enable_shared_from_this<QueuedRead> {
public:
    explicit QueuedRead(CancelToken token) : m_token(std::move(token)) {}

    // Marks the call cancelled. While the call waits its turn it is abandoned at once:
    // the awaiter's `leaveQueue` (arm()) runs on this thread and the body never runs. While the body runs,
    // `hook` (if any) is sent off this thread, one request at a time: a cancel that comes
    // while an earlier request is still under way joins it. Returns at once.
    void cancel(std::function<void()> hook);

    // The awaiter's side, before the job is submitted: `leaveQueue` resumes the caller
    // when a cancel abandons the waiting call. False when the call is cancelled already.
    bool arm(std::function<void()> leaveQueue);
    // The job's side: false means the call was abandoned while queued; the body must not
    // run and the caller has been resumed already.
    bool enter();
    // Returns whether the call was cancelled while the body ran (or before). Waits for a
    // hook that is running.
    bool leave();

private:
    enum class Stage { queued, running, finished, abandoned };
    void sendHook(std::function<void()> hook);

    CancelToken m_token; // told while the body runs, for whoever waits on a cancel
    // Held while a hook runs, so that the body cannot hand the queue to the next call
    // before the hook is done; taken before m_lock.
    std::mutex m_hookLock;
    std::mutex m_lock; // guards the fields below, never held for long
    Stage m_stage = Stage::queued;
    bool m_cancelled = false;
    bool m_hookUnderWay = false;
    std::function<void()> m_leaveQueue;
};

// The awaitable of one tracked call: like QueueJobAwaiter, but a cancel while the job
// waits its turn resumes the caller at once. The job then finds the call abandoned and
// touches nothing of the awaiter, which may be gone by then.
template <typename T>
class TrackedJobAwaiter {
public:
    using Job = std::function<void(QueueOutcome<T> &)>;

    TrackedJobAwaiter(SerialQueue &queue, std::shared_ptr<QueuedRead> read, Job job)
        : m_queue(queue), m_read(std::move(read)), m_job(std::move(job))
    {
    }

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> handle)
    {
        m_resumer.prepare(handle);
        if (!m_read->arm([this] {
                m_abandoned = true;
                m_resumer.post();
            })) {
            m_abandoned = true;
            return false;
        }
        // Only the job and the shared read travel to the queue: the awaiter is reached
        // only once enter() has said that the caller still waits for it.
        m_queue.submit([this, read = m_read, job = std::move(m_job)]() mutable {
            if (!read->enter())
                return;
            QueueOutcome<T> outcome;
            job(outcome);
            job = nullptr; // whatever the job holds is released on the worker
            m_cancelledWhileRunning = read->leave();
            m_outcome = std::move(outcome);
            m_resumer.post();
        });
        return true;
    }

    struct Result {
        std::optional<QueueOutcome<T>> outcome; // empty when the body never ran
        bool cancelledWhileRunning = false;
    };
    Result await_resume()
    {
        if (m_abandoned)
            return {};
        return {std::move(m_outcome), m_cancelledWhileRunning};
    }

private:
    SerialQueue &m_queue;
    std::shared_ptr<QueuedRead> m_read;
    Job m_job;
    QueueOutcome<T> m_outcome;
    QueueResumer m_resumer;
    bool m_abandoned = false;
    bool m_cancelledWhileRunning = false;
};

} // namespace detail

// Runs the blocking `body` on `queue` and resumes the awaiting coroutine, on its own
// thread, with the body's value or exception. Nothing waits meanwhile: the caller is
// suspended and only the queue's thread blocks inside the body.
//
// Without a token the call is plain: it always runs to its end and delivers its outcome.
// With a token it is tracked: a cancel before the body starts keeps it from running and
// ends the caller's wait at once, even while earlier calls still hold the queue; a cancel
// while it runs calls `cancelHook` (if any) off the cancelling thread, never while an
// earlier call of the hook is still under way and never after the body ended; in every
// cancelled case the caller gets TaskCancelled instead of the body's outcome. An
// interrupting token (CancelToken::createInterrupting) differs in one point: a body that
// ran delivers its outcome, cancelled or not; only a body that never started ends in
// TaskCancelled.
template <typename Body, typename T = std::invoke_result_t<Body &>>
QCoro::Task<T> onQueue(SerialQueue &queue, CancelToken token, std::function<void()> cancelHook, Body body)
{
    // Awaiters are named locals: GCC 12 destroys closure and aggregate temporaries of a
    // co_await expression twice.
    if (!token) {
        detail::QueueJobAwaiter<T> plainJob(queue, [body = std::move(body)](detail::QueueOutcome<T> &out) mutable {
            detail::captureOutcome(out, body);
        });
        detail::QueueOutcome<T> outcome = co_await std::move(plainJob);
        co_return std::move(outcome).take();
    }

    auto read = std::make_shared<detail::QueuedRead>(token);
    const auto handlerId = token.addHandler([read, cancelHook] { read->cancel(cancelHook); });
    struct HandlerRemoval {
        CancelToken &token;
        CancelToken::HandlerId id;
        ~HandlerRemoval() { token.removeHandler(id); }
    } removal{token, handlerId};

    if (token.isCancelled())
        throw TaskCancelled();

    const bool keepsOutcome = token.keepsOutcome();
    detail::TrackedJobAwaiter<T> trackedJob(queue, read, [body = std::move(body)](detail::QueueOutcome<T> &out) mutable {
        detail::captureOutcome(out, body);
    });
    typename detail::TrackedJobAwaiter<T>::Result done = co_await std::move(trackedJob);

    // A cancel that came after the body finished still wins, whether the body gave a
    // value or an error: a cancelled caller always gets TaskCancelled, unless it asked
    // for what the body did.
    if (!done.outcome || (!keepsOutcome && (done.cancelledWhileRunning || token.isCancelled())))
        throw TaskCancelled();
    co_return std::move(*done.outcome).take();
}

} // namespace marlox
