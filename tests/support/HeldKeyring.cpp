/*
 * Blocks the keyring's queue with a job waiting on a future; release() fulfils its promise once,
 * as a second set_value() would throw.
 */
#include "support/HeldKeyring.h"

#include "platform/Keychain.h"

namespace marlox::test {

HeldKeyring::HeldKeyring()
{
    Keychain::queue().submit([answer = m_answer.get_future().share()] { answer.wait(); });
}

HeldKeyring::~HeldKeyring()
{
    release();
}

void HeldKeyring::release()
{
    if (m_released)
        return;
    m_released = true;
    m_answer.set_value();
}

} // namespace marlox::test
