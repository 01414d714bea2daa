#pragma once

#include "model/ConnectionConfig.h"

#include <QString>

namespace marlox {

// The texts of one connection row of the rail, which the connection picker shares in
// part. The row itself is painted by RailDelegate.
struct RailRow {
    // The monogram of a name: the first user-perceived characters of its first two words
    // (split at space, "-", "_", ".", "(" and ")"), or of its only word the first two,
    // upper-cased with full case mapping; "?" when there is no word.
    static QString badge(const QString &name);
    // "user@host:port/database" (no "user@" without a user, no ":port" without a port);
    // a SQLite file's path with the home folder as "~".
    static QString endpoint(const ConnectionConfig &config);
    // The endpoint, " · ssh" at the end for a server reached through a tunnel.
    static QString subtitle(const ConnectionConfig &config);
    // The display name, the environment word in brackets, and the subtitle below.
    static QString helpText(const ConnectionConfig &config);
    // The row's leading symbol: a lock for a server reached through a tunnel, else its
    // engine's own, so a list of several engines reads at a glance.
    static QString symbol(const ConnectionConfig &config);
};

// A path with the user's home folder written as "~".
QString abbreviatingHome(const QString &path);

} // namespace marlox
