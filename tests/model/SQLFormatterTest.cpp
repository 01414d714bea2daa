/*
 * Pins the exact text the formatter returns for short SQL inputs, line breaks and indents
 * included. Each test passes a table of inputs and expected texts to one helper, which formats
 * every row in a single flavour and compares strings. The rows share no state, so their order is
 * free. Whole texts are compared, so changing one layout rule can break rows in several tests.
 */
#include "model/SQLText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace marlox;
using Flavour = SQLText::Flavour;

namespace {

struct FormatCase {
    const char *text;
    const char *formatted;
};

// A mismatch does not stop the loop, so one run reports every row that differs. All failures come
// from the same source line, hence the input printed with each.
void expectFormats(const std::vector<FormatCase> &cases, Flavour flavour = Flavour::standard)
{
    for (const FormatCase &c : cases)
        EXPECT_EQ(SQLText::format(QString::fromUtf8(c.text), flavour).toStdString(), c.formatted) << "text: " << c.text;
}

} // namespace

// List items after the first are indented by seven blanks, the width of "SELECT ", and AND by two.
// Inside parentheses neither commas nor clause words break the line, as (select y from c) shows.
TEST(SQLFormatter, ClausesStartLines)
{
    expectFormats({
        {"", ""},
        {"select a, b from t where x = 1 and y between 1 and 5 order by a",
         "SELECT a,\n       b\nFROM t\nWHERE x = 1\n  AND y BETWEEN 1 AND 5\nORDER BY a"},
        {"select * from a left join b on a.id = b.id where a.x in (select y from c)",
         "SELECT *\nFROM a\nLEFT JOIN b ON a.id = b.id\nWHERE a.x IN (SELECT y FROM c)"},
        {"insert into t (a, b) values (1, 'x')", "INSERT INTO t (a, b)\nVALUES (1, 'x')"},
        {"select * from a left outer join b using (id) cross join c",
         "SELECT *\nFROM a\nLEFT OUTER JOIN b USING (id)\nCROSS JOIN c"},
        {"update t set a = 1 where id = 2 returning *", "UPDATE t\nSET a = 1\nWHERE id = 2\nRETURNING *"},
        {"select 1 union all select 2", "SELECT 1\nUNION ALL SELECT 2"},
        {"select a from t group by a having count(*) > 1 limit 5 offset 10",
         "SELECT a\nFROM t\nGROUP BY a\nHAVING count(*) > 1\nLIMIT 5\nOFFSET 10"},
        {"  \n select 1 \n ", "SELECT 1"},
    });
}

// An AND that joins the bounds of a BETWEEN stays on its line; one that joins conditions starts a
// new line. In "between 1 and 5" one token parts the two words, so BETWEEN is found; in "between b
// + c + 1 and 5" five do, blanks aside, so it is not.
TEST(SQLFormatter, AndOrAndBetween)
{
    expectFormats({
        {"select x from t where a between 1 and 5 and b = 2 or c",
         "SELECT x\nFROM t\nWHERE a BETWEEN 1 AND 5\n  AND b = 2\n  OR c"},
        // Only the four tokens before an AND are searched for its BETWEEN.
        {"select x from t where a between b + c + 1 and 5",
         "SELECT x\nFROM t\nWHERE a BETWEEN b + c + 1\n  AND 5"},
        {"select x from t where (a = 1 and b = 2)", "SELECT x\nFROM t\nWHERE (a = 1 AND b = 2)"},
    });
}

// Whatever follows a line comment must go on a new line, or it would become part of the comment.
// The lexer keeps the carriage return of a \r\n ending inside the comment token, so it has to be
// trimmed here.
TEST(SQLFormatter, StatementsAndComments)
{
    expectFormats({
        {"SELECT 1; SELECT 2", "SELECT 1;\n\nSELECT 2"},
        {"UPDATE t SET a = 1; DELETE FROM t", "UPDATE t\nSET a = 1;\nDELETE\nFROM t"},
        {"select a, -- first\nb from t", "SELECT a,\n       -- first\n       b\nFROM t"},
        // A line comment ends its line; a clause word after it then starts another.
        {"select a -- note   \nfrom t", "SELECT a -- note\n\nFROM t"},
        {"select /* keep */ a from t", "SELECT /* keep */ a\nFROM t"},
        {"select 1 -- last", "SELECT 1 -- last"},
        {"select 1 -- c\r\n", "SELECT 1 -- c"},
        {"\r\nselect 1\t\r\n", "SELECT 1"},
    });
}

TEST(SQLFormatter, TokenSpacing)
{
    expectFormats({
        {"select count(*) from t", "SELECT count(*)\nFROM t"},
        {"select a = -1", "SELECT a = - 1"},
        {"select t.key from t", "SELECT t. KEY\nFROM t"},
        {"select a::int, b :: text", "SELECT a::int,\n       b::text"},
        {"select x<>y, x||y", "SELECT x <> y,\n       x || y"},
        {"select * from t where a in(1,2) and exists(select 1)",
         "SELECT *\nFROM t\nWHERE a IN (1, 2)\n  AND EXISTS (SELECT 1)"},
        {"select $$a ; b$$, 'it''s', \"Col\"", "SELECT $$a ; b$$,\n       'it''s',\n       \"Col\""},
    });
}

// The lexer cuts ${id} into four tokens, so the formatter has to put such names back together
// without blanks. A sign with blanks around it, as in a @ b, is still spaced as an operator.
TEST(SQLFormatter, PlaceholdersAndVariablesStayWhole)
{
    expectFormats({
        {"select * from t where id = :id", "SELECT *\nFROM t\nWHERE id = :id"},
        {"select * from t where id in (:a,:b)", "SELECT *\nFROM t\nWHERE id IN (:a, :b)"},
        {"select ${id}, ${ID}", "SELECT ${id},\n       ${ID}"},
        // A keyword used as a name keeps its spelling, so the name asked for stays the same.
        {"select * from t limit :limit", "SELECT *\nFROM t\nLIMIT :limit"},
        // Positional and named parameters of the engines, and MySQL variables.
        {"prepare p as select * from t where id = $1", "prepare p AS SELECT *\nFROM t\nWHERE id = $1"},
        {"select ?1, $name, @p", "SELECT ?1,\n       $name,\n       @p"},
        {"set @end = 1; select @end, @@session.sql_mode, @'my var'",
         "SET @end = 1;\n\nSELECT @end,\n       @@session.sql_mode,\n       @'my var'"},
        {"select a @ b, a @> b", "SELECT a @ b,\n       a @> b"},
    });
    const QString query = QStringLiteral("select * from t where a = :a and b = ${b} and c = :\"C\"");
    EXPECT_EQ(SQLText::parameters(SQLText::format(query)), SQLText::parameters(query));
}

// A prefix stays against the quote it touches, and a blank between them is kept: closing up e '\n'
// would turn it into an escape string.
TEST(SQLFormatter, PrefixedLiteralsStayWhole)
{
    expectFormats({
        {"select X'1F', b'101', N'name', _utf8mb4'x'", "SELECT X'1F',\n       b'101',\n       N'name',\n       _utf8mb4'x'"},
        {"select e '\\n', x '1F'", "SELECT e '\\n',\n       x '1F'"},
        {"select E'\\n'", "SELECT E'\\n'"},
    });
}

// PostgreSQL joins two string constants only when a line break lies between them, so the gap is
// copied unit by unit, blanks and \r\n included.
TEST(SQLFormatter, ContinuedStringsAndUnicodeEscapesStayAsWritten)
{
    expectFormats({
        {"select 'con'\n'cat' from t", "SELECT 'con'\n'cat'\nFROM t"},
        {"select 'a'  \n  'b', 'c' 'd'", "SELECT 'a'  \n  'b',\n       'c' 'd'"},
        {"select e'a'\r\n'b', x'1F'\n'2'", "SELECT e'a'\r\n'b',\n       x'1F'\n'2'"},
        {"select U&'d\\0061t' as u, u&\"d\\0061t\"", "SELECT U&'d\\0061t' AS u,\n       u&\"d\\0061t\""},
        {"select u & \"x\", u &'y', u&x", "SELECT u & \"x\",\n       u & 'y',\n       u& x"},
    });
}

// Closing these gaps would change the tokens: 1 . 5 would become the number 1.5, and two casts in
// a row would become one run of colons.
TEST(SQLFormatter, TokensThatWouldRunTogetherKeepTheirSpace)
{
    expectFormats({
        {"select 1 . 5", "SELECT 1 . 5"},
        {"select a + :: b", "SELECT a + ::b"},
        {"select a :: :: b", "SELECT a:: ::b"},
    });
}

// With this flavour \' does not end a literal, so the semicolon and parentheses in it cause no
// breaks or spacing. The comma after a # comment moves to the next line, or it would be commented
// out.
TEST(SQLFormatter, MySQLTextsKeepTheirLiteralsAndComments)
{
    expectFormats({
        {"select 'It\\'s; here, (really)' from t", "SELECT 'It\\'s; here, (really)'\nFROM t"},
        {"select \"a\\\"b\" from t", "SELECT \"a\\\"b\"\nFROM t"},
        {"select a # the first\n, b from t", "SELECT a # the first\n       ,\n       b\nFROM t"},
        {"# header\nselect 1", "# header\n\nSELECT 1"},
    }, Flavour::mySQL);
    // The general rules read the backslash as a plain unit and close the literal early.
    EXPECT_NE(SQLText::format(QStringLiteral("select 'It\\'s; here, (really)' from t")).toStdString(),
              "SELECT 'It\\'s; here, (really)'\nFROM t");
}
