// Properties of the lexer, the splitter and the formatter checked over many generated
// texts: random mixes of keywords, quotes, comments, dollar quotes, placeholders and
// non-BMP characters, glued together with and without white space.
#include "model/SQLText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace marlox;
using Flavour = SQLText::Flavour;
using Kind = SQLText::Kind;

namespace {

constexpr int kTextsPerFlavour = 3000;

const std::vector<const char *> kPieces = {
    // words
    "select", "FROM", "Where", "and", "or", "between", "update", "set", "delete", "insert", "into",
    "values", "join", "left", "in", "as", "exists", "limit", "key", "end", "t", "a1", "x_y", "u$v",
    "_", "e", "E", "X", "ſelect", "naïve", "名前",
    // quotes
    "'s'", "'it''s'", "'a\\'b'", "'\\\\'", "'open", "E'x\\'y'", "e'\\\\'", "\"Q\"", "\"a\"\"b\"", "\"open",
    "\"a\\\"b\"", "`bq`", "`a``b`", "`open",
    // comments
    "-- line", "--", "/* c */", "/* a /* b */ c */", "/*", "*/", "# hash",
    // dollar quotes and dollar signs
    "$$", "$$ body; $$", "$fn$ x; $fn$", "$fn$", "$", "$1", "$a$", "${p}", "${", "}",
    // placeholders and colons
    ":id", ":LIMIT", ":\"n\"", "::", ":", "=:", ":=", "?1", "@v", "@@g", "$name", "X'1F'",
    // numbers
    "1", "42", "1.5", ".5", "1e5", "1.5e-3", "1e", "1.2.3", "0x1F",
    // operators and punctuation
    "=", "<>", "!=", "||", "<=", "-", "+", "*", "/", "%", "@", "?", "~", "(", ")", ",", ";", ".", "[", "]", "{",
    "\\", "\v", "\x01",
    // characters outside the BMP and unusual spaces
    "😀", "𝒳", "\u00A0", "\u2028",
};

const std::vector<const char *> kSeparators = {"", "", " ", " ", "\n", "\t", "\r\n", "  "};

QString generatedText(std::mt19937 &random)
{
    std::uniform_int_distribution<std::size_t> pieceCount(0, 40);
    std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
    std::uniform_int_distribution<std::size_t> separator(0, kSeparators.size() - 1);
    std::string text;
    for (std::size_t n = pieceCount(random); n > 0; --n) {
        text += kPieces[piece(random)];
        text += kSeparators[separator(random)];
    }
    return QString::fromUtf8(text);
}

// Each test walks the same texts; a failure names the seed and shows the text.
template <typename Check>
void forGeneratedTexts(Check check)
{
    for (const Flavour flavour : {Flavour::standard, Flavour::mySQL}) {
        std::mt19937 random(flavour == Flavour::standard ? 1234u : 5678u);
        for (int i = 0; i < kTextsPerFlavour; ++i) {
            const QString text = generatedText(random);
            SCOPED_TRACE(testing::Message() << (flavour == Flavour::mySQL ? "MySQL" : "standard") << " text #" << i
                                            << ": [" << text.toStdString() << "]");
            check(text, flavour);
            if (testing::Test::HasFailure())
                return;
        }
    }
}

bool isSignificant(const SQLText::Token &token)
{
    return token.kind != Kind::whitespace && token.kind != Kind::comment;
}

// The significant tokens and comments as the formatter must keep them: keywords compared
// without letter case, line comments without the spaces at their end.
std::vector<std::string> keptTokens(const QString &text, Flavour flavour)
{
    std::vector<std::string> kept;
    for (const SQLText::Token &token : SQLText::tokens(text, flavour)) {
        if (token.kind == Kind::whitespace)
            continue;
        QString piece = tokenText(text, token).toString();
        if (token.kind == Kind::keyword)
            piece = SQLText::upperCased(piece);
        if (token.kind == Kind::comment && !piece.startsWith(u"/*")) {
            while (piece.endsWith(u' '))
                piece.chop(1);
        }
        kept.push_back(std::to_string(int(token.kind)) + ":" + piece.toStdString());
    }
    return kept;
}

} // namespace

TEST(SQLTextGenerated, TokensCoverTheTextExactly)
{
    forGeneratedTexts([](const QString &text, Flavour flavour) {
        qsizetype expectedStart = 0;
        for (const SQLText::Token &token : SQLText::tokens(text, flavour)) {
            ASSERT_EQ(token.range.lowerBound, expectedStart);
            ASSERT_GT(token.range.upperBound, token.range.lowerBound);
            expectedStart = token.range.upperBound;
        }
        ASSERT_EQ(expectedStart, text.size());
    });
}

TEST(SQLTextGenerated, SplittingKeepsEveryCharacterOnce)
{
    forGeneratedTexts([](const QString &text, Flavour flavour) {
        const SQLStatementList statements = SQLText::statements(text, flavour);
        std::vector<int> owner(std::size_t(text.size()), -1);
        qsizetype previousChunkEnd = 0;
        for (int s = 0; s < int(statements.size()); ++s) {
            const SQLText::Statement &statement = statements[s];
            ASSERT_EQ(statement.sql(text), text.sliced(statement.range.lowerBound, statement.range.length()));
            ASSERT_FALSE(statement.range.isEmpty());
            ASSERT_GE(statement.chunk.lowerBound, previousChunkEnd);
            ASSERT_LE(statement.chunk.lowerBound, statement.range.lowerBound);
            ASSERT_LE(statement.range.upperBound, statement.chunk.upperBound);
            previousChunkEnd = statement.chunk.upperBound;
            for (qsizetype i = statement.range.lowerBound; i < statement.range.upperBound; ++i) {
                ASSERT_EQ(owner[std::size_t(i)], -1) << "unit " << i << " is in two statements";
                owner[std::size_t(i)] = s;
            }
        }
        // Outside the statements only white space, comments and separating semicolons remain,
        // and a statement never starts or ends inside a token.
        for (const SQLText::Token &token : SQLText::tokens(text, flavour)) {
            const int first = owner[std::size_t(token.range.lowerBound)];
            for (qsizetype i = token.range.lowerBound; i < token.range.upperBound; ++i)
                ASSERT_EQ(owner[std::size_t(i)], first) << "a statement cuts a token at " << i;
            if (first < 0 && isSignificant(token)) {
                ASSERT_EQ(tokenText(text, token), u";") << "lost at " << token.range.lowerBound;
            }
        }
    });
}

TEST(SQLTextGenerated, CursorFindsTheFirstStatementWhoseChunkReachesIt)
{
    forGeneratedTexts([](const QString &text, Flavour flavour) {
        const SQLStatementList statements = SQLText::statements(text, flavour);
        if (statements.isEmpty()) {
            ASSERT_FALSE(SQLText::statement(0, text, flavour));
            return;
        }
        // Empty statements between two chunks belong to the following statement.
        qsizetype k = 0;
        for (qsizetype cursor = 0; cursor <= statements.last().chunk.upperBound; ++cursor) {
            while (cursor > statements[k].chunk.upperBound)
                ++k;
            const std::optional<SQLText::Statement> found = SQLText::statement(cursor, text, flavour);
            ASSERT_TRUE(found);
            ASSERT_EQ(*found, statements[k]) << "cursor " << cursor;
        }
        ASSERT_EQ(SQLText::statement(text.size() + 1, text, flavour), statements.last());
    });
}

TEST(SQLTextGenerated, FormattingKeepsTokensAndPlaceholders)
{
    forGeneratedTexts([](const QString &text, Flavour flavour) {
        const QString formatted = SQLText::format(text, flavour);
        // The output's end is trimmed, also inside a string or comment left open there.
        QString trimmedEnd = text;
        while (!trimmedEnd.isEmpty() && trimmedEnd.back().isSpace())
            trimmedEnd.chop(1);
        ASSERT_EQ(keptTokens(formatted, flavour), keptTokens(trimmedEnd, flavour))
            << "formatted: [" << formatted.toStdString() << "]";
        ASSERT_EQ(SQLText::parameters(formatted, flavour).join(u' ').toStdString(),
                  SQLText::parameters(text, flavour).join(u' ').toStdString());
        ASSERT_EQ(SQLText::parameterTokens(formatted, flavour).size(), SQLText::parameterTokens(text, flavour).size());
    });
}

TEST(SQLTextGenerated, OtherReadersAcceptAnyText)
{
    forGeneratedTexts([](const QString &text, Flavour flavour) {
        // Substituting each placeholder with its own text gives the text back.
        const QList<SQLText::Parameter> placeholders = SQLText::parameterTokens(text, flavour);
        qsizetype next = 0;
        const QString same = SQLText::substitute(text, [&](const QString &name) {
            const SQLText::Parameter &p = placeholders[next++];
            EXPECT_EQ(name, p.name);
            return text.sliced(p.range.lowerBound, p.range.length());
        }, flavour);
        ASSERT_EQ(same, text);
        ASSERT_EQ(next, placeholders.size());

        // These only must not trip over anything (the sanitizer build watches them).
        SQLText::isUnsafe(text, flavour);
        SQLText::mayChangeData(text, flavour);
        SQLText::aliases(text, flavour);
    });
}
