#include "model/HugeBlocks.h"

#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace marlox {

namespace {

void *allocateHuge(size_t bytes)
{
    const size_t rounded = (bytes + kHugeBlock - 1) / kHugeBlock * kHugeBlock;
    void *block = std::aligned_alloc(kHugeBlock, rounded);
    if (block)
        madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

} // namespace

void *allocateBlock(size_t bytes)
{
    void *block = bytes >= kHugeBlock ? allocateHuge(bytes) : std::malloc(std::max<size_t>(bytes, 1));
    if (!block)
        throw std::bad_alloc();
    return block;
}

// A block on its way. The pool job and the supply share it, so whichever lets go last
// frees a block nobody took.
struct HugeBlockSupply::Prepared {
    enum class Stage { queued, preparing, ready, abandoned };
    std::mutex lock;
    std::condition_variable changed;
    Stage stage = Stage::queued;
    void *block = nullptr;

    ~Prepared() { std::free(block); }

    void prepare()
    {
        {
            std::lock_guard guard(lock);
            if (stage == Stage::abandoned)
                return;
            stage = Stage::preparing;
        }
        void *fresh = allocateHuge(kHugeBlock);
        // Faults every page in without writing to it; a kernel without it leaves the
        // faults to the reader, as without a supply.
        if (fresh)
            madvise(fresh, kHugeBlock, MADV_POPULATE_WRITE);
        std::lock_guard guard(lock);
        block = fresh;
        stage = Stage::ready;
        changed.notify_all();
    }

    // The prepared block, or nothing when it failed or never started (the pool was busy:
    // waiting behind other work would cost more than faulting a block in).
    void *claim()
    {
        std::unique_lock guard(lock);
        if (stage == Stage::queued) {
            stage = Stage::abandoned;
            return nullptr;
        }
        changed.wait(guard, [this] { return stage == Stage::ready; });
        stage = Stage::abandoned;
        return std::exchange(block, nullptr);
    }
};

HugeBlockSupply::~HugeBlockSupply()
{
    if (m_next) {
        std::lock_guard guard(m_next->lock);
        if (m_next->stage == Prepared::Stage::queued)
            m_next->stage = Prepared::Stage::abandoned;
    }
}

void *HugeBlockSupply::take()
{
    void *block = m_next ? m_next->claim() : nullptr;
    if (!block)
        block = allocateBlock(kHugeBlock);
    m_next = std::make_shared<Prepared>();
    QThreadPool::globalInstance()->start([next = m_next] { next->prepare(); });
    return block;
}

} // namespace marlox
