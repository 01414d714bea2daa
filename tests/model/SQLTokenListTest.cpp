// The compact token list must hand back exactly the tokens the lexer produced: ranges
// rebuilt from starts alone, kinds from the packed bits, and starts past the narrow
// entries' reach on texts over half a gigabyte.
#include "model/SQLLexer.h"
#include "model/SQLTokenList.h"

#include <gtest/gtest.h>

using namespace marlox;
using Kind = SQLText::Kind;
using Token = SQLText::Token;

namespace {

QList<Token> lexedOneByOne(const QString &text, SQLText::Flavour flavour)
{
    QList<Token> tokens;
    SQLLexer lexer(text, flavour);
    while (!lexer.atEnd())
        tokens.append(lexer.next());
    return tokens;
}

} // namespace

TEST(SQLTokenList, HoldsWhatTheLexerProduced)
{
    const struct {
        const char *text;
        SQLText::Flavour flavour;
    } cases[] = {
        {"SELECT 1", SQLText::Flavour::standard},
        {"x", SQLText::Flavour::standard},
        {"  -- only a comment\n", SQLText::Flavour::standard},
        {"INSERT INTO t VALUES (1, 'it''s', E'a\\'b', $q$;$q$, \"Q\"); # not a comment", SQLText::Flavour::standard},
        {"INSERT INTO `t` VALUES (1,'a\\'b',\"c\"),(2,'東京 😀',NULL); # comment", SQLText::Flavour::mySQL},
        {"/* open block comment", SQLText::Flavour::standard},
        {"select 'unterminated", SQLText::Flavour::mySQLNoBackslashEscapes},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QList<Token> expected = lexedOneByOne(text, c.flavour);
        const SQLTokenList tokens = SQLText::tokens(text, c.flavour);
        EXPECT_EQ(tokens.toList(), expected) << c.text;
        ASSERT_EQ(tokens.size(), expected.size()) << c.text;
        for (qsizetype i = 0; i < expected.size(); ++i)
            EXPECT_EQ(tokens[i], expected[i]) << c.text << " token " << i;
        EXPECT_EQ(tokens.last().range.upperBound, text.size()) << c.text;
    }
}

TEST(SQLTokenList, IteratorsWalkBothWays)
{
    const SQLTokenList tokens = SQLText::tokens(QStringLiteral("SELECT a FROM t"));
    ASSERT_EQ(tokens.size(), 7);
    const auto from = std::find_if(tokens.cbegin(), tokens.cend(),
                                   [](const Token &token) { return token.kind == Kind::keyword && token.range.lowerBound > 0; });
    ASSERT_NE(from, tokens.cend());
    EXPECT_EQ(from->range, (TextRange{9, 13}));
    EXPECT_EQ(from - tokens.cbegin(), 4);
    EXPECT_EQ((from - 1)->kind, Kind::whitespace);
    EXPECT_EQ(from[2].range, (TextRange{14, 15}));
    EXPECT_TRUE(SQLText::tokens(QString()).isEmpty());
}

TEST(SQLTokenList, StartsBeyondTheNarrowReachKeepTheirPlace)
{
    // A string token longer than the narrow entries can count, then tokens after it, as
    // in a text over half a gigabyte; the text itself is not needed to build the list.
    constexpr qsizetype kFar = (qsizetype(1) << 29) + 5;
    constexpr qsizetype kFarther = (qsizetype(3) << 29) + 7;
    const QList<Token> expected = {
        {Kind::keyword, {0, 6}},
        {Kind::whitespace, {6, 7}},
        {Kind::string, {7, kFar}},
        {Kind::punct, {kFar, kFar + 1}},
        {Kind::string, {kFar + 1, kFarther}},
        {Kind::punct, {kFarther, kFarther + 1}},
    };
    SQLTokenList tokens;
    for (const Token &token : expected)
        tokens.append(token);
    EXPECT_EQ(tokens.toList(), expected);
}
