#include "concurrency/RunDetached.h"

#include <QThreadPool>

namespace marlox {

namespace {

// Jobs here may wait on the network for as long as a server takes to answer: they get a
// pool of their own, so that the shared pool, which sorts grids and fills footers, is
// never held up by them. Each running call sends at most one of them at a time, so the
// limit is only a guard.
QThreadPool &detachedPool()
{
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("marlox.detached"));
        made->setMaxThreadCount(64);
        return made;
    }();
    return *pool;
}

} // namespace

void runDetached(std::function<void()> job)
{
    detachedPool().start(std::move(job));
}

} // namespace marlox
