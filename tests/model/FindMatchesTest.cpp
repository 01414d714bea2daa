/*
 * Runs findMatches over a table of texts, terms and windows and compares the half-open ranges it
 * returns with ranges written out by hand. Cases that cover the whole text are also checked
 * against QTextDocument::find, stepped from match to match, so the two searches cannot drift apart
 * unnoticed on these inputs. Windowed cases rest on the table alone, because the stepping helper
 * takes no window.
 */
#include "model/FindMatches.h"

#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <limits>

using namespace marlox;

namespace {

using Ranges = QList<TextRange>;

// The end lies past any text, so nothing is cut off. The test loop also compares against this
// value to pick the cases it cross-checks.
constexpr TextRange kWhole{0, std::numeric_limits<qsizetype>::max()};

// What the find bar steps through with Return: the document's own search, each one
// going on from the end of the last match.
Ranges steppedByTheDocument(const QString &text, const QString &term, Qt::CaseSensitivity cs)
{
    QTextDocument document;
    document.setPlainText(text);
    const QTextDocument::FindFlags flags =
        cs == Qt::CaseSensitive ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
    Ranges stepped;
    // An empty term gives a null cursor at once, so the loop ends with no ranges.
    for (QTextCursor match = document.find(term, 0, flags); !match.isNull(); match = document.find(term, match, flags))
        stepped.append({match.selectionStart(), match.selectionEnd()});
    return stepped;
}

} // namespace

TEST(FindMatches, FollowTheFindBarsRules)
{
    struct Case {
        const char *why;
        QString text;
        QString term;
        Qt::CaseSensitivity cs;
        TextRange window;
        Ranges expected;
    };
    // Offsets in the table count UTF-16 code units: U+10400 is a surrogate pair, so its match is
    // {0, 2}.
    const auto s = [](const char16_t *text) { return QString::fromUtf16(text); };
    const auto ci = Qt::CaseInsensitive;
    const auto cs = Qt::CaseSensitive;
    const QString longLine = QString(100'000, u'x') + QStringLiteral("books");
    // A window selects whole matches that it touches; it neither clips them nor restarts the
    // search. In "aaaaaa" the chain for "aa" is 0-2, 2-4, 4-6, so the window 3-6 gives the last
    // two and not 3-5.
    const Case cases[] = {
        {"each line", s(u"Books\nbooks"), s(u"books"), ci, kWhole, {{0, 5}, {6, 11}}},
        {"with case", s(u"Books\nbooks"), s(u"books"), cs, kWhole, {{6, 11}}},
        {"no overlap", s(u"aaaa"), s(u"aa"), ci, kWhole, {{0, 2}, {2, 4}}},
        {"odd rest", s(u"aaa"), s(u"aa"), ci, kWhole, {{0, 2}}},
        {"each line from its start", s(u"aaa\naa"), s(u"aa"), ci, kWhole, {{0, 2}, {4, 6}}},
        {"never across lines", s(u"ab\ncd"), s(u"b\nc"), ci, kWhole, {}},
        {"empty term", s(u"books"), QString(), ci, kWhole, {}},
        {"empty text", QString(), s(u"books"), ci, kWhole, {}},
        {"final sigma folds", s(u"ΣΑΣ σας"), s(u"σας"), ci, kWhole, {{0, 3}, {4, 7}}},
        {"sigma with case", s(u"ΣΑΣ σας"), s(u"σας"), cs, kWhole, {{4, 7}}},
        {"one-to-one folding", s(u"STRASSE STRAẞE straße"), s(u"straße"), ci, kWhole, {{8, 14}, {15, 21}}},
        {"Kelvin sign", s(u"\u212A"), s(u"k"), ci, kWhole, {{0, 1}}},
        {"outside the BMP", s(u"\U00010400"), s(u"\U00010428"), ci, kWhole, {{0, 2}}},
        {"no-break space", s(u"a\u00A0b"), s(u"a b"), ci, kWhole, {{0, 3}}},
        {"line separator", s(u"a\u2028b"), s(u"b"), ci, kWhole, {{2, 3}}},
        {"window keeps the chain", s(u"aaaaaa"), s(u"aa"), ci, {3, 6}, {{2, 4}, {4, 6}}},
        {"window of one line", s(u"books\nbooks\nbooks"), s(u"books"), ci, {6, 11}, {{6, 11}}},
        {"window inside a match", s(u"books\nbooks\nbooks"), s(u"books"), ci, {8, 9}, {{6, 11}}},
        {"window past the end", s(u"books"), s(u"books"), ci, {0, 100}, {{0, 5}}},
        {"empty window", s(u"books"), s(u"books"), ci, {2, 2}, {}},
        {"far into a long line", longLine, s(u"books"), ci, {100'000, 100'005}, {{100'000, 100'005}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(findMatches(c.text, c.term, c.cs, c.window), c.expected) << c.why;
        if (c.window == kWhole) {
            EXPECT_EQ(findMatches(c.text, c.term, c.cs, kWhole), steppedByTheDocument(c.text, c.term, c.cs))
                << c.why << ": not what the find bar steps through";
        }
    }
}
