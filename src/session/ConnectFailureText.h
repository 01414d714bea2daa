#pragma once

#include <QString>

namespace marlox {

// Failure texts of a connection where the engine's own words leave the user guessing.

// Whether the engine refused because the client sent no password at all (libpq's
// "no password supplied", MySQL's and MariaDB's "using password: NO").
bool refusedForMissingPassword(const QString &engineMessage);

// The failure of a connection with no saved password: what is missing and where to give
// it, then the engine's words where they tell more than that.
QString withoutSavedPasswordText(const QString &engineMessage);

// "The keyring could not be read (<reason>)": the start of what every reader of saved
// secrets says when the keyring failed, which is not the same as nothing saved.
QString keyringUnreadableText(const QString &reason);

// The failure of a connection tried without its secrets because the keyring could not
// be read: that and why first, the engine's words after.
QString withUnreadableKeyringText(const QString &reason, const QString &engineMessage);

// The connection's SSH tunnel has gone; `reason` is what ssh last said.
QString tunnelClosedText(const QString &reason);

// What a session that lost its connection says: "Connection lost: " and `reason` (once,
// however the driver worded it), that the user reconnects, and whether a transaction
// was cut off with it.
QString connectionLostText(const QString &reason, bool transactionWasOpen);

} // namespace marlox
