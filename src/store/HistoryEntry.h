#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <optional>

namespace marlox {

// One executed statement as the query history keeps it. `id` is the store's row id:
// it grows with every insert and orders the history; a new entry carries 0.
struct HistoryEntry {
    qint64 id = 0;
    std::optional<QUuid> connectionID;
    QString sql;
    QDateTime startedAt;
    // None when the engine could not time the statement apart from the rest of its script.
    std::optional<qint64> durationMs;
    bool ok = false;
    std::optional<QString> error;
    std::optional<qint64> rowCount;

    friend bool operator==(const HistoryEntry &, const HistoryEntry &) = default;
};

size_t qHash(const HistoryEntry &entry, size_t seed = 0);

} // namespace marlox
