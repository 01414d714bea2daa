/*
 * Creates a thread pool on the first call and starts each job there; the pool is never deleted.
 */
#include "concurrency/TextWork.h"

#include <QThreadPool>

namespace marlox {

void startTextWork(std::function<void()> job)
{
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("marlox.text"));
        return made;
    }();
    pool->start(std::move(job));
}

} // namespace marlox
