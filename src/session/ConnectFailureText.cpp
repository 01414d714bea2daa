#include "session/ConnectFailureText.h"

#include "model/Sentences.h"

namespace marlox {

bool refusedForMissingPassword(const QString &engineMessage)
{
    return engineMessage.contains(QLatin1StringView("no password supplied"), Qt::CaseInsensitive)
        || engineMessage.contains(QLatin1StringView("(using password: NO)"));
}

QString withoutSavedPasswordText(const QString &engineMessage)
{
    const QString sentence = QStringLiteral("No password is saved for this connection. Choose Edit Connection… to enter it.");
    // libpq's "fe_sendauth: no password supplied" only says the same in its own terms;
    // MySQL's refusal names the user and host it was tried for, which may be the fault.
    if (engineMessage.contains(QLatin1StringView("no password supplied"), Qt::CaseInsensitive))
        return sentence;
    return sentence + QStringLiteral("\n\n") + engineMessage;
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

QString connectionLostText(const QString &reason, bool transactionWasOpen)
{
    // The drivers' own "Connection lost" errors already say so: one prefix, not two.
    const QString prefix = QStringLiteral("Connection lost");
    const QString lost = reason.startsWith(prefix) ? reason : prefix + QStringLiteral(": ") + reason;
    QString text = withSentence(lost, QStringLiteral("Reconnect to continue."));
    if (transactionWasOpen)
        text += QStringLiteral(" The previous transaction was interrupted; check its outcome before retrying writes.");
    return text;
}

} // namespace marlox
