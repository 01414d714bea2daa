#include "session/ConnectFailureText.h"

namespace marlox {

bool refusedForMissingPassword(const QString &engineMessage)
{
    return engineMessage.contains(QLatin1StringView("no password supplied"), Qt::CaseInsensitive)
        || engineMessage.contains(QLatin1StringView("(using password: NO)"));
}

QString withoutSavedPasswordText(const QString &engineMessage)
{
    return QStringLiteral("No password is saved for this connection. Choose Edit Connection… to enter it.\n\n")
        + engineMessage;
}

QString keyringUnreadableText(const QString &reason)
{
    return QStringLiteral("The keyring could not be read (") + reason + QLatin1Char(')');
}

QString withUnreadableKeyringText(const QString &reason, const QString &engineMessage)
{
    return keyringUnreadableText(reason) + QStringLiteral(", so the connection was tried without its saved passwords.\n\n")
        + engineMessage;
}

QString tunnelClosedText(const QString &reason)
{
    return QStringLiteral("The SSH tunnel closed: ") + reason;
}

} // namespace marlox
