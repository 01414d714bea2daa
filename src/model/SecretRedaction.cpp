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

} // namespace marlox
