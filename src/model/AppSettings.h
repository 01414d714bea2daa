#pragma once

#include <QByteArray>

#include <optional>

namespace marlox {

// The user's settings, kept as one JSON object under the store's key "settings".
struct AppSettings {
    qint64 pageSize = 10;        // rows per page of a new table tab
    double editorFontSize = 13.0; // points
    bool autocomplete = true;
    bool aiEnabled = true;
    bool warnDestructive = true; // ask before running a destructive statement

    // All five keys, numbers as JSON numbers and flags as true or false.
    QByteArray toJson() const;
    // Strict: every key present with its type, or nothing at all (there is no per-key
    // default).
    static std::optional<AppSettings> fromJson(const QByteArray &json);

    friend bool operator==(const AppSettings &, const AppSettings &) = default;
};

} // namespace marlox
