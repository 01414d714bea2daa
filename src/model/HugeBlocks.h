#pragma once

#include <cstddef>
#include <memory>

namespace marlox {

// Memory for stores that grow to many megabytes (kept result rows). Blocks of
// kHugeBlock bytes or more are aligned to it and offered to the kernel as huge pages:
// filled 4 KiB at a time, a large result pays one page fault per 4 KiB, which on
// virtual machines costs more than reading its rows.
inline constexpr size_t kHugeBlock = 2 * 1024 * 1024;

// `bytes` of uninitialised memory, never less than one byte; release with std::free.
// Throws std::bad_alloc.
void *allocateBlock(size_t bytes);

// Hands out blocks of kHugeBlock bytes whose pages are already in place. Even as huge
// pages, the kernel takes about as long to zero (and a virtual machine to back) a fresh
// block as a reader takes to fill it with rows: while one block fills, the next is
// faulted in on a pool thread, off the reader's path.
class HugeBlockSupply {
public:
    HugeBlockSupply() = default;
    ~HugeBlockSupply();
    HugeBlockSupply(const HugeBlockSupply &) = delete;
    HugeBlockSupply &operator=(const HugeBlockSupply &) = delete;

    // A block of kHugeBlock bytes (release with std::free); starts preparing the next.
    // Throws std::bad_alloc.
    void *take();

private:
    struct Prepared;
    std::shared_ptr<Prepared> m_next;
};

} // namespace marlox
