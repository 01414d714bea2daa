#pragma once

#include <QtGlobal>

#include <exception>
#include <functional>
#include <memory>

namespace marlox {

// The error a cancellable call ends with once its caller has cancelled it. It is not a
// DatabaseError: callers that asked for the cancel drop it silently.
class TaskCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "The operation was cancelled."; }
};

// A shared, thread-safe cancel flag with handlers, handed to the calls a caller wants to
// be able to abandon. A default-constructed token is "no token": calls made with it
// cannot be cancelled. Copies share one flag.
class CancelToken {
public:
    using HandlerId = quint64;

    CancelToken() = default;
    static CancelToken create();
    // A token that interrupts work instead of abandoning it: a call made with it is still
    // stopped while it runs (through the driver's cancel) and dropped while it waits its
    // turn, but a call that ran hands back its own outcome, so that its caller learns what
    // the engine did up to the interruption. Each cancel() runs the handlers again, so a
    // repeated Cancel reaches the engine again while the work goes on (a call joins a
    // cancel to the request of the one before while that is still under way).
    static CancelToken createInterrupting();

    // Whether a call made with this token hands back what it did once it has run.
    bool keepsOutcome() const;

    // Whether this is a real token (as opposed to "no token").
    explicit operator bool() const { return bool(d); }

    bool isCancelled() const;
    // Sets the flag and runs each registered handler once, on the calling thread. Later
    // calls do nothing, except on an interrupting token.
    void cancel();

    // Registers a handler for the cancel. When the token is already cancelled the handler
    // runs at once on this thread and 0 is returned. Handlers must not block.
    HandlerId addHandler(std::function<void()> handler);
    // After this returns the handler will not be started any more (one that a concurrent
    // cancel() has already started may still be running).
    void removeHandler(HandlerId id);

    // Throws TaskCancelled when the token is cancelled.
    void throwIfCancelled() const;

    // Whether a call made with this token is executing on its connection now: the work
    // that a cancel may still have to wait for. A call waiting its turn does not count.
    bool hasWorkUnderWay() const;
    // Bracket the body of such a call (onQueue).
    void beginWork();
    void endWork();

private:
    struct State;
    std::shared_ptr<State> d;
};

} // namespace marlox
