/*
 * Checks that aliases kept up to date edit by edit equal those SQLText::aliases reads from the
 * whole text, which serves as the reference throughout. Each test keeps a QString and a
 * ScriptAliases in step: reset announces the length, every change to the text is reported through
 * edited, and only then is a question asked. ScriptAliases gets the text itself only with a
 * question, so the string passed must be the one the reported edits produced.
 */
#include "model/ScriptAliases.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// Position and removed count refer to the text before the edit, in QString's UTF-16 units. An
// insertion removes 0, and a deletion adds an empty string.
struct Edit {
    qsizetype position;
    qsizetype removed;
    QString added;
};

// Applies the edit to the text and tells the aliases about it.
void apply(QString &text, ScriptAliases &aliases, const Edit &edit)
{
    // The edit must lie inside the text: QString::replace clips a count that runs past the end,
    // while edited would still be told the full count and the two lengths would drift apart.
    text.replace(edit.position, edit.removed, edit.added);
    aliases.edited(edit.position, edit.removed, edit.added.size());
}

// The edit that takes `edit` back on the text it made, as an editor's undo does.
Edit inverse(const QString &before, const Edit &edit)
{
    // Needs the text from before the edit, since the removed characters are gone afterwards.
    // Replacing "o" with "ord" at position p gives back {p, 3, "o"}.
    return {edit.position, edit.added.size(), before.sliced(edit.position, edit.removed)};
}

// Semicolons inside the string, the line comment and the block comment must not end a statement,
// and the last statement has no semicolon at all.
const QString kScript = QStringLiteral("SELECT * FROM users u WHERE u.id = 1;\n"
                                       "SELECT o.total FROM orders o JOIN users x ON x.id = o.user_id;\n"
                                       "UPDATE items i SET name = ';' WHERE i.id = 2; -- a note; with semicolons\n"
                                       "SELECT * FROM a, b bb /* ; */ WHERE bb.k IN (1, 2);\n"
                                       "SELECT 1");

} // namespace

// After every edit of the table, and after taking it back, the aliases are those of the
// whole new text read from scratch.
TEST(ScriptAliases, EditsReadAsTheWholeTextReadsFromScratch)
{
    // Finds the first occurrence, so the text looked for must occur in kScript and be long enough
    // to hit the intended place; a miss would give -1 as the position.
    const auto at = [](const QString &what) { return kScript.indexOf(what); };
    // Many cases change how text far behind the edit is read: an opened quote, comment or
    // parenthesis, or a semicolon that comes or goes, so rereading just the touched statement
    // would not be enough.
    const struct {
        const char *name;
        Edit edit;
    } cases[] = {
        {"a letter inside one statement's alias", {at("u WHERE"), 0, QStringLiteral("s")}},
        {"an alias renamed", {at("o JOIN"), 1, QStringLiteral("ord")}},
        {"a table typed after FROM in the last statement", {kScript.size(), 0, QStringLiteral(" FROM logs l")}},
        {"a semicolon splits a statement", {at(" JOIN users x"), 0, QStringLiteral("; SELECT * FROM")}},
        {"a semicolon removed joins two statements", {at(";\nSELECT o."), 1, QString()}},
        {"a quote opened swallows the statements after it", {at("SELECT 1"), 0, QStringLiteral("'")}},
        {"a comment opened at the top", {0, 0, QStringLiteral("/*")}},
        {"a comment closed across statements", {at(" -- a note"), 0, QStringLiteral("/* x */")}},
        {"a parenthesis left open carries into the next statements", {at("WHERE u.id"), 0, QStringLiteral("(")}},
        {"a FROM list left open carries its comma on", {at("SELECT 1"), 0, QStringLiteral("SELECT * FROM m mm; , c cc;")}},
        {"a paste of several statements", {at("UPDATE"), 0, QStringLiteral("SELECT * FROM p1 x1; SELECT * FROM p2 x2;\n")}},
        {"a deletion across three statements", {at("JOIN users"), at("SELECT * FROM a") - at("JOIN users"), QString()}},
        {"everything replaced", {0, kScript.size(), QStringLiteral("SELECT * FROM z zz")}},
        {"everything deleted", {0, kScript.size(), QString()}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString text = kScript;
        ScriptAliases aliases;
        aliases.reset(text.size());
        // Asking once before the edit makes sure a complete reading exists, so the edit has to
        // repair it and not merely precede a first reading.
        ASSERT_EQ(aliases.aliases(text), SQLText::aliases(text));
        apply(text, aliases, c.edit);
        EXPECT_EQ(aliases.aliases(text), SQLText::aliases(text)) << text.toStdString();
        apply(text, aliases, inverse(kScript, c.edit));
        // Shows that the inverse edit restored the script, so a failure in the next check lies
        // with the aliases and not with the helper.
        ASSERT_EQ(text, kScript);
        EXPECT_EQ(aliases.aliases(text), SQLText::aliases(text)) << "after the undo";
    }
}

// Edits that pile up before the next question, and a reading cut into many turns, come
// to the same answer.
TEST(ScriptAliases, EditsPiledUpAndReadingInTurnsGiveTheSameAnswer)
{
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("SELECT * FROM t%1 a%1 WHERE a%1.x = ';';\n").arg(i);
    ScriptAliases aliases;
    aliases.reset(text.size());
    int turns = 0;
    // The deadline has already expired, so each call does the least it may and returns false until
    // the end is reached. The loop ends only because every call still makes some progress.
    while (!aliases.update(text, QDeadlineTimer(0)))
        ++turns;
    EXPECT_GT(turns, 10) << "an expired deadline still reads one statement per turn";
    EXPECT_EQ(aliases.aliases(text), SQLText::aliases(text));

    // Four edits are reported with no question between them, each position taken from the text as
    // already changed. The first two comment out everything from t10 up to t300, and the last one
    // gives the alias a300 a second table.
    apply(text, aliases, {text.indexOf(QStringLiteral("t10 ")), 0, QStringLiteral("/*")});
    apply(text, aliases, {text.indexOf(QStringLiteral("t300 ")), 0, QStringLiteral("*/")});
    apply(text, aliases, {0, 0, QStringLiteral("SELECT * FROM first f;")});
    apply(text, aliases, {text.size(), 0, QStringLiteral("SELECT * FROM t5 a300")});
    while (!aliases.update(text, QDeadlineTimer(0))) {
    }
    // Asked before aliases(), which gives a full answer even without update and could therefore
    // hide an unfinished reading.
    EXPECT_TRUE(aliases.isUpToDate());
    EXPECT_EQ(aliases.aliases(text), SQLText::aliases(text));
}

// Random edits of SQL-shaped snippets at random places of a script long enough to span
// many runs of pieces, each checked against a reading from scratch.
TEST(ScriptAliases, RandomEditsMatchAReadingFromScratch)
{
    // Most snippets are single delimiters, so random insertions keep opening and closing strings,
    // comments, parentheses and statements out of balance.
    const QStringList snippets = {
        QStringLiteral(";"), QStringLiteral("'"), QStringLiteral("/*"), QStringLiteral("*/"), QStringLiteral("("),
        QStringLiteral(")"), QStringLiteral(" FROM "), QStringLiteral(", x "), QStringLiteral(" JOIN y yy "),
        QStringLiteral("--"), QStringLiteral("\n"), QStringLiteral("$$"), QStringLiteral(" AS q"), QStringLiteral("u"),
        QStringLiteral("SELECT * FROM s1 k; "), QStringLiteral(" WHERE "), QStringLiteral("\""),
    };
    // The reference reading below must be given the same flavour as the object, or the two could
    // rightly differ.
    for (const SQLText::Flavour flavour : {SQLText::Flavour::standard, SQLText::Flavour::mySQL}) {
        QString text;
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("SELECT c FROM t%1 a%2, u%1 WHERE a%2.k IN (1, 2);\n").arg(i).arg(i % 7);
        ScriptAliases aliases(flavour);
        aliases.reset(text.size());
        // The fixed seed repeats the same edits on every run, so a reported step can be
        // reproduced.
        QRandomGenerator random(20261216);
        for (int step = 0; step < 600; ++step) {
            // bounded() excludes its upper limit; the + 1 lets the position equal the text size,
            // which is an append.
            const qsizetype position = random.bounded(int(text.size() + 1));
            // About one step in three may remove text, at most 40 characters and not beyond the
            // end. At the very end the limit is bounded(1), which is 0.
            const qsizetype removed = random.bounded(3) == 0 ? random.bounded(int(std::min<qsizetype>(40, text.size() - position) + 1)) : 0;
            const QString added = random.bounded(4) == 0 ? QString() : snippets.at(random.bounded(int(snippets.size())));
            apply(text, aliases, {position, removed, added});
            // Between two checks three edits pile up, so merging of pending edits is tested too.
            // The assertion stops at the first mismatch, before later steps bury it.
            if (step % 3 == 0) {
                ASSERT_EQ(aliases.aliases(text), SQLText::aliases(text, flavour)) << "step " << step;
            }
        }
        // The last checked step is 597, so steps 598 and 599 are covered only here.
        EXPECT_EQ(aliases.aliases(text), SQLText::aliases(text, flavour));
    }
}
