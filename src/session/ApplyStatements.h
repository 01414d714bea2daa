#pragma once

#include "model/PendingChanges.h"
#include "model/SQLDialect.h"
#include "model/Schema.h"

#include <QStringList>

namespace marlox {

// What the statements of a table tab's apply are made of, taken from the tab at once.
// Building them reads nothing of the tab: it may run off the GUI thread, as it must
// where a staged value is megabytes long.
struct ApplyStatements {
    bool mongo = false;
    SQLDialect dialect;
    TableRef table;
    RowIdentifier identifier;
    PendingChanges pending;
    EditLiterals literals; // the SQL engines'
    MongoTypes types;      // MongoDB's

    // Staged values up to this many characters in all are built where they are asked for:
    // at once, with no trip beside the window.
    static constexpr qsizetype kBuiltInPlace = 65'536;
    bool buildsInPlace() const { return pending.textLength() <= kBuiltInPlace; }

    // One statement (MongoDB: command) per staged change, in the order they run.
    QStringList build() const;
    // The statements of `change` alone, made of the same columns and literals.
    QStringList build(const PendingChanges &change) const;
};

} // namespace marlox
