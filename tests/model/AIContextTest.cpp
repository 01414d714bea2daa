/*
 * Pins the text exchanged with an SQL assistant: the instructions and prompts that go out, and the
 * SQL and suggestions read from what comes back. Prompts are compared whole, down to blank lines,
 * so a change of wording or spacing has to be made here as well. The schema summary is tested
 * apart from the prompt that takes such text as its schema, which is why most prompt cases use a
 * bare S in its place. The tests share no state and can run in any order.
 */
#include "model/AIContext.h"

#include <gtest/gtest.h>

using namespace marlox;

namespace {

using Tables = QList<QPair<TableRef, QList<ColumnInfo>>>;

// Sets the name and type alone, because these are what a schema line shows, as in "id int4".
ColumnInfo column(const QString &name, const QString &type)
{
    ColumnInfo info;
    info.name = name;
    info.type = type;
    return info;
}

// Turning an action into its title and back must return the same action for every entry of
// kAllAIActions.
TEST(AIAction, TitlesReadBackAndNothingElseDoes)
{
    for (AIAction action : kAllAIActions)
        EXPECT_EQ(aiActionFromString(toString(action)), action);
    // The round trip alone would still pass if a title changed, so one is fixed literally.
    EXPECT_EQ(toString(AIAction::writeSQL), QStringLiteral("Write SQL"));
    // Reading is exact: an unknown word gives no action, and neither does a real title with one
    // trailing space, since nothing is trimmed.
    EXPECT_FALSE(aiActionFromString(u"ask"));
    EXPECT_FALSE(aiActionFromString(u"Write SQL "));
}

TEST(AIContextInstructions, NameTheEngineTwice)
{
    // Only the opening and the closing sentences are fixed; text between them may change without
    // failing this test.
    const QString postgres = AIContext::instructions(SQLDialect::postgres);
    EXPECT_TRUE(postgres.startsWith(u"You are Tovarin's assistant for a PostgreSQL database. Be brief and concrete.\n"));
    EXPECT_TRUE(postgres.endsWith(u"Write SQL for PostgreSQL inside a ```sql code block. Never propose DROP, TRUNCATE, "
                                  u"DELETE or UPDATE without a WHERE clause unless the user explicitly asks for it."));
    // The two mentions match the PostgreSQL text above: one in the opening sentence, one in the
    // request for SQL.
    EXPECT_EQ(AIContext::instructions(SQLDialect::sqlite).count(u"SQLite"), 2);
    EXPECT_EQ(AIContext::instructions(SQLDialect::mysql).count(u"MySQL / MariaDB"), 2);
    EXPECT_TRUE(AIContext::instructions(SQLDialect::mongo).contains(u"MongoDB shell commands"));
}

TEST(AIContextPrompt, EachActionCarriesItsOwnContext)
{
    // The schema passed in is "S\n", and its own line end comes before the blank line that follows
    // any schema. Together with the line break that starts each expected remainder this makes two
    // blank lines, while "(unknown)" has no line end and is followed by one.
    const QString head = QStringLiteral("Schema:\nS\n\n");
    const std::optional<QString> none;
    struct Case {
        const char *name;
        AIAction action;
        QString user;
        QString schema;
        // Absent and empty are different inputs. For explain, an empty SQL is quoted as an empty
        // block, but with no SQL at all the user's text is quoted in its place.
        std::optional<QString> sql, error, results, explain;
        QString expected;
    };
    const QString plan4000 = QString(4000, u'p');
    // Several cases pass more than their action uses, to show that it stays out: chat ignores the
    // plan, optimize the results, describe the SQL. A missing part is either dropped, as chat and
    // optimize do, or replaced by a placeholder: "(unknown)" for the schema and the error,
    // "(none)" for the results.
    const Case cases[] = {
        {"empty schema", AIAction::chat, QStringLiteral("hi"), QString(), none, none, none, none,
         QStringLiteral("Schema:\n(unknown)\n\nUser: hi")},
        {"chat with every group", AIAction::chat, QStringLiteral("why?"), QStringLiteral("S\n"), QStringLiteral("SELECT 1"),
         QStringLiteral("boom"), QStringLiteral("a\n1"), QStringLiteral("plan"),
         head + QStringLiteral("\nCurrent SQL:\n```sql\nSELECT 1\n```\nLast error: boom\nCurrent result (CSV, first rows):\na\n1\n\nUser: why?")},
        {"chat leaves empty groups out", AIAction::chat, QStringLiteral("x"), QStringLiteral("S\n"), QString(), QString(),
         QString(), none, head + QStringLiteral("\nUser: x")},
        {"write sql carries only the request", AIAction::writeSQL, QStringLiteral("top users"), QStringLiteral("S\n"),
         QStringLiteral("SELECT 1"), QStringLiteral("e"), QStringLiteral("r"), none,
         head + QStringLiteral("\nWrite one SQL statement for this request: top users")},
        {"explain quotes the sql", AIAction::explain, QStringLiteral("u"), QStringLiteral("S\n"), QString(), none, none, none,
         head + QStringLiteral("\nExplain step by step, in plain language, what this SQL does:\n```sql\n\n```")},
        {"explain without sql quotes the user", AIAction::explain, QStringLiteral("SELECT 2"), QStringLiteral("S\n"), none,
         none, none, none,
         head + QStringLiteral("\nExplain step by step, in plain language, what this SQL does:\n```sql\nSELECT 2\n```")},
        {"fix without error", AIAction::fix, QString(), QStringLiteral("S\n"), none, none, none, none,
         head + QStringLiteral("\nThis SQL failed:\n```sql\n\n```\nError: (unknown)\nExplain the cause in one or two "
                               "sentences and give a corrected statement.")},
        {"optimize without plan", AIAction::optimize, QString(), QStringLiteral("S\n"), QStringLiteral("SELECT 1"), none,
         QStringLiteral("rows"), none,
         head + QStringLiteral("\nSQL:\n```sql\nSELECT 1\n```\nSuggest how to make this query faster: indexes to add, "
                               "rewrites, or things to avoid. Keep it short.")},
        {"optimize keeps 1500 characters of plan", AIAction::optimize, QString(), QStringLiteral("S\n"),
         QStringLiteral("SELECT 1"), none, none, plan4000,
         head + QStringLiteral("\nSQL:\n```sql\nSELECT 1\n```\nEXPLAIN ANALYZE output:\n") + QString(1500, u'p')
             + QStringLiteral("\nSuggest how to make this query faster: indexes to add, rewrites, or things to avoid. "
                              "Keep it short.")},
        {"describe without results", AIAction::describe, QString(), QStringLiteral("S\n"), QStringLiteral("SELECT 1"), none,
         none, none,
         head + QStringLiteral("\nHere are the first rows of the current result as CSV:\n(none)\nDescribe what the data "
                               "shows, notable patterns, and anything that looks wrong.")},
    };
    for (const Case &c : cases) {
        // The case's name is printed on failure, as the long texts are hard to tell apart.
        EXPECT_EQ(AIContext::prompt(c.action, c.user, c.schema, c.sql, c.error, c.results, c.explain), c.expected)
            << c.name;
    }
}

TEST(AIContextPrompt, PlanIsCutAtPerceivedCharacters)
{
    // Each flag is one character made of four UTF-16 units.
    QString flags;
    // 1600 flags make 6400 UTF-16 units, and the 1500 kept make 6000. Cutting at 1500 units would
    // leave only 375 flags, and cutting at 1500 code points 750.
    for (int i = 0; i < 1600; ++i)
        flags += QStringLiteral("🇫🇷");
    const QString prompt = AIContext::prompt(AIAction::optimize, {}, {}, QStringLiteral("x"), {}, {}, flags);
    EXPECT_EQ(prompt.count(QStringLiteral("🇫🇷")), 1500);
}

TEST(AIContextExtractSQL, FirstFenceOnly)
{
    struct Case {
        const char *answer;
        std::optional<QString> sql;
    };
    // The first fence wins whatever its language tag, and the text inside is trimmed, so a block
    // of blanks counts as no SQL. A fence that is never closed runs to the end of the answer. On a
    // single line there is no tag to drop: "SELECT 3" is kept whole, whereas "postgresql-15"
    // before a line break is removed.
    const Case cases[] = {
        {"No code here.", std::nullopt},
        {"Try:\n```sql\nSELECT 1;\n```\nDone.", QStringLiteral("SELECT 1;")},
        {"```sql\n\n  \n```", std::nullopt},
        {"```sql\nSELECT 2\n", QStringLiteral("SELECT 2")},
        {"```\nSELECT 1\n```\nand\n```sql\nSELECT 2\n```", QStringLiteral("SELECT 1")},
        {"```SELECT 3```", QStringLiteral("SELECT 3")},
        {"```postgresql-15\nSELECT 4\n```", QStringLiteral("SELECT 4")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AIContext::extractSQL(QString::fromUtf8(c.answer)), c.sql) << c.answer;
}

TEST(AIContextSchemaSummary, MentionedTablesFirstThenByQualifiedName)
{
    // Matching ignores case and looks inside words: "SALESITEMS" mentions Items and "preorders"
    // mentions Orders. The other two follow in name order, so apple comes before public.zebra
    // although it is given later. A table without a schema is listed by its bare name, and one
    // without columns gets no parentheses.
    const Tables tables = {
        {{QStringLiteral("public"), QStringLiteral("zebra")}, {column(QStringLiteral("id"), QStringLiteral("int4"))}},
        {{QStringLiteral("public"), QStringLiteral("Orders")},
         {column(QStringLiteral("id"), QStringLiteral("int4")), column(QStringLiteral("total"), QStringLiteral("numeric"))}},
        {{std::nullopt, QStringLiteral("apple")}, {}},
        {{QStringLiteral("sales"), QStringLiteral("Items")}, {}},
    };
    EXPECT_EQ(AIContext::schemaSummary(tables, QStringLiteral("Sum the SALESITEMS and preorders"), 2500),
              QStringLiteral("public.Orders(id int4, total numeric)\nsales.Items\napple\npublic.zebra(id int4)\n"));
    // No tables give an empty text, which the prompt shows as "(unknown)".
    EXPECT_EQ(AIContext::schemaSummary({}, QStringLiteral("x"), 2500), QString());
}

TEST(AIContextSchemaSummary, StopsAtTheBudgetAndCountsTheRest)
{
    Tables tables;
    // Numbers are padded to three digits so that name order equals index order; otherwise table_10
    // would sort before table_2.
    for (int i = 0; i < 300; ++i) {
        tables.append({{QStringLiteral("public"), QStringLiteral("table_%1").arg(i, 3, 10, QLatin1Char('0'))},
                       {column(QStringLiteral("id"), QStringLiteral("bigint")), column(QStringLiteral("name"), QStringLiteral("text"))}});
    }
    // A long line in the middle ends the listing; shorter ones after it are not tried.
    tables[5].second.append(column(QString(3000, u'c'), QStringLiteral("text")));
    const QString summary = AIContext::schemaSummary(tables, QString(), 2500);
    const qsizetype moreLine = summary.lastIndexOf(QStringLiteral("… ("));
    // Without the closing note the index would be -1, and left() would then return the whole
    // summary, so the test stops here.
    ASSERT_GT(moreLine, 0);
    // Tables 0 to 4 are listed. Table 5 does not fit, and it is counted together with the 294
    // after it: 300 - 5 = 295.
    EXPECT_EQ(summary.mid(moreLine), QStringLiteral("… (295 more tables)\n"));
    EXPECT_EQ(summary.left(moreLine).count(u'\n'), 5);

    // With the long column gone, the budget is what ends the listing. Each line takes 39
    // characters with its line end, so at most 64 lines (2496 characters) fit into 2500.
    tables[5].second.removeLast();
    const QString full = AIContext::schemaSummary(tables, QString(), 2500);
    const qsizetype more = full.lastIndexOf(QStringLiteral("… ("));
    // The limit is checked on the listed tables only; the note that counts the rest comes after
    // them.
    EXPECT_LE(more, 2500);
    const int listed = int(full.left(more).count(u'\n'));
    // The count is derived from the lines found, so that no table is lost between the listing and
    // the note.
    EXPECT_EQ(full.mid(more), QStringLiteral("… (%1 more tables)\n").arg(300 - listed));
}

TEST(SQLSuggestion, BothFieldsAreRequired)
{
    EXPECT_EQ(SQLSuggestion::fromGenerated({{QStringLiteral("sql"), QStringLiteral("SELECT 1")},
                                            {QStringLiteral("explanation"), QStringLiteral("One.")}}),
              (SQLSuggestion{QStringLiteral("SELECT 1"), QStringLiteral("One.")}));
    EXPECT_FALSE(SQLSuggestion::fromGenerated({{QStringLiteral("sql"), QStringLiteral("SELECT 1")}}));
    // A number is not converted to text: a value of the wrong type rejects the suggestion just as
    // a missing key does.
    EXPECT_FALSE(SQLSuggestion::fromGenerated({{QStringLiteral("sql"), 1}, {QStringLiteral("explanation"), QStringLiteral("x")}}));
    EXPECT_EQ(SQLSuggestion::generationSchema().properties.size(), 2);
}

} // namespace
