/*
 * Hands each caller its own QSettings, built in place since QSettings cannot be copied.
 */
#include "platform/UserDefaults.h"

namespace marlox {

QSettings userDefaults()
{
    return QSettings(QStringLiteral("Marlox"), QStringLiteral("Tovarin"));
}

} // namespace marlox
