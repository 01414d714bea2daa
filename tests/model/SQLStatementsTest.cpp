#include "model/SQLText.h"

#include <gtest/gtest.h>

#include <string>

using namespace marlox;
using Flavour = SQLText::Flavour;

namespace {

// Statements as "sql@range/chunk" lines.
std::string split(const QString &text, Flavour flavour = Flavour::standard)
{
    std::string out;
    for (const SQLText::Statement &s : SQLText::statements(text, flavour)) {
        out += s.sql(text).toStdString() + "@" + std::to_string(s.range.lowerBound) + ".." + std::to_string(s.range.upperBound)
            + "/" + std::to_string(s.chunk.lowerBound) + ".." + std::to_string(s.chunk.upperBound) + "\n";
    }
    return out;
}

} // namespace

TEST(SQLStatements, Splitting)
{
    struct Case {
        const char *text;
        const char *statements;
    };
    const Case cases[] = {
        {"", ""},
        {"SELECT 1; SELECT 2", "SELECT 1@0..8/0..9\nSELECT 2@10..18/9..18\n"},
        {";;", ""},
        {"-- only a comment", ""},
        {"   \n ", ""},
        // Comments around a statement stay outside its range but inside its chunk.
        {"/* a */ SELECT 1 /* b */;", "SELECT 1@8..16/0..25\n"},
        {"SELECT 1 -- trailing\n", "SELECT 1@0..8/0..21\n"},
        {"SELECT 1;  -- after", "SELECT 1@0..8/0..9\n"},
        // Skipped empty statements move the chunk start.
        {";; SELECT 1", "SELECT 1@3..11/2..11\n"},
        {"SELECT ';' AS x; SELECT \";\"", "SELECT ';' AS x@0..15/0..16\nSELECT \";\"@17..27/16..27\n"},
        {"SELECT /* ; */ 1", "SELECT /* ; */ 1@0..16/0..16\n"},
        {"CREATE FUNCTION f() RETURNS int AS $$ BEGIN x; y; END $$ LANGUAGE sql; SELECT 1",
         "CREATE FUNCTION f() RETURNS int AS $$ BEGIN x; y; END $$ LANGUAGE sql@0..69/0..70\nSELECT 1@71..79/70..79\n"},
        // No block awareness: inner semicolons of BEGIN … END split.
        {"BEGIN SELECT 1; END", "BEGIN SELECT 1@0..14/0..15\nEND@16..19/15..19\n"},
        // Ranges count UTF-16 units: the emoji is two.
        {"SELECT '😀'; SELECT 2", "SELECT '😀'@0..11/0..12\nSELECT 2@13..21/12..21\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(split(QString::fromUtf8(c.text)), c.statements) << "text: " << c.text;
}

TEST(SQLStatements, MySQLTextsSplitWhereTheServerDoes)
{
    const QString escaped = QStringLiteral("SELECT 'It\\'s; here'; SELECT 2");
    EXPECT_EQ(split(escaped, Flavour::mySQL), "SELECT 'It\\'s; here'@0..20/0..21\nSELECT 2@22..30/21..30\n");
    // Read by the general rules the quote closes early and the split lands inside the literal.
    EXPECT_EQ(SQLText::statements(escaped).first().sql(escaped), QStringLiteral("SELECT 'It\\'s"));

    const QString hash = QStringLiteral("SELECT 1 # first; not a split\n;SELECT 2");
    EXPECT_EQ(split(hash, Flavour::mySQL), "SELECT 1@0..8/0..31\nSELECT 2@31..39/31..39\n");
    EXPECT_EQ(SQLText::statements(hash).size(), 3);

    // Under NO_BACKSLASH_ESCAPES the backslash is text and the quote after it closes the
    // literal; "#" still starts a comment.
    const QString windowsPath = QStringLiteral("SELECT 'C:\\'; SELECT \"x\\\" # ;\n; SELECT 3");
    EXPECT_EQ(SQLText::statements(windowsPath, Flavour::mySQLNoBackslashEscapes).size(), 3);
    EXPECT_EQ(SQLText::statements(windowsPath, Flavour::mySQL).size(), 1);
}

TEST(SQLStatements, StatementUnderCursor)
{
    const QString text = QStringLiteral("SELECT 1; SELECT 2");
    struct Case {
        qsizetype cursor;
        const char *sql;
    };
    const Case cases[] = {
        {0, "SELECT 1"}, {8, "SELECT 1"},
        {9, "SELECT 1"},   // right after the semicolon
        {10, "SELECT 2"},  // in the next statement's leading space
        {18, "SELECT 2"}, {100, "SELECT 2"},
        {-1, "SELECT 2"},  // outside every chunk: the last statement
    };
    for (const Case &c : cases) {
        const std::optional<SQLText::Statement> found = SQLText::statement(c.cursor, text);
        ASSERT_TRUE(found) << c.cursor;
        EXPECT_EQ(found->sql(text).toStdString(), c.sql) << "cursor " << c.cursor;
    }

    EXPECT_FALSE(SQLText::statement(0, QString()));
    EXPECT_FALSE(SQLText::statement(3, QStringLiteral(";; -- nothing")));

    // Empty statements between two are absorbed by the following one.
    const QString gaps = QStringLiteral("SELECT 1;;; SELECT 2; ");
    EXPECT_EQ(SQLText::statement(10, gaps)->sql(gaps), QStringLiteral("SELECT 2"));
    EXPECT_EQ(SQLText::statement(22, gaps)->sql(gaps), QStringLiteral("SELECT 2"));
}
