#pragma once

#include <future>

namespace marlox::test {

// Stands for a keyring that waits on an unlock prompt: a job of its own holds the
// keyring's queue until release(), so every keyring call queued meanwhile waits behind
// it and then runs against the real Secret Service in its order.
class HeldKeyring {
public:
    HeldKeyring();
    // Releases the queue, so that no test leaves it held.
    ~HeldKeyring();
    HeldKeyring(const HeldKeyring &) = delete;
    HeldKeyring &operator=(const HeldKeyring &) = delete;

    void release();

private:
    std::promise<void> m_answer;
    bool m_released = false;
};

} // namespace marlox::test
