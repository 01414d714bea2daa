#include "concurrency/RunDetached.h"

#include <QThreadPool>

namespace marlox {

void runDetached(std::function<void()> job)
{
    QThreadPool::globalInstance()->start(std::move(job));
}

} // namespace marlox
