#include "views/query/SQLCompletion.h"

#include <gtest/gtest.h>

using namespace marlox;

namespace {

CompletionLists lists(SQLDialect dialect = SQLDialect::postgres)
{
    QHash<QString, QStringList> columns{
        {QStringLiteral("public.users"), {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("email"),
                                          QStringLiteral("created_at")}},
        {QStringLiteral("users"), {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("email"),
                                   QStringLiteral("created_at")}},
        {QStringLiteral("orders"), {QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("total")}},
    };
    QList<TableRef> tables{
        {QStringLiteral("public"), QStringLiteral("users"), false},
        {QStringLiteral("public"), QStringLiteral("orders"), false},
        {QStringLiteral("public"), QStringLiteral("odd\"name"), false},
        {QStringLiteral("audit"), QStringLiteral("orders_log"), false},
    };
    return CompletionLists({QStringLiteral("audit"), QStringLiteral("email"), QStringLiteral("public")}, columns,
                           tables, dialect);
}

// The candidates with the caret at the end of `text`.
QStringList at(const QString &text, SQLDialect dialect = SQLDialect::postgres)
{
    const auto range = SQLCompletion::completionRange(text, text.size());
    return range ? SQLCompletion::candidates(lists(dialect), text, *range) : QStringList();
}

TEST(SQLCompletion, AfterAnAliasAndADotOffersItsColumnsInOrder)
{
    EXPECT_EQ(at(QStringLiteral("SELECT * FROM users u WHERE u.")),
              (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("email"),
                           QStringLiteral("created_at")}));
    const QString text = QStringLiteral("SELECT u.na FROM users u");
    EXPECT_EQ(SQLCompletion::candidates(lists(), text, {9, 11}), QStringList{QStringLiteral("name")});
    // A column equal to the typed word is not offered.
    EXPECT_EQ(SQLCompletion::candidates(lists(), QStringLiteral("SELECT u.id FROM users u"), {9, 11}), QStringList());
}

TEST(SQLCompletion, AliasesComeFromTheWholeText)
{
    // "u" names users in the first statement; the second statement's "u." offers them.
    EXPECT_EQ(at(QStringLiteral("SELECT * FROM users u; SELECT u.")),
              (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("email"),
                           QStringLiteral("created_at")}));
    // A name used again later takes its later table.
    EXPECT_EQ(at(QStringLiteral("SELECT * FROM users x; SELECT * FROM orders x; SELECT x.")),
              (QStringList{QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("total")}));
}

TEST(SQLCompletion, ASchemaAndADotOffersItsTablesQuotedForTheDialect)
{
    EXPECT_EQ(at(QStringLiteral("SELECT * FROM public.")),
              (QStringList{QStringLiteral("\"users\""), QStringLiteral("\"orders\""), QStringLiteral("\"odd\"\"name\"")}));
    EXPECT_EQ(at(QStringLiteral("SELECT * FROM public.o")),
              (QStringList{QStringLiteral("\"orders\""), QStringLiteral("\"odd\"\"name\"")}));
    EXPECT_EQ(at(QStringLiteral("SELECT * FROM `public`.u"), SQLDialect::mysql), QStringList{QStringLiteral("`users`")});
    EXPECT_EQ(at(QStringLiteral("SELECT .")), QStringList()); // an empty qualifier
}

TEST(SQLCompletion, APlainWordOffersTablesFirstThenEverythingByLengthAndName)
{
    EXPECT_EQ(at(QStringLiteral("sel")), QStringList{QStringLiteral("SELECT")});
    EXPECT_EQ(at(QStringLiteral("select")), QStringList());
    // Tables match by name or by schema and name; words of equal length sort by name.
    EXPECT_EQ(at(QStringLiteral("SELECT * FROM au")),
              (QStringList{QStringLiteral("audit"), QStringLiteral("\"audit\".\"orders_log\"")}));
    // A referenced column leads while no table entry comes first, and is offered once
    // although the session knows the word too.
    const QString text = QStringLiteral("SELECT em FROM users");
    EXPECT_EQ(SQLCompletion::candidates(lists(), text, {7, 9}), QStringList{QStringLiteral("email")});
    EXPECT_EQ(at(QStringLiteral("SELECT ")), QStringList());
}

// "Fewer characters first" counts the characters a reader sees: a decomposed "café" (an e
// and a combining accent) and a word ending in an emoji are shorter than they are long
// in UTF-16 units.
TEST(SQLCompletion, FewerCharactersFirstCountsTheCharactersAReaderSees)
{
    const QString decomposedCafe = QStringLiteral("cafe\u0301");
    const QString zzSmile = QStringLiteral("zz\U0001F600");
    const CompletionLists words({QStringLiteral("cafes"), decomposedCafe, QStringLiteral("cafeteria"),
                                 QStringLiteral("zzzz"), QStringLiteral("zzz"), zzSmile},
                                {}, {}, SQLDialect::postgres);
    EXPECT_EQ(SQLCompletion::candidates(words, QStringLiteral("SELECT caf"), {7, 10}),
              (QStringList{decomposedCafe, QStringLiteral("cafes"), QStringLiteral("cafeteria")}));
    EXPECT_EQ(SQLCompletion::candidates(words, QStringLiteral("SELECT zz"), {7, 9}),
              (QStringList{QStringLiteral("zzz"), zzSmile, QStringLiteral("zzzz")}));
}

TEST(SQLCompletion, NeverOffersMoreThanSixtyEntries)
{
    QStringList words;
    for (int i = 0; i < 100; ++i)
        words << QStringLiteral("col_%1").arg(i, 3, 10, QLatin1Char('0'));
    const CompletionLists many(words, {}, {}, SQLDialect::sqlite);
    const QStringList offered = SQLCompletion::candidates(many, QStringLiteral("col_"), {0, 4});
    ASSERT_EQ(offered.size(), SQLCompletion::kMaxEntries);
    EXPECT_EQ(offered.first(), QStringLiteral("col_000"));
}

TEST(SQLCompletion, OpensByItselfOnASecondWordLetterOrADot)
{
    const struct {
        QString text;
        qsizetype lastLength;
        bool composing;
        bool opens;
    } cases[] = {
        {QStringLiteral("s"), 0, false, false},        // one letter
        {QStringLiteral("se"), 1, false, true},        // the second
        {QStringLiteral("u."), 1, false, true},        // a dot
        {QStringLiteral("sé"), 1, false, false},       // a letter above U+007F
        {QStringLiteral("se "), 2, false, false},      // a space
        {QStringLiteral("se"), 3, false, false},       // a deletion
        {QStringLiteral("sel"), 1, false, false},      // two units pasted
        {QStringLiteral("se"), 1, true, false},        // input-method composition
    };
    for (const auto &c : cases)
        EXPECT_EQ(SQLCompletion::triggers(c.text, c.text.size(), c.lastLength, c.composing), c.opens)
            << c.text.toStdString() << " from " << c.lastLength;
}

} // namespace
