#pragma once

#include "model/SQLText.h"

#include <QString>

#include <optional>

namespace marlox {

// What one statement does to the transaction of its connection, read from its words.
struct TransactionControl {
    enum class Kind {
        begin,
        commit,
        rollback,
        savepoint,
        release,
        rollbackToSavepoint,
        // PostgreSQL's PREPARE TRANSACTION: the transaction ends here, neither committed
        // nor rolled back yet.
        prepare,
    };
    Kind kind = Kind::begin;
    // COMMIT or ROLLBACK AND CHAIN: the next transaction opens as this one ends.
    bool chain = false;
    // The savepoint that SAVEPOINT, RELEASE or ROLLBACK TO names, as the engines compare
    // names: a plain name folded to lower case, a quoted one as written.
    QString savepoint;

    friend bool operator==(const TransactionControl &, const TransactionControl &) = default;
};

// Nothing for a statement that neither opens, ends nor divides a transaction. A
// statement's first word decides; where it is none of the transaction words, the first
// keyword does (BEGIN, COMMIT or END, ROLLBACK), so that a SELECT whose CASE ends with
// END is no COMMIT.
std::optional<TransactionControl> readTransactionControl(const QString &statement,
                                                         SQLText::Flavour flavour = SQLText::Flavour::standard);

} // namespace marlox
