/*
 * Drives the assistant panel and its message bubbles as a user would, with a scripted model server
 * in place of a real one and a small SQLite database behind the session. The bubble tests build a
 * single bubble and measure its labels. The panel tests share a fixture: useServer() gives the
 * session a new assistant, open() shows a panel over it, and the helpers find what is visible.
 * Replies arrive through the event loop, so a test queues the server's answer before it sends a
 * question, then waits for the state it needs before checking it.
 */
#include "session/AIAssistant.h"
#include "session/AIPanelModel.h"
#include "session/SessionTestSupport.h"
#include "support/EventWait.h"
#include "support/ScriptedModelServer.h"
#include "views/assistant/AIPanel.h"
#include "views/assistant/MessageBubble.h"
#include "layoutcheck/LayoutCheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;
using Answer = ScriptedModelServer::Answer;
using Part = MessageBubble::Part;

namespace {

TEST(MessageBubbleSplit, ProseAndCodeInOrder)
{
    // `parts` alternates prose (false) and code (true).
    struct Case {
        const char *answer;
        QList<Part> parts;
    };
    // In the second case the word "sql" and the line breaks just inside the fences are dropped,
    // while the break after the closing fence stays with the prose as "\nok". In the third,
    // "pg-15" is not taken for a language name and remains the first line of the code. In the
    // fourth, a fence that is never closed runs to the end of the answer. Wherever there is code,
    // prose stands on both sides of it, even when empty.
    const Case cases[] = {
        {"Plain.", {{QStringLiteral("Plain."), false}}},
        {"Try\n```sql\nSELECT 1\n```\nok",
         {{QStringLiteral("Try\n"), false}, {QStringLiteral("SELECT 1"), true}, {QStringLiteral("\nok"), false}}},
        {"```pg-15\nSELECT 1\n```", {{QString(), false}, {QStringLiteral("pg-15\nSELECT 1"), true}, {QString(), false}}},
        {"a ```sql\nSELECT 2", {{QStringLiteral("a "), false}, {QStringLiteral("SELECT 2"), true}, {QString(), false}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessageBubble::split(QString::fromUtf8(c.answer)), c.parts) << c.answer;
}

// The bubble of a long question is as tall as its wrapped text needs at the width it gets
// in the conversation, and stands at the trailing edge.
TEST(MessageBubbleLayout, ALongQuestionWrapsWhole)
{
    const AIMessage question{QUuid::createUuid(), AIMessage::Role::user,
                             QStringLiteral("Write SQL: the books under 10 published after 2015, with their authors "
                                            "and the number of copies sold"),
                             std::nullopt};
    // The two callbacks do nothing, as these layout tests press no button in the bubble.
    MessageBubble bubble(question, [](const QString &) {}, [](const QString &) {});
    // The bubble is a window of its own here, with no conversation around it to give it a height,
    // so the test asks for the height that suits the width.
    bubble.resize(280, bubble.heightForWidth(280));
    bubble.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bubble));
    auto *label = bubble.findChild<QLabel *>(QStringLiteral("userBubble"));
    ASSERT_NE(label, nullptr);
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    // The right edge of a rectangle is its last pixel, hence the -1: in a bubble 280 px wide with
    // a margin of 10, the label ends at x = 269.
    EXPECT_EQ(label->mapTo(&bubble, label->rect().topRight()).x(), bubble.width() - 10 - 1);
}

// A question takes the width the panel gives it: a short one reads on one line, a long
// one wraps across most of the panel, not in a narrow column at its edge.
TEST(MessageBubbleLayout, AQuestionUsesThePanelsWidth)
{
    const struct {
        QString text;
        bool oneLine;
    } cases[] = {
        {QStringLiteral("Which authors have the most books?"), true},
        {QStringLiteral("Write SQL: the books under 10 published after 2015, with their authors and the number of "
                        "copies sold"),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const AIMessage question{QUuid::createUuid(), AIMessage::Role::user, c.text, std::nullopt};
        MessageBubble bubble(question, [](const QString &) {}, [](const QString &) {});
        bubble.resize(290, bubble.heightForWidth(290));
        bubble.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bubble));
        // Handles layout events still pending after the window is exposed, so that the sizes read
        // below are the final ones.
        QCoreApplication::processEvents();
        auto *label = bubble.findChild<QLabel *>(QStringLiteral("userBubble"));
        ASSERT_NE(label, nullptr);
        const int lineHeight = label->fontMetrics().lineSpacing();
        // Text less than two line spacings high, with the label's margin taken off, can only be
        // one line. The long question must instead be at least 290 * 2 / 3 = 193 px wide, which a
        // narrow column would not reach.
        if (c.oneLine)
            EXPECT_LT(label->contentsRect().height() - 2 * label->margin(), 2 * lineHeight) << label->width() << " px wide";
        else
            EXPECT_GE(label->width(), 290 * 2 / 3) << "wraps in a column of " << label->width() << " px";
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    }
}

// An answer's SQL keeps its lines as the model wrote them, however narrow the bubble: a
// line wider than the bubble scrolls sideways instead of breaking inside an expression.
TEST(MessageBubbleLayout, SQLKeepsItsLinesAndScrollsSideways)
{
    const QString sql = QStringLiteral("SELECT title, price FROM books WHERE price > 10 AND published_year >= 2015\n"
                                       "ORDER BY price DESC");
    // The SQL travels in its own field of the message, apart from the prose, and is expected
    // unchanged in the code label.
    const AIMessage answer{QUuid::createUuid(), AIMessage::Role::assistant, QStringLiteral("The books:"), sql};
    MessageBubble bubble(answer, [](const QString &) {}, [](const QString &) {});
    bubble.resize(280, bubble.heightForWidth(280));
    bubble.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bubble));
    auto *code = bubble.findChild<QLabel *>(QStringLiteral("code"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->text(), sql);
    // Two lines drawn, not more.
    const int twoLines = 2 * code->fontMetrics().lineSpacing() + 2 * code->margin() + 2 * code->frameWidth() + 4;
    // The allowance covers margins, frame and 4 px of rounding, less than a line of text, so a
    // first line broken in two would exceed it.
    EXPECT_LE(code->height(), twoLines);
    auto *scroll = bubble.findChild<QScrollArea *>(QStringLiteral("codeScroll"));
    ASSERT_NE(scroll, nullptr);
    // A scroll bar's maximum is above 0 only when the content is wider than the viewport.
    EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0) << "the long line is reached sideways";
    EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_GE(scroll->viewport()->height(), code->height()) << "no line hides under the scroll bar";
}

// Every test starts with a connected session on a fresh SQLite file holding one person. No
// assistant is set up yet and no panel exists: a test calls useServer() and then open().
class AIPanelTest : public ::testing::Test {
protected:
    AIPanelTest()
    {
        session = harness.add(sqliteConfig(makeSqliteFile(
            harness.folder, QStringLiteral("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT);"
                                           "INSERT INTO people VALUES (1, 'Ada');"))));
        connectOrFail(session);
    }

    // Replaces the session's assistant with a new one that talks to `url`. Without `model` the
    // configuration names none. The short transfer timeout keeps a silent server from holding up a
    // test for long.
    void useServer(const QString &url, const std::optional<QString> &model = std::nullopt)
    {
        LanguageModelConfig config;
        config.baseURL = LanguageModelConfig::loopbackURL(url);
        config.model = model;
        config.transferTimeout = std::chrono::seconds(5);
        session->setAssistantStorage(new AIAssistant(std::make_shared<LanguageModel>(config)));
    }
    // May be called again within a test: the new panel takes the place of the previous one, which
    // is then destroyed.
    void open()
    {
        panel = std::make_unique<AIPanel>(*harness.app, *session);
        panel->resize(360, 700);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    AIAssistant &engine() { return AIPanelModel::assistant(*session); }
    AIQuestionField *field() { return panel->findChild<AIQuestionField *>(); }
    // Finds a visible button by its exact label and returns null when there is none, so tests also
    // use it to check that a button is offered. Hidden buttons are passed over.
    QPushButton *button(const QString &text)
    {
        for (QPushButton *candidate : panel->findChildren<QPushButton *>()) {
            if (candidate->text() == text && candidate->isVisible())
                return candidate;
        }
        return nullptr;
    }
    // A part of a label's text is enough. Only visible labels count, so text in the question field
    // or on a button is not found here.
    bool shows(const QString &text)
    {
        for (QLabel *label : panel->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text().contains(text))
                return true;
        }
        return false;
    }

    // Members are destroyed in reverse order: the panel, which is built on the harness's app and
    // the session, goes before the server and the harness.
    AppHarness harness;
    Session *session = nullptr;
    ScriptedModelServer server;
    std::unique_ptr<AIPanel> panel;
};

TEST_F(AIPanelTest, UnavailableReasonsAndAKeptQuestion)
{
    quint16 closedPort;
    {
        // Port 0 lets the system pick a free port. The probe stops listening at the end of the
        // block, which leaves a port number where no server answers.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    struct Case {
        QString url;
        std::optional<QString> model;
        QString reason;
    };
    // Three ways to be unavailable: nothing listens at the address, the server lacks the named
    // model, or the address itself was refused.
    const Case cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort), std::nullopt, QStringLiteral("No local model server")},
        {server.baseURL(), QStringLiteral("missing"), QStringLiteral("no model named “missing”")},
        {QStringLiteral("http://example.com/v1"), std::nullopt, QStringLiteral("The on-device model is unavailable.")},
    };
    for (const Case &c : cases) {
        // useServer() passes its address through loopbackURL(), which is meant for this computer's
        // own addresses. The refused one is therefore put straight into `refusedURL`, and
        // `baseURL` is left as it is by default.
        if (c.url.contains(u"example.com")) {
            LanguageModelConfig config;
            config.refusedURL = c.url;
            session->setAssistantStorage(new AIAssistant(std::make_shared<LanguageModel>(config)));
        } else {
            useServer(c.url, c.model);
        }
        open();
        ASSERT_TRUE(waitUntil([&] { return shows(c.reason); })) << c.reason.toStdString();
        EXPECT_TRUE(shows(QStringLiteral("On-device assistant unavailable")));
        ASSERT_TRUE(button(QStringLiteral("How to Set Up…")));
        ASSERT_TRUE(button(QStringLiteral("Check Again")));

        // In a scrolling text field the viewport is the widget that receives mouse events, so the
        // click goes there.
        QTest::mouseClick(field()->viewport(), Qt::LeftButton);
        QTest::keyClicks(field(), QStringLiteral("count people"));
        QTest::keyClick(field(), Qt::Key_Return);
        // Nothing signals that a question was not sent, so the test allows some time in which a
        // wrongly sent one would show up in the checks below.
        pumpEvents(100);
        EXPECT_EQ(field()->toPlainText(), QStringLiteral("count people"));
        EXPECT_TRUE(engine().messages().isEmpty());
    }
    // Check Again finds the server once it has the model.
    useServer(server.baseURL(), QStringLiteral("tovarin-test"));
    open();
    EXPECT_TRUE(waitUntil([&] { return !shows(QStringLiteral("On-device assistant unavailable")); }));
}

// At the inspector's widths the quick actions ran past the edge of their row, Optimize
// and Describe data out of reach: they wrap onto further lines instead, each whole.
TEST_F(AIPanelTest, EveryQuickActionAndTheResultSwitchAreWholeAtTheInspectorsWidths)
{
    useServer(server.baseURL());
    open();
    // The window's inspector column holds the panel down to 240 px, narrower than its
    // content asks for: a window of its own would stop at its layout's minimum.
    panel->setMinimumWidth(240);
    // One panel goes from wide to narrow, so the row has to wrap again while it is shown, not just
    // when it is built.
    for (const int width : {400, 300, 240}) {
        SCOPED_TRACE(width);
        panel->resize(width, 700);
        // Wrapping can take several rounds of layout events, so this is polled until the panel has
        // the asked width and no button sticks out. An action without a button is skipped here.
        const auto allInPanel = [&] {
            for (AIAction action : kAllAIActions) {
                if (QToolButton *button = panel->actionButton(action)) {
                    if (!panel->rect().contains(QRect(button->mapTo(panel.get(), QPoint(0, 0)), button->size())))
                        return false;
                }
            }
            return panel->width() == width;
        };
        // Only an EXPECT, so that after a timeout the checks below still run and name the button
        // that does not fit.
        EXPECT_TRUE(QTest::qWaitFor(allInPanel, 5000)) << "the panel is " << panel->width() << " px wide";
        for (AIAction action : kAllAIActions) {
            // chat is left out, because every action that goes on from here must have a button.
            if (action == AIAction::chat)
                continue;
            QToolButton *button = panel->actionButton(action);
            ASSERT_TRUE(button);
            EXPECT_TRUE(button->isVisible()) << toString(action).toStdString();
            const QRect inPanel(button->mapTo(panel.get(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(panel->rect().contains(inPanel)) << toString(action).toStdString();
            // A button narrower than its size hint would cut its label even though it lies within
            // the panel.
            EXPECT_GE(button->width(), button->sizeHint().width()) << toString(action).toStdString();
        }
        // The layout check covers the whole window. Only problems that name the row or the check
        // box count, so one elsewhere in the panel does not fail this test.
        const QStringList problems = layoutProblems(panel->findChild<QWidget *>(QStringLiteral("quickActions"))->window());
        EXPECT_TRUE(problems.filter(QStringLiteral("quickActions")).isEmpty()) << problems.join(u'\n').toStdString();
        EXPECT_TRUE(problems.filter(QStringLiteral("Include current result")).isEmpty())
            << problems.join(u'\n').toStdString();
    }
}

// The footer's note is read whole at every width the inspector gives the panel: it
// wraps where a line cannot hold it, and never runs into Clear.
TEST_F(AIPanelTest, TheFooterNoteShowsWholeBesideClear)
{
    useServer(server.baseURL());
    open();
    // As in the test above, this lets the panel shrink below the width its layout asks for.
    panel->setMinimumWidth(240);
    auto *note = panel->findChild<QLabel *>(QStringLiteral("privacyNote"));
    ASSERT_TRUE(note);
    QPushButton *clear = button(QStringLiteral("Clear"));
    ASSERT_TRUE(clear);
    for (const int width : {400, 300, 240}) {
        SCOPED_TRACE(width);
        panel->resize(width, 700);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->width() == width; }, 5000));
        QCoreApplication::processEvents();
        // simplified() turns line breaks into single spaces, so the same wording is expected
        // however the note is broken at this width.
        EXPECT_EQ(note->text().simplified(), QStringLiteral("Runs on-device · nothing leaves this computer"));
        // Where it wraps, no word is left alone on a line.
        for (const QString &line : note->text().split(u'\n'))
            EXPECT_TRUE(line.contains(u' ')) << "a line of one word: " << line.toStdString();
        // Every line of it within the label.
        const QRect needed = note->fontMetrics().boundingRect(note->contentsRect(), int(note->alignment()) | Qt::TextWordWrap,
                                                             note->text());
        // `needed` is the space the text takes when wrapped to the label's own contents, so a
        // label too low for its last line fails here.
        EXPECT_TRUE(note->contentsRect().contains(needed))
            << "needs " << needed.width() << "x" << needed.height() << ", has " << note->contentsRect().width() << "x"
            << note->contentsRect().height();
        if (!note->wordWrap()) {
            EXPECT_LE(note->fontMetrics().horizontalAdvance(note->text()), note->contentsRect().width());
        }
        // Both rectangles are mapped to the panel, since positions within different parents could
        // not be compared.
        const QRect noteInPanel(note->mapTo(panel.get(), QPoint(0, 0)), note->size());
        const QRect clearInPanel(clear->mapTo(panel.get(), QPoint(0, 0)), clear->size());
        EXPECT_LE(noteInPanel.right(), clearInPanel.left()) << "the note ends before Clear";
        EXPECT_TRUE(panel->rect().contains(clearInPanel));
        EXPECT_TRUE(panel->rect().contains(noteInPanel));
        const QStringList problems = layoutProblems(note->window());
        EXPECT_TRUE(problems.filter(QStringLiteral("privacyNote")).isEmpty()) << problems.join(u'\n').toStdString();
    }
}

TEST_F(AIPanelTest, ActionsFollowTheTabAndAnswersInsertAndRun)
{
    useServer(server.baseURL());
    // The tab is opened before the panel, so the actions have a tab to follow from the start.
    TabModel *tab = session->newQueryTab(QStringLiteral("SELECT name FROM people"));
    open();
    ASSERT_TRUE(waitUntil([&] { return engine().availability().isAvailable(); }));
    EXPECT_EQ(engine().dialect(), SQLDialect::sqlite); // reset on showing for this engine
    // The tab has SQL but has not run, and the question field is empty, so only explain is on
    // among these four. Typing a question turns on writeSQL, and the run at the end turns on
    // describe.
    EXPECT_TRUE(panel->actionButton(AIAction::explain)->isEnabled());
    EXPECT_FALSE(panel->actionButton(AIAction::fix)->isEnabled());
    EXPECT_FALSE(panel->actionButton(AIAction::describe)->isEnabled());
    EXPECT_FALSE(panel->actionButton(AIAction::writeSQL)->isEnabled());
    QTest::keyClicks(field(), QStringLiteral("names"));
    EXPECT_TRUE(panel->actionButton(AIAction::writeSQL)->isEnabled());

    // Queued before the click, since the click sends the request. The explanation is later
    // expected as prose and the SQL as code with its own buttons.
    server.enqueue(Answer::structured(QStringLiteral(R"({"sql":"SELECT count(*) FROM people","explanation":"Counts."})")));
    QTest::mouseClick(panel->actionButton(AIAction::writeSQL), Qt::LeftButton);
    // The two messages are the question and its answer. The answer's message can exist while it is
    // still being written, so the wait also asks that the assistant has finished.
    ASSERT_TRUE(waitUntil([&] { return engine().messages().size() == 2 && !engine().isResponding(); }));
    // A question that was sent leaves the field empty, unlike one kept because no model is
    // available.
    EXPECT_EQ(field()->toPlainText(), QString());
    EXPECT_TRUE(waitUntil([&] { return shows(QStringLiteral("Counts.")); }));
    EXPECT_TRUE(shows(QStringLiteral("SELECT count(*) FROM people")));
    ASSERT_TRUE(button(QStringLiteral("Insert into editor")));

    QTest::mouseClick(button(QStringLiteral("Insert into editor")), Qt::LeftButton);
    // Inserting adds the SQL after a blank line and leaves what the editor already held.
    EXPECT_EQ(tab->state().sql, QStringLiteral("SELECT name FROM people\n\nSELECT count(*) FROM people"));
    QTest::mouseClick(button(QStringLiteral("Run")), Qt::LeftButton);
    // Waits for both conditions: a result to read, and the end of the run that fills it.
    ASSERT_TRUE(waitUntil([&] { return !tab->results().isEmpty() && !tab->isRunning(); }));
    EXPECT_EQ(tab->results().last().statement.trimmed(), QStringLiteral("SELECT count(*) FROM people"));
    // The table has one row, and the count arrives as the text "1".
    EXPECT_EQ(tab->results().last().rows.at(0).values.at(0), QStringLiteral("1"));
    EXPECT_TRUE(panel->actionButton(AIAction::describe)->isEnabled());
}

TEST_F(AIPanelTest, ClearWhileStreamingAndDialectReset)
{
    useServer(server.baseURL());
    open();
    ASSERT_TRUE(waitUntil([&] { return engine().availability().isAvailable(); }));
    // The answer comes in pieces, which gives the test a stretch of time where "Hello" is visible
    // and "friend" has not arrived.
    server.enqueue(Answer::streamed({QStringLiteral("Hello "), QStringLiteral("there "), QStringLiteral("friend")}, 150));
    QTest::keyClicks(field(), QStringLiteral("hi"));
    QTest::keyClick(field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("Hello")); }));
    ASSERT_TRUE(engine().isResponding());
    EXPECT_FALSE(shows(QStringLiteral("Thinking…"))) << "the streaming answer shows the work itself";
    QPushButton *clear = button(QStringLiteral("Clear"));
    ASSERT_TRUE(clear && clear->isEnabled());
    QTest::mouseClick(clear, Qt::LeftButton);
    // Checked without waiting: the click empties the conversation at once. The request is still
    // winding down, so "Thinking…" appears now that no streaming answer shows the work.
    EXPECT_TRUE(shows(QStringLiteral("Ask about the data")));
    EXPECT_TRUE(shows(QStringLiteral("Thinking…")));
    ASSERT_TRUE(waitUntil([&] { return !engine().isResponding(); }));
    // Text of the cancelled answer must not return to the emptied conversation once the request
    // has ended.
    EXPECT_FALSE(shows(QStringLiteral("friend")));
    // With no messages and no request there is nothing left to clear.
    EXPECT_FALSE(clear->isEnabled());

    // Showing the panel for a session whose assistant speaks another dialect starts over.
    QTest::keyClicks(field(), QStringLiteral("again"));
    QTest::keyClick(field(), Qt::Key_Return);
    // No answer was queued for this question, and its wording does not matter: the test only needs
    // a conversation that the next showing can discard.
    ASSERT_TRUE(waitUntil([&] { return engine().messages().size() == 2 && !engine().isResponding(); }));
    // The dialect is compared when the panel is shown, so the panel is hidden while the assistant
    // is set to PostgreSQL and shown again to trigger the reset.
    panel->hide();
    engine().reset(SQLDialect::postgres);
    // Set after the reset above and while the panel is hidden, so the check box can show it only
    // by reading the assistant again. The reset on showing must leave this choice alone.
    engine().setIncludeResults(true);
    panel->show();
    // Needs no wait, because the reset happens within show().
    EXPECT_EQ(engine().dialect(), SQLDialect::sqlite);
    EXPECT_TRUE(engine().messages().isEmpty());
    EXPECT_TRUE(panel->findChild<QCheckBox *>()->isChecked());
}

} // namespace
