/*
 * Checks that lexing a text one line at a time gives every unit the same kind as one pass over the
 * whole text. One helper makes the single pass, the other lexes line by line, and both return a
 * string of letters that can be compared directly. The carry is all that passes from one line's
 * lexer to the next, so lines must be lexed in order from the first. Further tests look at the
 * carry itself.
 */
#include "model/SQLLexer.h"

#include <gtest/gtest.h>

#include <string>

using namespace marlox;
using Flavour = SQLText::Flavour;
using Carry = SQLLexer::Carry;

namespace {

// One letter per unit of the text, naming the kind of the token that covers it; line
// feeds stay line feeds, so the two passes line up.
char letter(SQLText::Kind kind)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a kind is added.
    switch (kind) {
    case SQLText::Kind::keyword: return 'K';
    case SQLText::Kind::identifier: return 'I';
    case SQLText::Kind::string: return 'S';
    case SQLText::Kind::number: return 'N';
    case SQLText::Kind::comment: return 'C';
    case SQLText::Kind::op: return 'O';
    case SQLText::Kind::punct: return 'P';
    case SQLText::Kind::whitespace: return '.';
    }
    return '?';
}

// Units that no token covers keep their '?', so a gap in the tokens shows up in the comparison. A
// line feed is written as itself even inside a token, because the line pass never sees one: 'a,
// line feed, b' gives SS, line feed, SS in both.
std::string wholeTextKinds(const QString &text, Flavour flavour)
{
    std::string kinds(std::size_t(text.size()), '?');
    for (const SQLText::Token &token : SQLText::tokens(text, flavour)) {
        for (qsizetype i = token.range.lowerBound; i < token.range.upperBound; ++i)
            kinds[std::size_t(i)] = text[i] == u'\n' ? '\n' : letter(token.kind);
    }
    return kinds;
}

// Starts from a default carry, meaning nothing is open, whatever the caller's variable holds; that
// one is only written at the end. The split keeps empty parts, so a text ending in a line feed has
// an empty last line.
std::string lineByLineKinds(const QString &text, Flavour flavour, Carry *last = nullptr)
{
    std::string kinds;
    Carry carry;
    const QStringList lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (n > 0)
            kinds += '\n';
        SQLLexer lexer(lines[n], flavour, carry);
        while (!lexer.atEnd()) {
            const SQLText::Token token = lexer.next();
            kinds += std::string(std::size_t(token.range.length()), letter(token.kind));
        }
        // Read only after the loop has used up the line, since it describes the state at the
        // line's end.
        carry = lexer.carry();
    }
    if (last)
        *last = carry;
    return kinds;
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct CarryCase {
    const char *name;
    const char *text;
    Flavour flavour;
};

// Without it GoogleTest prints the case's bytes, padding included.
void PrintTo(const CarryCase &c, std::ostream *out)
{
    *out << c.name;
}

class LineByLineLexing : public ::testing::TestWithParam<CarryCase> {};

TEST_P(LineByLineLexing, GivesTheKindsOfAWholeTextPass)
{
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(lineByLineKinds(text, GetParam().flavour), wholeTextKinds(text, GetParam().flavour));
}

// Each text puts a line end where a construct is open or could be misread. In
// mySQLBackslashAtLineEnd the first backslash escapes the line feed, so the quote starting the
// second line closes the string; an escape carried over to that quote would leave it open. In
// commentMarksSplitByLineEnd a slash and a star on separate lines must not open a comment.
INSTANTIATE_TEST_SUITE_P(
    OpenConstructs, LineByLineLexing,
    ::testing::Values(
        CarryCase{"blockComment", "SELECT 1 /* one\ntwo\n*/ FROM t", Flavour::standard},
        CarryCase{"nestedComment", "/* a /* b\n*/ still\n*/ SELECT", Flavour::standard},
        CarryCase{"commentMarksSplitByLineEnd", "SELECT 1 /\n* 2 *\n/ 3", Flavour::standard},
        CarryCase{"string", "SELECT 'a\nb'' c\n' AS x", Flavour::standard},
        CarryCase{"doubledQuoteAtLineEnd", "SELECT 'a''\n'' b' FROM t", Flavour::standard},
        CarryCase{"quoteClosesAtLineEnd", "SELECT 'a'\n'b'", Flavour::standard},
        CarryCase{"escapeString", "SELECT E'a\\\nb\\'\nc' + 1", Flavour::standard},
        CarryCase{"quotedIdentifier", "SELECT \"a\nb\" FROM t", Flavour::standard},
        CarryCase{"backtickIdentifier", "SELECT `a\nb` FROM t", Flavour::mySQL},
        CarryCase{"dollarQuote", "CREATE FUNCTION f() AS $body$\nBEGIN\n  'x' $$ -- \n$body$ LANGUAGE sql", Flavour::standard},
        CarryCase{"anonymousDollarQuote", "DO $$\nSELECT 1;\n$$; SELECT 2", Flavour::standard},
        CarryCase{"mySQLBackslashAtLineEnd", "SELECT 'a\\\n' , \"b\\\"\nc\" # done\nFROM t", Flavour::mySQL},
        CarryCase{"mySQLEscapedQuote", "SELECT 'it\\'s\nfine' FROM t", Flavour::mySQL},
        CarryCase{"noBackslashEscapes", "SELECT 'a\\'\nSELECT 1", Flavour::mySQLNoBackslashEscapes},
        CarryCase{"lineComments", "SELECT 1 -- a 'b\n# c\nFROM t", Flavour::mySQL},
        CarryCase{"emptyLinesInsideAComment", "/*\n\n\n*/ SELECT", Flavour::standard},
        CarryCase{"unclosedToTheEnd", "SELECT 'open\nstill\n", Flavour::standard}),
    [](const ::testing::TestParamInfo<CarryCase> &info) { return std::string(info.param.name); });

TEST(LexerCarry, NamesWhatALineLeavesOpen)
{
    Carry carry;
    lineByLineKinds(QStringLiteral("SELECT /* a /* b"), Flavour::standard, &carry);
    EXPECT_EQ(carry.mode, Carry::Mode::blockComment);
    EXPECT_EQ(carry.depth, 2);

    lineByLineKinds(QStringLiteral("SELECT $fn$ body"), Flavour::standard, &carry);
    EXPECT_EQ(carry.mode, Carry::Mode::dollarQuoted);
    EXPECT_EQ(carry.tag, QStringLiteral("$fn$"));

    lineByLineKinds(QStringLiteral("SELECT E'a"), Flavour::standard, &carry);
    EXPECT_EQ(carry.mode, Carry::Mode::quoted);
    EXPECT_EQ(carry.quote, u'\'');
    EXPECT_TRUE(carry.backslashEscapes);

    // A quote closed on the last unit leaves nothing open; a doubled one does.
    lineByLineKinds(QStringLiteral("SELECT 'a'"), Flavour::standard, &carry);
    EXPECT_EQ(carry, Carry());
    // The last two quotes are a doubled pair, which stands for a quote inside the literal, so the
    // string is still open.
    lineByLineKinds(QStringLiteral("SELECT 'a''"), Flavour::standard, &carry);
    EXPECT_EQ(carry.mode, Carry::Mode::quoted);

    lineByLineKinds(QStringLiteral("SELECT 1 -- 'open"), Flavour::standard, &carry);
    EXPECT_EQ(carry, Carry());
}

TEST(LexerCarry, AnEmptyLineKeepsTheCarryItWasGiven)
{
    const Carry open{Carry::Mode::blockComment, 1, 0, false, {}};
    // With no units to read, next() is not called, so the constructor alone must take over the
    // carry. Otherwise an empty line inside a block comment would end the comment for the lines
    // below.
    SQLLexer lexer(QStringView(), Flavour::standard, open);
    EXPECT_TRUE(lexer.atEnd());
    EXPECT_EQ(lexer.carry(), open);
}

} // namespace
