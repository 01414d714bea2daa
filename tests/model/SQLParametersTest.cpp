#include "model/SQLText.h"

#include <gtest/gtest.h>

#include <string>

using namespace marlox;
using Flavour = SQLText::Flavour;

namespace {

// Placeholders as "name@lower..upper" separated by spaces.
std::string found(const QString &text, Flavour flavour = Flavour::standard)
{
    std::string out;
    for (const SQLText::Parameter &p : SQLText::parameterTokens(text, flavour)) {
        if (!out.empty())
            out += ' ';
        out += p.name.toStdString() + "@" + std::to_string(p.range.lowerBound) + ".." + std::to_string(p.range.upperBound);
    }
    return out;
}

} // namespace

TEST(SQLParameters, Placeholders)
{
    struct Case {
        const char *text;
        const char *placeholders;
    };
    const Case cases[] = {
        {"SELECT * FROM t WHERE id = :id AND a = :id", "id@27..30 id@39..42"},
        {":LIMIT", "LIMIT@0..6"},
        {"(:a,:b)", "a@1..3 b@4..6"},
        {"${name}", "name@0..7"},
        {"x = ${a} + :b", "a@4..8 b@11..13"},
        {":\"Quoted Name\"", "\"Quoted Name\"@0..14"},
        {":`bq`", "`bq`@0..5"},
        {"':x':y", "y@4..6"},          // a string before the colon does not count as a word
        {":名前", "名前@0..3"},
        // Not placeholders.
        {"a::int", ""},                  // a cast
        {"x=:id", ""},                   // the colon is part of the operator "=:"
        {"a := 1", ""},
        {"a:b", ""},                     // a word glued before it
        {"[1:2]", ""},                   // a number glued before it
        {": id", ""}, {":1", ""}, {":'x'", ""},
        {"$ {name}", ""}, {"${ name}", ""}, {"${1}", ""},
        {"':id' -- :id\n/* :id */ \":id\"", ""},
        {"$$ :id $$", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(found(QString::fromUtf8(c.text)), c.placeholders) << "text: " << c.text;
}

TEST(SQLParameters, NamesAreDistinctInFirstUseOrder)
{
    EXPECT_EQ(SQLText::parameters(QStringLiteral("SELECT :b, :a, ${b}, :B, :a")),
              (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("B")}));
    EXPECT_TRUE(SQLText::parameters(QStringLiteral("SELECT 1")).isEmpty());
}

TEST(SQLParameters, SubstitutionReplacesEachOccurrenceInOrder)
{
    QStringList calls;
    const auto replacement = [&calls](const QString &name) {
        calls.append(name);
        return name == u"a" ? QStringLiteral("1") : QStringLiteral("'x'");
    };
    EXPECT_EQ(SQLText::substitute(QStringLiteral("WHERE a = :a AND b = ${b} OR c = :a"), replacement),
              QStringLiteral("WHERE a = 1 AND b = 'x' OR c = 1"));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}));

    // Cutting works in UTF-16 units, so text after a non-BMP character stays intact.
    EXPECT_EQ(SQLText::substitute(QStringLiteral("SELECT '😀', :v, '😀'"), [](const QString &) { return QStringLiteral("42"); }),
              QStringLiteral("SELECT '😀', 42, '😀'"));

    const QString plain = QStringLiteral("SELECT a::int, ':x' FROM t");
    EXPECT_EQ(SQLText::substitute(plain, [](const QString &) { return QStringLiteral("!"); }), plain);
}

TEST(SQLParameters, MySQLTextsFindPlaceholdersAfterEscapedQuotes)
{
    const QString text = QStringLiteral("SELECT 'It\\'s :x', :y");
    EXPECT_EQ(found(text, Flavour::mySQL), "y@19..21");
    // Read by the general rules the literal closes early: the ":x" inside it is taken for a
    // placeholder and the real one after it is lost in an unterminated string.
    EXPECT_EQ(found(text), "x@14..16");
    EXPECT_EQ(SQLText::substitute(text, [](const QString &) { return QStringLiteral("7"); }, Flavour::mySQL),
              QStringLiteral("SELECT 'It\\'s :x', 7"));
}

TEST(SQLSafety, DestructiveStatements)
{
    struct Case {
        const char *statement;
        bool unsafe;
    };
    const Case cases[] = {
        {"DELETE FROM t", true},
        {"DELETE FROM t WHERE id = 1", false},
        {"delete from t where x", false},
        {"UPDATE t SET a = 1", true},
        {"UPDATE t SET a = 1 WHERE id = 2", false},
        {"UPDATE t SET a = (SELECT b FROM u WHERE c)", true},  // WHERE only inside parentheses
        {"UPDATE t SET a = (1)) WHERE x", true},  // an unbalanced ")" leaves the WHERE off depth 0
        {"drop table t", true},
        {"truncate t", true},
        {"/* note */ DROP TABLE t", true},
        {"-- note\nDELETE FROM t", true},
        {"DELETE FROM t -- WHERE id = 1", true},
        {"DELETE FROM t WHERE", false},
        {"WITH x AS (DELETE FROM t) SELECT 1", false},  // judged by its first keyword
        {"\"DROP\" TABLE t", false},
        {"SELECT 1", false},
        {"INSERT INTO t VALUES (1)", false},
        {"ALTER TABLE t DROP COLUMN a", false},
        {"", false},
        {"   ", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SQLText::isUnsafe(QString::fromUtf8(c.statement)), c.unsafe) << c.statement;
}

TEST(SQLSafety, StatementsThatMayChangeData)
{
    struct Case {
        const char *statement;
        bool changes;
    };
    const Case cases[] = {
        {"SELECT 1", false},
        {"INSERT INTO t VALUES (1)", true},
        {"SELECT CASE WHEN a THEN 1 END FROM t", true},  // END counts wherever it stands
        {"SELECT replace(a, 'x', 'y') FROM t", true},
        {"merge into t using u on true", true},
        {"call p()", true},
        {"SELECT 'drop'", false},
        {"SELECT \"drop\" FROM t", false},
        {"-- delete\nSELECT 1 /* update */", false},
        {"SELECT dropped FROM t", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SQLText::mayChangeData(QString::fromUtf8(c.statement)), c.changes) << c.statement;

    // A MySQL comment hides its words only when the text is read as MySQL.
    EXPECT_FALSE(SQLText::mayChangeData(QStringLiteral("SELECT 1 # delete later"), Flavour::mySQL));
    EXPECT_TRUE(SQLText::mayChangeData(QStringLiteral("SELECT 1 # delete later")));
}
