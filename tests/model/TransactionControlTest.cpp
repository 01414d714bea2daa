/*
 * Checks what readTransactionControl() makes of a single statement: a kind, a chain flag and a
 * savepoint name, or nothing when the statement is not transaction control. The table runs with
 * the default flavour, and one more call passes the MySQL flavour for its backtick quotes.
 */
#include "model/TransactionControl.h"

#include <gtest/gtest.h>

using namespace marlox;

namespace {

using Kind = TransactionControl::Kind;

} // namespace

// What each way of writing transaction control reads as, savepoint names as the engines
// compare them.
TEST(TransactionControl, ReadsEveryFormOfTransactionControl)
{
    struct Case {
        const char *statement;
        std::optional<TransactionControl> control;
    };
    // Unquoted savepoint names are folded to lower case, while quoted ones keep their case and a
    // doubled quote becomes one, so "Mixed""Case" reads as Mixed"Case. The first word alone does
    // not decide: PREPARE TRANSACTION counts but PREPARE stmt FROM does not, and the END of a CASE
    // inside a SELECT is no commit. The 'x' of PREPARE TRANSACTION is not kept as a name.
    const Case cases[] = {
        {"BEGIN", TransactionControl{Kind::begin, false, {}}},
        {"start transaction read write", TransactionControl{Kind::begin, false, {}}},
        {"COMMIT", TransactionControl{Kind::commit, false, {}}},
        {"END WORK", TransactionControl{Kind::commit, false, {}}},
        {"COMMIT AND CHAIN", TransactionControl{Kind::commit, true, {}}},
        {"commit work and no chain", TransactionControl{Kind::commit, false, {}}},
        {"ROLLBACK TRANSACTION AND CHAIN", TransactionControl{Kind::rollback, true, {}}},
        {"ABORT", TransactionControl{Kind::rollback, false, {}}},
        {"SAVEPOINT Before_Update", TransactionControl{Kind::savepoint, false, QStringLiteral("before_update")}},
        {"SAVEPOINT \"Mixed\"\"Case\"", TransactionControl{Kind::savepoint, false, QStringLiteral("Mixed\"Case")}},
        {"RELEASE SAVEPOINT s", TransactionControl{Kind::release, false, QStringLiteral("s")}},
        {"release S", TransactionControl{Kind::release, false, QStringLiteral("s")}},
        {"ROLLBACK TO SAVEPOINT s", TransactionControl{Kind::rollbackToSavepoint, false, QStringLiteral("s")}},
        {"ROLLBACK WORK TO s", TransactionControl{Kind::rollbackToSavepoint, false, QStringLiteral("s")}},
        {"PREPARE TRANSACTION 'x'", TransactionControl{Kind::prepare, false, {}}},
        {"PREPARE stmt FROM 'SELECT 1'", std::nullopt},
        {"SELECT CASE WHEN a THEN 1 END FROM t", std::nullopt},
        {"-- only a comment", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(readTransactionControl(QString::fromUtf8(c.statement)), c.control);
    }
    // Backticks quote a name in MySQL, so the capital in Back must survive.
    EXPECT_EQ(readTransactionControl(QStringLiteral("SAVEPOINT `Back`"), SQLText::Flavour::mySQL),
              (TransactionControl{Kind::savepoint, false, QStringLiteral("Back")}));
}
