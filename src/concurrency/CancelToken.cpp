/*
 * Implements a cancel flag whose copies share one State through a shared pointer, with the mutex
 * in it guarding what changes. cancel() sets the flag and runs the registered handlers, while
 * addHandler() runs a handler itself when the flag is already set, so a late registration is not
 * lost. A token without State answers false and ignores changes.
 */
#include "concurrency/CancelToken.h"

#include <map>
#include <mutex>
#include <vector>

namespace marlox {

struct CancelToken::State {
    explicit State(bool keepsOutcome) : keepsOutcome(keepsOutcome) {}
    const bool keepsOutcome;
    std::mutex lock;
    bool cancelled = false;
    // A count rather than a flag, because copies of one token can go with several calls: with two
    // running, the end of one leaves 1.
    int workUnderWay = 0;
    // Starts at 1 because 0 stands for "not registered".
    HandlerId nextId = 1;
    std::map<HandlerId, std::function<void()>> handlers;
};

CancelToken CancelToken::create()
{
    CancelToken token;
    token.d = std::make_shared<State>(false);
    return token;
}

CancelToken CancelToken::createInterrupting()
{
    CancelToken token;
    token.d = std::make_shared<State>(true);
    return token;
}

bool CancelToken::keepsOutcome() const
{
    return d && d->keepsOutcome;
}

bool CancelToken::isCancelled() const
{
    if (!d)
        return false;
    std::lock_guard guard(d->lock);
    return d->cancelled;
}

void CancelToken::cancel()
{
    if (!d)
        return;
    std::map<HandlerId, std::function<void()>> handlers;
    {
        std::lock_guard guard(d->lock);
        if (d->keepsOutcome) {
            // Every Cancel of work that goes on is passed on: the engine may not have
            // received the one before.
            d->cancelled = true;
            // Copied, not swapped out, so that the handlers stay registered for the next cancel().
            handlers = d->handlers;
        } else {
            if (d->cancelled)
                return;
            d->cancelled = true;
            handlers.swap(d->handlers);
        }
    }
    // Run after the lock is released: a handler that calls back into the token would otherwise
    // deadlock on the mutex.
    for (auto &[id, handler] : handlers)
        handler();
}

CancelToken::HandlerId CancelToken::addHandler(std::function<void()> handler)
{
    if (!d)
        return 0;
    {
        std::lock_guard guard(d->lock);
        if (!d->cancelled) {
            const HandlerId id = d->nextId++;
            d->handlers.emplace(id, std::move(handler));
            return id;
        }
    }
    handler();
    return 0;
}

void CancelToken::removeHandler(HandlerId id)
{
    if (!d || id == 0)
        return;
    std::lock_guard guard(d->lock);
    d->handlers.erase(id);
}

void CancelToken::throwIfCancelled() const
{
    if (isCancelled())
        throw TaskCancelled();
}

bool CancelToken::hasWorkUnderWay() const
{
    if (!d)
        return false;
    std::lock_guard guard(d->lock);
    return d->workUnderWay > 0;
}

void CancelToken::beginWork()
{
    if (!d)
        return;
    std::lock_guard guard(d->lock);
    ++d->workUnderWay;
}

void CancelToken::endWork()
{
    if (!d)
        return;
    std::lock_guard guard(d->lock);
    --d->workUnderWay;
}

} // namespace marlox
