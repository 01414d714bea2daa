#pragma once

#include "model/Schema.h"

#include <QUrl>
#include <QUuid>

#include <optional>

namespace marlox {

// Requests that open a sheet of the main window. Whoever makes one gives it a fresh id;
// `sessionID` is the connection concerned.

struct ImportRequest {
    QUuid id;
    QUuid sessionID;
    std::optional<QUrl> fileURL;
    std::optional<TableRef> table; // an existing table to import into

    friend bool operator==(const ImportRequest &, const ImportRequest &) = default;
};

struct DesignRequest {
    QUuid id;
    QUuid sessionID;
    std::optional<TableRef> table; // none designs a new table

    friend bool operator==(const DesignRequest &, const DesignRequest &) = default;
};

struct TransferRequest {
    QUuid id;
    QUuid sessionID;
    TableRef table;

    friend bool operator==(const TransferRequest &, const TransferRequest &) = default;
};

struct BackupRequest {
    QUuid id;
    QUuid sessionID;
    bool restore = false; // restore rather than back up

    friend bool operator==(const BackupRequest &, const BackupRequest &) = default;
};

} // namespace marlox
