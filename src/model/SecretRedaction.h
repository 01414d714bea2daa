#pragma once

#include <QString>

#include <initializer_list>
#include <optional>

namespace marlox {

// The text with every occurrence of the given secrets masked. A secret must never reach
// a log, a state or the screen, even when a driver or a server echoes it back inside an
// error text. Absent and empty secrets are skipped.
QString withoutSecrets(QString text, std::initializer_list<const std::optional<QString> *> secrets);

// Overwrites the characters a secret occupied, when this string alone holds them, then
// lets go of it. A shared buffer belongs to someone else and is only released.
void wipe(QString &secret);

} // namespace marlox
