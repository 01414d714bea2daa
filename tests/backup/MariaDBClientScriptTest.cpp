// What the mariadb client sends and runs for a script, as it reads it in batch mode; each
// case was checked against the real client and the server's general log.
#include "backup/MariaDBClientScript.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace marlox;

namespace {

// Writes down what the client does, one line per action: "> statement" for what it sends
// (with the file line it starts on), "use x", "connect x host", "charset", "? reason".
class Recorder : public MariaDBClientScript::Reader {
public:
    // What the reader is told about the server's backslash mode; a test sets it before the first
    // push.
    Knowledge escapes = Knowledge::yes;
    QStringList actions;

    Knowledge backslashEscapes(char) const override { return escapes; }
    void send(const QByteArray &statement, const LineMap &lines) override
    {
        actions.append(QStringLiteral("%1> ").arg(lines.lineAt(0)) + QString::fromUtf8(statement));
    }
    void command(const MariaDBClientScript::Command &command, qint64 line) override
    {
        using Kind = MariaDBClientScript::Command::Kind;
        const QString what = command.kind == Kind::use ? "use" : command.kind == Kind::connect ? "connect" : "charset";
        QString action = QStringLiteral("%1 %2 %3").arg(line).arg(what, command.name);
        // Left out when empty, so a bare connect gives "3 connect connect" and a test can tell it
        // from one that names a database.
        if (!command.database.isEmpty())
            action += " [" + QString::fromUtf8(command.database) + "]";
        if (!command.host.isEmpty())
            action += " @" + QString::fromUtf8(command.host);
        actions.append(action);
    }
    void unreadable(const QString &what, qint64 line) override
    {
        actions.append(QStringLiteral("%1 ? ").arg(line) + what);
        // From here on done() answers true, which tells the reader to stop. The expected lists
        // show it: nothing follows a line with a question mark.
        m_done = true;
    }
    bool done() const override { return m_done; }

private:
    bool m_done = false;
};

// Feeds the script whole when `piece` is 0, otherwise in runs of that many bytes with a shorter
// last one: 12 bytes in pieces of 5 arrive as 5, 5 and 2.
QStringList read(QByteArrayView script, qsizetype piece = 0, Knowledge escapes = Knowledge::yes)
{
    // Declared before the client, which is built on it, and so destroyed after it.
    Recorder recorder;
    recorder.escapes = escapes;
    MariaDBClientScript client(recorder);
    if (piece == 0) {
        client.push(script);
    } else {
        for (qsizetype at = 0; at < script.size(); at += piece)
            client.push(script.sliced(at, std::min(piece, script.size() - at)));
    }
    // Tells the client that the input is over. A last statement without a delimiter, such as
    // "SELECT 1\n", can only be sent now, because until then more of it could follow.
    client.finish();
    return recorder.actions;
}

} // namespace

TEST(MariaDBClientScript, SendsStatementsAndRunsCommandsAsTheClientDoes)
{
    struct Case {
        const char *name;
        QByteArray script;
        QStringList actions;
    };
    const QList<Case> cases{
        {"statements end at the delimiter", "SELECT 1;SELECT 2;\nSELECT\n3;\n",
         {"1> SELECT 1", "1> SELECT 2", "2> SELECT\n3"}},
        {"the last statement needs no delimiter", "SELECT 1\n", {"1> SELECT 1"}},
        {"a delimiter inside quotes is text", "SELECT ';', \";\", `;`;\n", {"1> SELECT ';', \";\", `;`"}},
        {"comments are dropped, and a closed one parts words", "SELECT/* a; */1 -- b;\n# c;\nSELECT 2 #;\n;",
         {"1> SELECT 1 \n\nSELECT 2"}},
        {"-- without a blank is a comment only at the start of a statement", "SELECT 1 --1; --2;\n--3; SELECT 4;\n",
         {"1> SELECT 1 --1"}},
        {"comments the server runs reach it", "SELECT 1 /*!40101 , 2 */, /*M!100100 3 */;\n",
         {"1> SELECT 1 /*!40101 , 2 */, /*M!100100 3 */"}},
        {"a client comment inside a server comment ends its line", "SELECT 3 /*!40101 , 4 # ; */ ;\n*/;\n",
         {"1> SELECT 3 /*!40101 , 4 \n*/"}},
        {"use and connect as a whole statement, anywhere on a line",
         "SELECT 1;connect other;\nSELECT 2; USE `a``b` extra ;\n",
         {"1> SELECT 1", "1 connect connect [other]", "2> SELECT 2", "2 use USE [a`b]"}},
        {"commands on a line of their own need no delimiter", "\\u here\nconnect other 10.0.0.1\nconnect\n",
         {"1 use \\u [here]", "2 connect connect [other] @10.0.0.1", "3 connect connect"}},
        {"a named command only starts a statement", "SELECT a,\nconnect FROM t;\nuse\nother;\n",
         {"1> SELECT a,\nconnect FROM t", "4> other"}},
        {"backslash commands run where they stand, before the statement around them",
         "SELECT 1 \\u other\n;SELECT 2 \\g SELECT 3 \\c SELECT 4;\n",
         {"1 use \\u [other]", "1> SELECT 1", "2> SELECT 2", "2> SELECT 4"}},
        {"a short command's argument ends at a blank and swallows the delimiter", "\\u other; SELECT 1;\n",
         {"1 use \\u [other;]", "1> SELECT 1"}},
        {"short and named commands read quotes differently", "use 'a''b'\n\\u 'a''b'\nuse `a\\b`\n\\u `a\\b`\n",
         {"1 use use [a'b]", "2 use \\u [a]", "3 use use [a\\b]", "4 use \\u [ab]"}},
        {"a line holding \\g is no command", "use `x\\g`\n", {"1> use `x\\g`"}},
        {"a delimiter of the file's own", "delimiter //\nSELECT 1; SELECT 2//\nDELIMITER ;\nSELECT 3;\n",
         {"2> SELECT 1; SELECT 2", "4> SELECT 3"}},
        {"a delimiter command after a statement on its line gets no line feed",
         "SELECT 1;delimiter //\nSELECT 2; SELECT 3//\n", {"1> SELECT 1", "2> SELECT 3//"}},
        {"\\d changes the delimiter on the line", "SELECT 1 \\d xx yy; SELECT 3xx SELECT 4;\nSELECT 5xx",
         {"1> SELECT 1  yy; SELECT 3", "1> SELECT 4;\nSELECT 5"}},
        {"a delimiter is cut to fifteen bytes", "delimiter 1234567890123456\nSELECT 1 1234567890123456",
         {"2> SELECT 1", "2> 6"}},
        {"quit sends what it holds", "SELECT 1 \\q\nSELECT 2;\n", {"1> SELECT 1"}},
        {"a zero byte ends the run before its line", QByteArray("SELECT 1;\nSELECT '\0';\nUSE other;\n", 32),
         {"1> SELECT 1"}},
        {"a byte order mark and carriage returns", "\xEF\xBB\xBFSELECT 1;\r\nconnect other\r\nSELECT 2\r",
         {"1> SELECT 1", "2 connect connect [other]", "3> SELECT 2"}},
        {"a backslash at the end of a line is dropped", "SELECT 'a\\\nb';\n", {"1> SELECT 'a\nb'"}},
        {"unknown commands stay in the statement", "SELECT 1 \\x;\n", {"1> SELECT 1 \\x"}},
        {"the sandbox command takes no argument", "SELECT \\-5;\n", {"1> SELECT 5"}},
        {"\\u inside a server comment takes the rest of the comment", "SELECT 1 /*!40101 \\u x SELECT */, 2;\n",
         {"1 use \\u [x]", "1> SELECT 1 /*!40101 */, 2"}},
        {"charset", "\\C latin1\n", {"1 charset \\C"}},
        {"help sends its words to the server", "help me\n", {"1 ? sends its words to the server as SQL (help)"}},
        {"help without words stays in the client", "help\n?\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole list, so an action too many, one missing or one out of order fails
        // the case.
        EXPECT_EQ(read(c.script), c.actions);
        // The file cut anywhere reads as it does whole.
        EXPECT_EQ(read(c.script, 1), c.actions);
        EXPECT_EQ(read(c.script, 5), c.actions);
    }
}

// The same bytes give three results, depending on what the recorder answers for the backslash
// mode.
TEST(MariaDBClientScript, ABackslashInQuotesFollowsTheServersMode)
{
    // Without the C++ escapes this reads SELECT 'x\'; USE other; SELECT '\'; with a backslash
    // before two of its four quotes.
    const QByteArray script = "SELECT 'x\\'; USE other; SELECT '\\';\n";
    // The backslash escapes the quote after x, so the text runs on to the next quote, over both
    // semicolons and USE other, and one statement is sent.
    EXPECT_EQ(read(script, 0, Knowledge::yes), QStringList({"1> SELECT 'x\\'; USE other; SELECT '\\'"}));
    // The backslash is an ordinary character, so 'x\' is closed at once. The semicolon then ends
    // the statement and USE other is a command that the client runs itself.
    EXPECT_EQ(read(script, 0, Knowledge::no),
              QStringList({"1> SELECT 'x\\'", "1 use USE [other]", "1> SELECT '\\'"}));
    // The two readings differ in whether the database changes, so the reader gives a reason
    // instead of picking one, and no statement is sent.
    EXPECT_EQ(read(script, 0, Knowledge::unknown),
              QStringList({"1 ? has a backslash in quotes, and what it does depends on an sql_mode the restore "
                           "cannot know there (set from a value it cannot know, or changed for the client by SET "
                           "STATEMENT or by stored code the file runs)"}));
    // Outside quotes a backslash starts a command whatever the mode.
    EXPECT_EQ(read("SELECT 1 \\g\n", 0, Knowledge::unknown), QStringList({"1> SELECT 1"}));
}

// Where the client's own reading cannot be worked out, the reader must report the line and stop,
// rather than pass on a guess.
TEST(MariaDBClientScript, LinesTooLongOrWordsItCannotCompareAreNotGuessed)
{
    // In latin1 the byte E9 is an e with an acute accent, and a comparison that ignores accents
    // would take the word for use.
    EXPECT_EQ(read("us\xE9 other;\n"), QStringList({"1 ? starts with a word the client may take for one of its commands"}));
    // The two bytes are one accented letter in UTF-8. The refusal names the command, so its text
    // ends in (delimiter).
    EXPECT_EQ(read("delimiter \xC3\xA9\n"),
              QStringList({"1 ? sets a delimiter with other than ASCII characters (delimiter)"}));
    EXPECT_EQ(read("SELECT/**/\xC3\xA9;\n"),
              QStringList({"1 ? ends a comment right before a character other than ASCII"}));
    EXPECT_EQ(read("SELECT 1;\n" + QByteArray(MariaDBClientScript::kLongestLine + 1, 'x'), 1 << 20),
              QStringList({"1> SELECT 1", "2 ? is longer than 256 MiB"}));
}
