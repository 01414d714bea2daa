// Format SQL changes only the layout: each text, run on PostgreSQL before and after
// formatting, gives the same columns and rows. The texts take every form the lexer
// knows, among them the ones whose meaning hangs on what touches them or on a line break.
#include "model/SQLText.h"
#include "support/SqlEngines.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

TEST(SQLFormatterOnPostgres, FormattedTextGivesTheSameResult)
{
    const std::unique_ptr<SqlEngine> engine = openPostgresEngine();
    MARLOX_REQUIRE_SERVICE(engine, "MARLOX_TEST_PG");
    ASSERT_TRUE(engine);
    const char *const texts[] = {
        // String constants continued across a line break are one constant.
        "select 'con'\n'cat' as s",
        "select 'a'  \n\t  'b'\n'c' as s, 'x' as t",
        "select 'a' -- a comment\n'b' as s",
        "select 'a'\n-- a comment\n'b' as s",
        "select e'tab\\t'\n'end' as s, E'\\x41' as t",
        "select n'x'\n'y' as s",
        "select b'10'\n'1' as bits, x'1F'\n'2' as hex",
        "select * from (select 'xy' as v) t where v = 'x'\n'y'",
        // Unicode escapes: U& belongs to its literal or identifier.
        "select U&'d\\0061t' as s, u&'\\+01F600' as t",
        "select U&'d!0061t' uescape '!' as s",
        "select 1 as u&\"d\\0061t\"",
        "select u&\"d\\0061t\" from (select 2 as dat) s",
        // Dollar quotes, quoted identifiers, comments.
        "select $$a 'b'\n  c$$ as s, $tag$x $$ y$tag$ as t",
        "select 1 as \"select\", 2 as \"a\"\"b\", 3 as \"MiXed\"",
        "select 1 -- one\n+ 2 as n /* a /* nested */ comment */, 3",
        "select 'it''s' as s, 'semi;colon' as t",
        // Numbers, operators and casts.
        "select 1.5e3 as a, .5 as b, 1. as c, 10::text as d, 1e-2 as e, 2 ^ 3 as f, 7 % 3 as g",
        "select 'a' || 'b' as s, 1 <> 2 as t, @ -5 as u, |/ 16.0 as v, 2 !=3 as w, -1 as x",
        "select '1'::int + 1 as n, (array[1, 2])[2] as m, cast('2' as int) * 3 as k",
        "select t.a from (select 1 as a) t where t.a between 0 and 2 and t.a in (1, 2) or t.a is null",
        "select count(*) as n from (values (1), (2)) v(x) group by x having x > 0 order by x limit 1 offset 1",
        "with w as (select 1 as a union all select 2) select a from w except select 3 order by a",
        "select case when 1 = 1 then 'y' else 'n' end as c, coalesce(null, 4) as d",
    };
    for (const char *text : texts) {
        const QString source = QString::fromUtf8(text);
        const QString formatted = SQLText::format(source);
        SCOPED_TRACE("formatted:\n" + formatted.toStdString());
        const SqlOutcome before = engine->run(source);
        const SqlOutcome after = engine->run(formatted);
        ASSERT_EQ(before.error, QString()) << text;
        EXPECT_EQ(after.error, QString()) << text;
        EXPECT_EQ(after.columns, before.columns) << text;
        EXPECT_EQ(after.rows, before.rows) << text;
    }
}
