/*
 * Pins where the lexer cuts a text and which kind it gives each piece. A text's tokens, blanks
 * included, are written out as one string and compared with the expected one, so a wrong cut, kind
 * or order fails the row. The tables also hold unfinished input, such as an unclosed quote, which
 * must still yield tokens up to the end of the text. The last test checks the keyword set against
 * the lexer.
 */
#include "model/SQLText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace marlox;
using Flavour = SQLText::Flavour;

namespace {

const char *kindName(SQLText::Kind kind)
{
    switch (kind) {
    case SQLText::Kind::keyword: return "keyword";
    case SQLText::Kind::identifier: return "identifier";
    case SQLText::Kind::string: return "string";
    case SQLText::Kind::number: return "number";
    case SQLText::Kind::comment: return "comment";
    case SQLText::Kind::op: return "op";
    case SQLText::Kind::punct: return "punct";
    case SQLText::Kind::whitespace: return "whitespace";
    }
    return "?";
}

// Tokens as "kind«text»" separated by spaces, so a failure shows where a cut went wrong.
std::string lexed(const QString &text, Flavour flavour = Flavour::standard)
{
    std::string out;
    for (const SQLText::Token &token : SQLText::tokens(text, flavour)) {
        if (!out.empty())
            out += ' ';
        out += kindName(token.kind);
        out += "«" + tokenText(text, token).toString().toStdString() + "»";
    }
    return out;
}

struct LexCase {
    const char *text;
    const char *tokens;
};

// The flavour has no default here, so each table has to say which rules its rows follow.
void expectLexes(const std::vector<LexCase> &cases, Flavour flavour)
{
    for (const LexCase &c : cases)
        EXPECT_EQ(lexed(QString::fromUtf8(c.text), flavour), c.tokens) << "text: " << c.text;
}

} // namespace

TEST(SQLLexer, EmptyTextHasNoTokens)
{
    EXPECT_TRUE(SQLText::tokens(QString()).isEmpty());
}

// A word is looked up whole, so current_timestampx is an identifier although it begins with a
// keyword. Type and function names such as int and count are not in the set.
TEST(SQLLexer, WordsAndKeywords)
{
    expectLexes({
        {"select Select SELECT", "keyword«select» whitespace« » keyword«Select» whitespace« » keyword«SELECT»"},
        {"count int", "identifier«count» whitespace« » identifier«int»"},
        {"a$b _x9", "identifier«a$b» whitespace« » identifier«_x9»"},
        // Non-ASCII units are word units, both halves of a surrogate pair included.
        {"a\u00A0b 𝒳y", "identifier«a\u00A0b» whitespace« » identifier«𝒳y»"},
        // Full case mapping: the long s upper-cases to S.
        {"ſelect", "keyword«ſelect»"},
        {"current_timestamp current_timestampx", "keyword«current_timestamp» whitespace« » identifier«current_timestampx»"},
    }, Flavour::standard);
}

TEST(SQLLexer, StringsAndQuotedIdentifiers)
{
    expectLexes({
        {"'it''s'", "string«'it''s'»"},
        // A backslash means nothing in a plain string.
        {"'a\\'b'", "string«'a\\'» identifier«b» string«'»"},
        {"E'a\\'b'", "string«E'a\\'b'»"},
        {"e'\\\\'x", "string«e'\\\\'» identifier«x»"},
        {"E'x\\", "string«E'x\\»"},
        {"CASE'x'", "keyword«CASE» string«'x'»"},
        {"'open", "string«'open»"},
        {"\"a\"\"b\" `c``d`", "identifier«\"a\"\"b\"» whitespace« » identifier«`c``d`»"},
        {"\"a\\\"b", "identifier«\"a\\\"» identifier«b»"},
        {"\"open", "identifier«\"open»"},
        {"[x]", "punct«[» identifier«x» punct«]»"},
    }, Flavour::standard);
}

// Only the same tag closes a quote, so $a$ inside $a1$ is plain content. A dollar sign that starts
// no complete tag is punctuation by itself, as in $1 or $fn x; the formatter depends on this when
// it rejoins parameters.
TEST(SQLLexer, DollarQuotes)
{
    expectLexes({
        {"$$a;b$$", "string«$$a;b$$»"},
        {"$fn$ x $fn$", "string«$fn$ x $fn$»"},
        {"$a1$x$a$y$a1$;", "string«$a1$x$a$y$a1$» punct«;»"},
        {"$fn x", "punct«$» identifier«fn» whitespace« » identifier«x»"},
        {"$1", "punct«$» number«1»"},
        {"${name}", "punct«$» punct«{» identifier«name» punct«}»"},
        {"$body$ never closed", "string«$body$ never closed»"},
        {"$", "punct«$»"},
        {"$x", "punct«$» identifier«x»"},
    }, Flavour::standard);
}

TEST(SQLLexer, Comments)
{
    expectLexes({
        {"/* a /* b */ c */x", "comment«/* a /* b */ c */» identifier«x»"},
        {"/* a /* b */ open", "comment«/* a /* b */ open»"},
        {"/*/", "comment«/*/»"},
        {"--x\nSELECT", "comment«--x» whitespace«\n» keyword«SELECT»"},
        {"--x\r\nSELECT", "comment«--x\r» whitespace«\n» keyword«SELECT»"},
        {"a--b", "identifier«a» comment«--b»"},
        {"*/*x*/", "op«*» comment«/*x*/»"},
        {"+--x", "op«+» comment«--x»"},
    }, Flavour::standard);
}

// An exponent needs a digit after its e and optional sign, so 1e+ gives 1, e and +. No dot is
// taken after an exponent, which cuts 1e5.5 into 1e5 and .5. Neighbouring operator signs form one
// token, so =-1 begins with the operator =-. A vertical tab counts as punctuation, not whitespace.
TEST(SQLLexer, NumbersAndOperators)
{
    expectLexes({
        {"1e5 1.5e-3 .5", "number«1e5» whitespace« » number«1.5e-3» whitespace« » number«.5»"},
        {"1.2.3", "number«1.2.3»"},
        {"1e", "number«1» identifier«e»"},
        {"1e+", "number«1» identifier«e» op«+»"},
        {"0x1F", "number«0» identifier«x1F»"},
        {"1e5.5", "number«1e5» number«.5»"},
        {"a::int", "identifier«a» op«::» identifier«int»"},
        {"a=-1", "identifier«a» op«=-» number«1»"},
        {"<>!=||", "op«<>!=||»"},
        {"# @ ?", "op«#» whitespace« » op«@» whitespace« » op«?»"},
        {"a.b", "identifier«a» punct«.» identifier«b»"},
        {"\v\x01", "punct«\v» punct«\x01»"},
        {"\t\f \r\n", "whitespace«\t\f \r\n»"},
    }, Flavour::standard);
}

// Here # starts a comment and so ends an operator run: a+#c gives + and a comment, where the
// standard flavour reads the operator +#.
TEST(SQLLexer, MySQLFlavourReadsBackslashesAndHashComments)
{
    expectLexes({
        {"'It\\'s; here'", "string«'It\\'s; here'»"},
        {"'\\\\' x", "string«'\\\\'» whitespace« » identifier«x»"},
        {"'a''b'", "string«'a''b'»"},
        // Double quotes make a string there, with the same escapes.
        {"\"say \\\"hi\\\"\"", "string«\"say \\\"hi\\\"\"»"},
        // Backquotes know no escapes.
        {"`a\\` x", "identifier«`a\\`» whitespace« » identifier«x»"},
        {"# note; here\nSELECT", "comment«# note; here» whitespace«\n» keyword«SELECT»"},
        {"a+#c", "identifier«a» op«+» comment«#c»"},
        {"--x", "comment«--x»"},
        {"'open\\", "string«'open\\»"},
    }, Flavour::mySQL);
    // The same texts keep the general rules without the flavour.
    expectLexes({
        {"'It\\'s; here'", "string«'It\\'» identifier«s» punct«;» whitespace« » identifier«here» string«'»"},
        {"a+#c", "identifier«a» op«+#» identifier«c»"},
    }, Flavour::standard);
}

TEST(SQLLexer, KeywordSet)
{
    const QSet<QString> &keywords = SQLText::keywords();
    // The exact count makes any added or dropped keyword fail here, so it has to change together
    // with the set.
    EXPECT_EQ(keywords.size(), 129);
    for (const char *word : {"SELECT", "ILIKE", "CURRENT_TIMESTAMP", "MATERIALIZED", "NOTNULL", "ROW"})
        EXPECT_TRUE(keywords.contains(QString::fromLatin1(word))) << word;
    for (const char *word : {"select", "COUNT", "INT", "TEXT", "VARCHAR"})
        EXPECT_FALSE(keywords.contains(QString::fromLatin1(word))) << word;
    // Every word of the set lexes as a keyword in any letter case.
    for (const QString &word : keywords) {
        EXPECT_EQ(lexed(word.toLower()), "keyword«" + word.toLower().toStdString() + "»");
        // The set holds upper-case words only, so a word must be upper-cased before it is looked
        // up; "select" itself is not a member.
        EXPECT_EQ(SQLText::upperCased(word), word);
    }
}
