/*
 * Tests the overlay that covers the workspace's content while its session is not connected:
 * countdown, host key question, failure and retry. A window test adds or selects a connection in a
 * WindowHarness, acts on the overlay with clicks or keys, and waits for the session's state before
 * it reads the labels and buttons. The widgets follow that state through the event loop, so they
 * are mostly polled for rather than read at once. Selecting a connection starts its countdown, so
 * a test either presses Connect Now or cancels the countdown first to act at its own pace. The
 * palette and SSH_AUTH_SOCK belong to the whole process; the tests that change them keep the old
 * value to put back.
 */
#include "WindowHarness.h"

#include "app/AppModel.h"
#include "session/TabModel.h"
#include "support/EventLoopWatchdog.h"
#include "support/RunTask.h"
#include "support/TcpRelay.h"
#include "views/window/ConnectionOverlay.h"
#include "views/window/DetailView.h"
#include "views/window/WorkspaceView.h"
#include "views/ViewTestSupport.h"
#include "views/shared/SystemColors.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// The first button with exactly this text that is not hidden within the overlay, or null. Buttons
// belonging to another face of the overlay may exist but be hidden, so finding one by its text
// alone is not enough.
QPushButton *button(ConnectionOverlay *overlay, const QString &text)
{
    for (QPushButton *candidate : overlay->findChildren<QPushButton *>()) {
        // isVisibleTo() asks whether the button would show if the overlay did, so the answer does
        // not depend on the overlay or the window being on screen.
        if (candidate->isVisibleTo(overlay) && candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// The overlay follows the session's state in its own time: its button once it shows.
QPushButton *shownButton(ConnectionOverlay *overlay, const QString &text)
{
    QPushButton *found = nullptr;
    // The lambda stores each look-up in `found`, so the button that ends the wait is the one
    // returned. If the wait runs out, `found` is still null, which is why callers assert on the
    // result before they click it.
    waitUntil([&] { return (found = button(overlay, text)) != nullptr; });
    return found;
}

// The text of the countdown label in view, or an empty string when none is, which callers read as
// "no countdown showing".
QString countdownLine(ConnectionOverlay *overlay)
{
    for (QLabel *label : overlay->findChildren<QLabel *>(QStringLiteral("countdown"))) {
        if (label->isVisibleTo(overlay))
            return label->text();
    }
    return {};
}

// A PostgreSQL connection through the test SSH server.
ConnectionConfig tunnelledConfig(const PostgresServer &pg, const SSHServer &ssh)
{
    // Only the SSH part is added: the database host and port stay those of the PostgreSQL server,
    // now reached through the tunnel.
    ConnectionConfig config = postgresConfig(pg);
    config.ssh = SSHConfig{ssh.host, ssh.port, ssh.user, SSHAuth::keyFile, ssh.keyFile};
    return config;
}

// The session of `config`, added to the window, whose known hosts (an empty file in
// `folder`) do not hold the SSH server's key yet.
Session *withUnknownHostKey(WindowHarness &h, const QTemporaryDir &folder, const ConnectionConfig &config,
                            const QString &password)
{
    const QString knownHosts = folder.filePath(QStringLiteral("known_hosts"));
    QFile(knownHosts).open(QIODevice::WriteOnly);
    // Added but not selected: the known hosts file has to be set before the caller selects the
    // connection and an attempt can begin.
    Session *session = h.add(config, password);
    session->setKnownHostsFile(knownHosts);
    return session;
}

} // namespace

TEST(ConnectionOverlay, CountsDownThreeTwoOneAndConnects)
{
    WindowHarness h;
    QTemporaryDir folder;
    // Started before the connection is selected, so the stall check at the end covers the
    // countdown as well as the connecting.
    EventLoopWatchdog watchdog;
    Session *session = h.select(sqliteConfig(makeSqliteFile(folder)));
    ConnectionOverlay *overlay = h.overlay();
    ASSERT_TRUE(overlay);
    QStringList seen;
    // The condition also records what it sees. It runs many times per second of countdown, so a
    // line is appended only when it differs from the last one: polls reading 3, 3, 2, 2, 1 leave
    // three entries. Empty readings, before and after the countdown, are skipped.
    ASSERT_TRUE(waitUntil([&] {
        const QString line = countdownLine(overlay);
        if (!line.isEmpty() && (seen.isEmpty() || seen.last() != line))
            seen.append(line);
        return session->state().is(SessionState::connected);
    }));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Connecting in 3…"), QStringLiteral("Connecting in 2…"),
                                 QStringLiteral("Connecting in 1…")}));
    // The wait ends on the session's state; pending events run first so that the overlay and the
    // content can follow it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(h.workspace()->content()->isEnabled());
    EXPECT_LT(watchdog.longestStallMs(), kMaxStallMs);
}

TEST(ConnectionOverlay, ReturnConnectsNowAndEscapeCancelsForGood)
{
    WindowHarness h;
    QTemporaryDir folder;
    Session *first = h.select(sqliteConfig(makeSqliteFile(folder)));
    // The countdown must be running before the key is pressed, or Return would not show that it
    // cuts a countdown short.
    ASSERT_TRUE(waitUntil([&] { return first->autoConnectCountdown().has_value(); }));
    EXPECT_TRUE(shownButton(h.overlay(), QStringLiteral("Connect Now")));
    EXPECT_FALSE(h.workspace()->content()->isEnabled()) << "covered content takes no input";
    // Keyboard focus counts only in the active window, so the window is made active before the key
    // is sent.
    QApplication::setActiveWindow(h.window.get());
    QTest::keyClick(h.overlay(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return first->state().is(SessionState::connected); }));

    Session *second = h.select(sqliteConfig(makeSqliteFile(folder)));
    ASSERT_TRUE(waitUntil([&] { return second->autoConnectCountdown().has_value(); }));
    // The first connection's editor had focus and went with its workspace; the user
    // clicks into the detail area before Escape means anything there.
    QTest::mouseClick(h.overlay(), Qt::LeftButton);
    QTest::keyClick(h.overlay(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    // Escape has to end the countdown itself and change the face too: Connect takes the place of
    // Cancel.
    EXPECT_FALSE(second->autoConnectCountdown());
    EXPECT_TRUE(shownButton(h.overlay(), QStringLiteral("Connect")));
    EXPECT_FALSE(button(h.overlay(), QStringLiteral("Cancel")));

    // Coming back later starts no countdown again.
    h.app->setSelectedConnectionID(first->id());
    h.app->setSelectedConnectionID(second->id());
    // Something that must not happen gives no condition to wait for, so a fixed time passes
    // instead. A countdown started anew would still be caught by the second check below, even
    // before it had connected.
    pumpEvents(1300);
    EXPECT_TRUE(second->state().is(SessionState::disconnected));
    EXPECT_FALSE(second->autoConnectCountdown());
}

// Return is sent to a field in the window's rail while the overlay offers to connect, to show that
// the overlay's key handling does not reach beyond the detail area.
TEST(ConnectionOverlay, ReturnInAFieldOutsideTheDetailAreaDoesNotConnect)
{
    WindowHarness h;
    QTemporaryDir folder;
    auto *search = new QLineEdit(h.window->rail());
    // A child added to a widget that is already visible stays hidden until it is shown, and a
    // hidden field cannot take the focus.
    search->show();
    Session *session = h.select(sqliteConfig(makeSqliteFile(folder)));
    // With the countdown running, the session would connect on its own, and its state would say
    // nothing about the Return key.
    session->cancelAutoConnect();
    QApplication::setActiveWindow(h.window.get());
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Return);
    pumpEvents(100);
    EXPECT_TRUE(session->state().is(SessionState::disconnected));
}

// Walks from the countdown through an attempt that stops at the unknown key to a connected
// session, using only the overlay's buttons.
TEST(ConnectionOverlay, UnknownHostKeyIsTrustedFromTheOverlay)
{
    const std::optional<PostgresServer> pg = postgresServer();
    const std::optional<SSHServer> ssh = sshServer();
    // Both checks stand before the first use of *pg and *ssh, which are empty optionals when no
    // such server is configured.
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    WindowHarness h;
    QTemporaryDir folder;
    const ConnectionConfig config = tunnelledConfig(*pg, *ssh);
    Session *session = withUnknownHostKey(h, folder, config, pg->password);
    h.app->setSelectedConnectionID(config.id);
    QCoreApplication::processEvents();

    EventLoopWatchdog watchdog;
    QPushButton *connectNow = shownButton(h.overlay(), QStringLiteral("Connect Now"));
    ASSERT_TRUE(connectNow);
    QTest::mouseClick(connectNow, Qt::LeftButton);
    // The 30 seconds allow for a real SSH handshake; the wait ends as soon as the prompt is there.
    ASSERT_TRUE(waitUntil([&] { return session->hostKeyPrompt().has_value(); }, 30000));
    QPushButton *trust = shownButton(h.overlay(), QStringLiteral("Trust Host and Connect"));
    ASSERT_TRUE(trust);
    auto *fingerprint = h.overlay()->findChild<QLabel *>(QStringLiteral("fingerprint"));
    ASSERT_TRUE(fingerprint);
    // The label must match the session's own text. In the pattern below, 43 is the length of a
    // SHA-256 digest in base64 without padding: 32 bytes are 256 bits, and 256 / 6 rounds up to 43
    // characters.
    EXPECT_EQ(fingerprint->text(), session->hostKeyPrompt()->fingerprint);
    // The key type and its fingerprint; not ssh-keygen's bit count and host column.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ED25519 SHA256:[A-Za-z0-9+/]{43}$")).match(fingerprint->text()).hasMatch())
        << fingerprint->text().toStdString();
    // A fingerprint narrower than 560 px reads on one line.
    ASSERT_LT(fingerprint->fontMetrics().horizontalAdvance(fingerprint->text()), 560);
    // Two wrapped lines need about twice the line spacing. At a spacing of 17 px the limit is 34
    // px: one line with a few pixels of margin passes, two lines do not. The height is polled
    // because the layout may still be settling.
    EXPECT_TRUE(waitUntil([&] { return fingerprint->height() < 2 * fingerprint->fontMetrics().lineSpacing(); }))
        << fingerprint->height() << " px high";
    // last() needs a non-empty list, so this check has to stop the test first.
    ASSERT_FALSE(session->messages().isEmpty());
    EXPECT_TRUE(session->messages().last().isError);
    EXPECT_EQ(session->messages().last().text, session->state().message()) << "Messages tells what the overlay tells";
    // One click has to both accept the key and carry the same session on to connected.
    QTest::mouseClick(trust, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return session->state().is(SessionState::connected); }, 30000));
    EXPECT_LT(watchdog.longestStallMs(), kMaxStallMs);
    session->disconnect();
}

// Over a small window with the bottom pane open, the face of an unknown host key is taller
// than the room above the pane: it scrolls whole, its question and fingerprint reading in
// full, instead of squeezing them to slivers.
TEST(ConnectionOverlay, AnUnknownHostKeyReadsWholeAboveTheBottomPaneOfASmallWindow)
{
    const std::optional<PostgresServer> pg = postgresServer();
    const std::optional<SSHServer> ssh = sshServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    WindowHarness h;
    QTemporaryDir folder;
    const ConnectionConfig config = tunnelledConfig(*pg, *ssh);
    Session *session = withUnknownHostKey(h, folder, config, pg->password);
    // The size and the bottom pane are set before the connection is selected, so the overlay's
    // faces appear in the tight space from the start.
    h.window->resize(900, 600);
    h.app->setShowBottom(true);
    h.app->setSelectedConnectionID(config.id);
    QCoreApplication::processEvents();

    QPushButton *connectNow = shownButton(h.overlay(), QStringLiteral("Connect Now"));
    ASSERT_TRUE(connectNow);
    QTest::mouseClick(connectNow, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return session->hostKeyPrompt().has_value(); }, 30000));
    ASSERT_TRUE(shownButton(h.overlay(), QStringLiteral("Trust Host and Connect")));
    const QStringList problems = settledLayoutProblems(h.window.get());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    // A label lower than one line of its own font has its text cut off. Hidden and empty labels
    // are passed over, as they have no text to show.
    for (const QLabel *label : h.overlay()->findChildren<QLabel *>()) {
        if (label->isVisibleTo(h.overlay()) && !label->text().isEmpty()) {
            EXPECT_GE(label->height(), label->fontMetrics().height()) << label->text().toStdString();
        }
    }
    session->disconnect();
}

// ssh says "Permission denied" whatever went wrong with the key or the agent; the
// overlay leads with what it was, and ssh's own words follow.
TEST(ConnectionOverlay, ARefusedSSHLoginSaysWhichCredentialFailed)
{
    const std::optional<PostgresServer> pg = postgresServer();
    const std::optional<SSHServer> ssh = sshServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    QTemporaryDir folder;
    const QString agentSocket = folder.filePath(QStringLiteral("agent.sock"));
    QProcess agent;
    // With -D the agent stays in the foreground, so this QProcess remains its parent and can end
    // it later; -a puts its socket at a path the test knows.
    agent.start(QStringLiteral("/usr/bin/ssh-agent"), {QStringLiteral("-D"), QStringLiteral("-a"), agentSocket});
    // The socket file appears when the agent begins to listen, so its existence serves as the sign
    // that the agent is ready.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(agentSocket); }, 10000)) << "ssh-agent did not start";
    const QByteArray savedSocket = qgetenv("SSH_AUTH_SOCK");

    // Each case pairs a credential and an agent setting with the sentence the overlay must lead
    // with. A secret of std::nullopt means that no passphrase is saved, which is a different
    // failure from a wrong one.
    const struct {
        const char *name;
        SSHAuth auth;
        QString key;
        std::optional<QString> secret;
        QByteArray socket; // empty: no agent
        QString cause;
    } cases[] = {
        {"wrong passphrase", SSHAuth::keyFile, ssh->encryptedKeyFile, QStringLiteral("not-the-passphrase"), {},
         QStringLiteral("The passphrase does not unlock the key file client_key_enc.")},
        {"no passphrase saved", SSHAuth::keyFile, ssh->encryptedKeyFile, std::nullopt, {},
         QStringLiteral("The key file client_key_enc needs a passphrase, and none is saved for this connection.")},
        {"no agent running", SSHAuth::agent, QString(), std::nullopt, {},
         QStringLiteral("No SSH agent is running (SSH_AUTH_SOCK is not set), so ssh offered only the keys in ~/.ssh.")},
        {"agent without keys", SSHAuth::agent, QString(), std::nullopt, agentSocket.toUtf8(),
         QStringLiteral("The SSH agent holds no keys (add one with ssh-add), so ssh offered only the keys in ~/.ssh.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A child process gets its environment when it starts, so the variable is settled before
        // this case connects.
        if (c.socket.isEmpty())
            qunsetenv("SSH_AUTH_SOCK");
        else
            qputenv("SSH_AUTH_SOCK", c.socket);
        // A new window and application model for each case, so no session or message of the case
        // before is found by the look-ups below.
        WindowHarness h;
        ConnectionConfig config = postgresConfig(*pg);
        config.ssh = SSHConfig{ssh->host, ssh->port, ssh->user, c.auth, c.key};
        // Saved through the application model so that the key's passphrase can go along with the
        // database password. The task has to finish before the session is looked up by the
        // connection's id.
        runTask(h.app->save(config, pg->password, c.secret));
        Session *session = h.app->session(config.id);
        // This file already holds the server's key, so the attempt gets to the login instead of
        // stopping at the host key question.
        session->setKnownHostsFile(ssh->knownHostsFile);
        session->cancelAutoConnect();
        h.app->setSelectedConnectionID(config.id);
        QPushButton *connect = shownButton(h.overlay(), QStringLiteral("Connect"));
        ASSERT_TRUE(connect);
        QTest::mouseClick(connect, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return session->state().is(SessionState::failed); }, 30000));
        QLabel *message = nullptr;
        // The state can fail before the label is there or in view, so the label is looked up anew
        // on each poll and checked for null before it is used.
        ASSERT_TRUE(waitUntil([&] {
            message = h.overlay()->findChild<QLabel *>(QStringLiteral("failureMessage"));
            return message && message->isVisible();
        }));
        // The blank line is part of the check: it separates the cause from ssh's own words, which
        // must still be there after it.
        EXPECT_TRUE(message->text().startsWith(c.cause + QStringLiteral("\n\n"))) << message->text().toStdString();
        EXPECT_TRUE(message->text().contains(QStringLiteral("Permission denied"))) << message->text().toStdString();
    }
    // A null array means the variable was not set at all, so it is removed again; setting it to an
    // empty value would not be the same.
    if (savedSocket.isNull())
        qunsetenv("SSH_AUTH_SOCK");
    else
        qputenv("SSH_AUTH_SOCK", savedSocket);
    agent.terminate();
    agent.waitForFinished(5000);
}

// Without a saved password the sentence says all the user needs; libpq's own words
// ("fe_sendauth: no password supplied") are not shown under it.
TEST(ConnectionOverlay, AMissingPasswordIsOneSentence)
{
    const std::optional<PostgresServer> pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    WindowHarness h;
    // No password is passed here, and that alone brings about the failure under test.
    Session *session = h.add(postgresConfig(*pg));
    session->cancelAutoConnect();
    h.app->setSelectedConnectionID(session->id());
    QPushButton *connect = shownButton(h.overlay(), QStringLiteral("Connect"));
    ASSERT_TRUE(connect);
    QTest::mouseClick(connect, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return session->state().is(SessionState::failed); }, 30000));
    QLabel *message = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        message = h.overlay()->findChild<QLabel *>(QStringLiteral("failureMessage"));
        return message && message->isVisible();
    }));
    // The whole text is compared, so a further line under the sentence would fail the test.
    EXPECT_EQ(message->text(),
              QStringLiteral("No password is saved for this connection. Choose Edit Connection… to enter it."));
}

// A connection that was up and went away was lost, not failed; Messages says it in the
// overlay's words.
TEST(ConnectionOverlay, ALostConnectionIsHeadedAsLostAndLoggedInTheSameWords)
{
    const std::optional<PostgresServer> pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    WindowHarness h;
    // Held by pointer so that the test can end the relay, and with it the link to the server,
    // while the session is still connected.
    auto relay = std::make_unique<TcpRelay>(pg->host, pg->port);
    ConnectionConfig config = postgresConfig(*pg);
    config.port = relay->port();
    Session *session = h.add(config, pg->password);
    h.app->setSelectedConnectionID(config.id);
    connectOrFail(session);
    TabModel *tab = session->newQueryTab(QStringLiteral("SELECT 1"));

    // The link is cut first and the statement run after, so the session meets the loss while using
    // a connection that had been up.
    relay.reset();
    tab->runCurrentStatement();
    ASSERT_TRUE(waitUntil([&] { return session->state().is(SessionState::failed); }, 30000));
    ASSERT_TRUE(session->state().message().startsWith(QStringLiteral("Connection lost")))
        << session->state().message().toStdString();
    QLabel *title = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        title = h.overlay()->findChild<QLabel *>(QStringLiteral("failureTitle"));
        return title && title->isVisible();
    }));
    EXPECT_EQ(title->text(), QStringLiteral("Connection lost"));
    QStringList errors;
    for (const SessionMessage &message : session->messages()) {
        if (message.isError)
            errors.append(message.text);
    }
    // Comparing whole lists also checks the count: the loss must be logged as an error once, with
    // nothing beside it.
    EXPECT_EQ(errors, QStringList{session->state().message()});
}

// Checks the clean-up of the failure text directly, with no window or session.
TEST(ConnectionOverlay, FailureLinesLoseTheirLeadingWhiteSpaceOnly)
{
    // In the second case the first line loses two spaces and the second its space, tab and space,
    // while the double space inside "b  c", the space at its end and the empty line all stay.
    const struct {
        QString message;
        QString shown;
    } cases[] = {
        {QStringLiteral("refused\n\tIs the server running?"), QStringLiteral("refused\nIs the server running?")},
        {QStringLiteral("  a\n \t b  c \n\nd"), QStringLiteral("a\nb  c \n\nd")},
        {QStringLiteral("one line"), QStringLiteral("one line")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConnectionOverlay::displayedMessage(c.message), c.shown) << c.message.toStdString();
}

// The failure's triangle is red on light and dark windows, a glyph without a box.
TEST(ConnectionOverlay, TheFailureSymbolIsARedTriangle)
{
    // The palette is shared by all windows of the process, so the one in force is kept to be put
    // back after the loop.
    const QPalette previous = QApplication::palette();
    for (const auto &[appearance, palette] : viewtest::lightAndDarkPalettes()) {
        SCOPED_TRACE(appearance);
        QApplication::setPalette(palette);
        WindowHarness h;
        QTemporaryDir folder;
        // Nothing creates this file in the fresh folder, so connecting fails without any server.
        Session *session = h.select(sqliteConfig(folder.filePath(QStringLiteral("gone.sqlite"))));
        QPushButton *connectNow = shownButton(h.overlay(), QStringLiteral("Connect Now"));
        ASSERT_TRUE(connectNow);
        QTest::mouseClick(connectNow, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return session->state().is(SessionState::failed); }));
        ASSERT_TRUE(shownButton(h.overlay(), QStringLiteral("Retry")));
        QPixmap symbol;
        // The symbol's label is recognised by its pixmap, as the visible text labels carry none.
        for (const QLabel *label : h.overlay()->findChildren<QLabel *>()) {
            if (label->isVisibleTo(h.overlay()) && !label->pixmap().isNull())
                symbol = label->pixmap();
        }
        ASSERT_FALSE(symbol.isNull());
        const viewtest::SymbolInk ink = viewtest::symbolInk(symbol.toImage(), SystemColors::red());
        EXPECT_GE(ink.share, 0.9);
        EXPECT_GE(ink.inkShare, 0.2);
        EXPECT_TRUE(ink.cornersClear);
    }
    QApplication::setPalette(previous);
}

// The same session fails and then connects with unchanged settings; only what listens on the port
// differs.
TEST(ConnectionOverlay, FailureOnAClosedPortShowsTheErrorAndRetryConnects)
{
    const std::optional<PostgresServer> pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    WindowHarness h;
    ConnectionConfig config = postgresConfig(*pg);
    // Nothing listens here yet. The port is kept in `config` so that the relay started further
    // down can open on the very same one.
    config.port = TcpRelay::unusedPort();
    Session *session = h.add(config, pg->password);
    h.app->setSelectedConnectionID(config.id);
    QCoreApplication::processEvents();

    EventLoopWatchdog watchdog;
    QPushButton *connectNow = shownButton(h.overlay(), QStringLiteral("Connect Now"));
    ASSERT_TRUE(connectNow);
    QTest::mouseClick(connectNow, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return session->state().is(SessionState::failed); }, 30000));
    QPushButton *retry = shownButton(h.overlay(), QStringLiteral("Retry"));
    ASSERT_TRUE(retry);
    auto *message = h.overlay()->findChild<QLabel *>(QStringLiteral("failureMessage"));
    ASSERT_TRUE(message);
    // libpq indents its hint with a tab; the centred face shows it flush.
    EXPECT_TRUE(session->state().message().contains(QStringLiteral("\n\t")));
    // The session keeps the message as libpq wrote it, tab included; only the label shows the
    // cleaned form.
    EXPECT_EQ(message->text(), ConnectionOverlay::displayedMessage(session->state().message()));
    EXPECT_FALSE(message->text().contains(u'\t'));
    EXPECT_FALSE(message->text().isEmpty());
    EXPECT_TRUE(button(h.overlay(), QStringLiteral("Edit Connection…")));
    EXPECT_FALSE(h.workspace()->content()->isEnabled());

    // The server appears on that port; Retry reaches it with the same settings.
    TcpRelay server(pg->host, pg->port, config.port);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return session->state().is(SessionState::connected); }, 30000));
    // The overlay goes away after the state has changed, so its hiding is waited for separately.
    EXPECT_TRUE(waitUntil([&] { return !h.overlay()->isVisible(); }));
    // Shows that Retry came through this relay, and so used the connection's own port.
    EXPECT_GE(server.forwardedSoFar(), 1);
    EXPECT_LT(watchdog.longestStallMs(), kMaxStallMs);
    session->disconnect();
}
