/*
 * Classifies a tunnel failure by searching its text for ssh's own phrases; a changed host key also
 * counts as a failed verification.
 */
#include "platform/SSHTunnelError.h"

namespace marlox {

namespace {

const QLatin1String kChangedKey("REMOTE HOST IDENTIFICATION HAS CHANGED");

} // namespace

QString SSHTunnelError::localizedDescription() const
{
    return stderrText.isEmpty() ? QStringLiteral("ssh exited unexpectedly") : stderrText;
}

bool SSHTunnelError::hostKeyVerificationFailed() const
{
    return stderrText.contains(QLatin1String("Host key verification failed")) || hostKeyChanged();
}

bool SSHTunnelError::hostKeyChanged() const
{
    return stderrText.contains(kChangedKey);
}

const char *SSHTunnelError::what() const noexcept
{
    // Stored in a member because the returned pointer must outlive this call; the next what()
    // replaces it.
    m_what = localizedDescription().toUtf8();
    return m_what.constData();
}

} // namespace marlox
