#pragma once

#include "model/ConnectionConfig.h"

#include <QString>

#include <optional>

namespace marlox {

// A pasted connection text read into a record. The password is never part of the
// record; the caller keeps it (in the keyring) itself.
struct ParsedConnection {
    ConnectionConfig config;
    std::optional<QString> password;
    // The text after the host's last ":" when it is no port number: the host then keeps
    // it and the port is the engine's default, which the caller should say.
    std::optional<QString> unreadPort;
};

// Connection URLs (postgres, postgresql, mysql, mariadb, mongodb, mongodb+srv) and
// PostgreSQL keyword=value strings, read into a record and written back as a URL.
class ConnectionString {
public:
    ConnectionString() = delete;

    // Nothing for an empty text, a text that is neither a URL nor holds "=", or a URL
    // of an unknown scheme.
    static std::optional<ParsedConnection> parse(const QString &text);
    // A SQLite record is its bare file path. Never fails.
    static QString render(const ConnectionConfig &config, const std::optional<QString> &password);
    // The text as it stands but with every place that spells the password (a URL's user
    // information, a "password" query item, a password keyword) replaced by a mask.
    static QString withPasswordMasked(const QString &text);
    static const QString passwordMask;

private:
    static std::optional<ParsedConnection> parseURL(const QString &text);
    static std::optional<ParsedConnection> parseKeyValue(const QString &text);
};

} // namespace marlox
