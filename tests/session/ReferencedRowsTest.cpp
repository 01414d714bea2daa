/*
 * Checks the search for rows that a foreign key can point to, against live tables. ReferencedTable
 * builds a parent table and a child whose key refers to it, reads that key back through the
 * session, and passes it to searchReferencedRows. Each test then compares the first column of the
 * rows found with the ids it expects. An engine that can't be opened leaves the helper false, so a
 * test must check it before searching.
 */
#include "session/EditFixture.h"
#include "session/ReferencedRows.h"
#include "support/RunTask.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// A referenced table with awkward values and a referencing table with a real foreign key.
struct ReferencedTable {
    explicit ReferencedTable(Engine engine, const QString &columns, const QString &rows)
        : fixture(EditFixture::open(engine, columns, rows))
    {
        if (!fixture)
            return;
        child = fixture->name + QStringLiteral("_c");
        const SQLDialect dialect = fixture->other->dialect();
        fixture->outside(QStringLiteral("CREATE TABLE ") + dialect.quoteIdentifier(child)
                         + QStringLiteral(" (id INTEGER PRIMARY KEY, owner INTEGER REFERENCES ")
                         + dialect.quoteIdentifier(fixture->name) + QStringLiteral("(id))"));
        // A fresh connection, sure to see the new table's key.
        fixture->session->disconnect();
        connectOrFail(fixture->session);
        // Copying the parent's reference and changing only the name looks the child up in the same
        // place as the parent.
        TableRef childRef = fixture->table;
        childRef.name = child;
        const QList<ForeignKeyInfo> keys = runTask(fixture->session->foreignKeys(childRef));
        // gtest's ASSERT macros return from the function, which a constructor can't do, so a
        // missing key is recorded here and `key` keeps its default.
        EXPECT_EQ(keys.size(), 1);
        if (!keys.isEmpty())
            key = keys.first();
    }
    // The body runs before the members are destroyed, so the fixture's second connection is still
    // there to drop the child.
    ~ReferencedTable()
    {
        if (fixture)
            fixture->other->run(QStringLiteral("DROP TABLE IF EXISTS ") + fixture->other->dialect().quoteIdentifier(child));
    }
    explicit operator bool() const { return fixture != nullptr; }

    // The first column of every row found.
    QStringList search(const QString &text) const
    {
        const QList<QueryResult> results = runTask(searchReferencedRows(fixture->session, key, text, CancelToken()));
        EXPECT_EQ(results.size(), 1);
        QStringList ids;
        if (results.isEmpty())
            return ids;
        EXPECT_FALSE(results.first().error.has_value()) << results.first().error->message.toStdString();
        for (const ResultRow &row : results.first().rows)
            ids.append(row.values.value(0).value_or(QStringLiteral("NULL")));
        return ids;
    }

    std::unique_ptr<EditFixture> fixture;
    QString child;
    ForeignKeyInfo key;
};

// Rows 1 and 2 differ only if "%" is taken literally: as a wildcard, "50%" would match "500 off"
// too. Row 5 has a NULL code, which must not stop its label from matching.
const QString kColumns = QStringLiteral("id INTEGER PRIMARY KEY, label TEXT, code TEXT");
const QString kRows = QStringLiteral("(1, '50% off', 'a'), (2, '500 off', 'b'), (3, 'it''s', 'c'), "
                                     "(4, 'A_B', 'd'), (5, 'AxB', NULL)");

} // namespace

TEST(ReferencedRowsTest, SearchTermsMatchThemselvesOnEachEngine)
{
    for (Engine engine : {Engine::sqlite, Engine::postgres, Engine::mariadb}) {
        SCOPED_TRACE(engineName(engine));
        ReferencedTable table(engine, kColumns, kRows);
        if (!table)
            continue;
        EXPECT_EQ(table.key.refColumn, QStringLiteral("id"));
        // Blank text filters nothing and gives every row, in id order.
        EXPECT_EQ(table.search(QStringLiteral("  ")), (QStringList{"1", "2", "3", "4", "5"}));
        EXPECT_EQ(table.search(QStringLiteral("50%")), QStringList{"1"});
        // The space and tab around the term are trimmed, while the quote inside it has to survive
        // quoting.
        EXPECT_EQ(table.search(QStringLiteral(" it's\t")), QStringList{"3"});
        EXPECT_EQ(table.search(QStringLiteral("a_b")), (QStringList{"4", "5"})); // "_" is any one character
        EXPECT_EQ(table.search(QStringLiteral("4")), QStringList{"4"}); // numbers are searched as text
    }
}

TEST(ReferencedRowsTest, QuotesUnderNoBackslashEscapesRunNothingElse)
{
    // The C++ literal puts two backslashes in the SQL, which MariaDB's default mode stores as one.
    ReferencedTable table(Engine::mariadb, kColumns,
                          kRows + QStringLiteral(", (6, 'back\\\\slash', 'e')"));
    if (!table)
        GTEST_SKIP();
    // The mode lasts only as long as the connection, so it is set after the constructor has
    // inserted the rows and reconnected.
    runTask(table.fixture->session->run(QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"),
                                        std::nullopt, nullptr, false));
    ASSERT_EQ(table.fixture->session->dialect().quoteLiteral(QStringLiteral("\\")), QStringLiteral("'\\'"));

    // With backslash escapes assumed, \' would end the literal and the rest would run.
    const QString attack = QStringLiteral("\\' OR 1=1; DROP TABLE ") + table.child + QStringLiteral("; -- ");
    // The whole text is one search term that no row contains, hence an empty result without an
    // error.
    EXPECT_EQ(table.search(attack), QStringList());
    EXPECT_EQ(table.search(QStringLiteral("k\\s")), QStringList{"6"});
    EXPECT_EQ(table.search(QStringLiteral("it's")), QStringList{"3"});
    // Counting the child's rows succeeds only if the table still exists.
    const SqlOutcome still = table.fixture->other->run(QStringLiteral("SELECT COUNT(*) FROM ") + table.child);
    EXPECT_TRUE(still.error.isEmpty()) << still.error.toStdString();
    EXPECT_EQ(table.fixture->dump().size(), 6);
}

TEST(ReferencedRowsTest, OnlyTheFirstSixColumnsAreSearched)
{
    // The id counts as the first column, so "six" sits in the sixth and "seven" just past the
    // limit.
    ReferencedTable table(Engine::sqlite,
                          QStringLiteral("id INTEGER PRIMARY KEY, c2 TEXT, c3 TEXT, c4 TEXT, c5 TEXT, c6 TEXT, c7 TEXT"),
                          QStringLiteral("(1, '', '', '', '', 'six', 'seven'), (2, '', '', '', '', '', '')"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table.search(QStringLiteral("six")), QStringList{"1"});
    EXPECT_EQ(table.search(QStringLiteral("seven")), QStringList());
}

TEST(ReferencedRowsTest, RefusalsAreThrown)
{
    ReferencedTable table(Engine::sqlite, kColumns, kRows);
    ASSERT_TRUE(table);
    table.fixture->session->disconnect();
    try {
        // The refusal arrives as an exception and not as a result carrying an error, so returning
        // normally fails the test.
        runTask(searchReferencedRows(table.fixture->session, table.key, QString(), CancelToken()));
        ADD_FAILURE() << "no refusal";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message, QStringLiteral("Not connected"));
    }
}
