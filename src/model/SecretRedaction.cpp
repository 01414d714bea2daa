/*
 * Masks secrets inside a text and clears a string that holds one.
 */
#include "model/SecretRedaction.h"

namespace marlox {

QString withoutSecrets(QString text, std::initializer_list<const std::optional<QString> *> secrets)
{
    for (const std::optional<QString> *secret : secrets) {
        if (*secret && !(*secret)->isEmpty())
            text.replace(**secret, QStringLiteral("********"));
    }
    return text;
}

void wipe(QString &secret)
{
    // On a shared buffer fill() would detach first and overwrite only a new copy.
    if (secret.isDetached())
        secret.fill(QChar(u'\0'));
    secret.clear();
}

} // namespace marlox
