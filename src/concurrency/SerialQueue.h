#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace marlox {

// A named worker thread that runs submitted jobs one at a time, in submission order.
// Each driver, the local store and the keyring own one, so a client-library handle is
// only ever used from one thread. Destroying the queue runs what was already submitted,
// then ends the thread.
//
// This is the only place the program starts a thread of its own. Work that must not
// wait behind a queue (a server-side cancel) goes to runDetached() instead.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    const QString &label() const { return m_label; }

    void submit(std::function<void()> job);
    // Runs `job` on the queue after everything submitted before it and waits for it.
    // Must not be called from the queue's own thread.
    void runAndWait(std::function<void()> job);
    bool isCurrentThread() const;

    // Jobs submitted to any queue of the process that have not finished yet: none means
    // no database, store or keyring work is under way.
    static int unfinishedJobs();

private:
    // Shared with the worker thread, which may outlive the queue object (see ~SerialQueue).
    struct State {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool stopping = false;
    };
    static void work(const std::shared_ptr<State> &state, const QByteArray &name);

    QString m_label;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_thread;
};

} // namespace marlox
