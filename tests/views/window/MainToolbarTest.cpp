#include "WindowHarness.h"

#include "app/AppModel.h"
#include "support/EventLoopWatchdog.h"
#include "support/EventWait.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"
#include "views/window/MainToolbar.h"
#include "views/window/WorkspaceView.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace marlox;
using namespace marlox::test;

namespace {

const QStringList kItems = {QStringLiteral("Connections"), QStringLiteral("Tables"), QStringLiteral("Disconnect"),
                            QStringLiteral("Connect"),     QStringLiteral("Query"),  QStringLiteral("Export Diagnostics"),
                            QStringLiteral("Run"),         QStringLiteral("Cancel"), QStringLiteral("Panel"),
                            QStringLiteral("AI"),          QStringLiteral("Inspector")};

QString shown(const WindowHarness &h)
{
    QStringList visible;
    for (const QString &title : kItems) {
        if (h.toolbarItem(title)->isVisible())
            visible.append(title);
    }
    return visible.join(u',');
}

// The relative luminance of a colour (WCAG), 0 for black to 1 for white.
double luminance(const QColor &colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The mean colour of what an icon draws at `side` pixels, its clearly opaque pixels.
QColor ink(const QIcon &icon, int side)
{
    const QImage image = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
    double red = 0, green = 0, blue = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 160)
                continue;
            red += pixel.redF();
            green += pixel.greenF();
            blue += pixel.blueF();
            ++count;
        }
    }
    return count ? QColor::fromRgbF(float(red / count), float(green / count), float(blue / count)) : QColor();
}

} // namespace

TEST(MainToolbar, EverySymbolIsItsOwnAndStandsOutFromTheDarkBar)
{
    WindowHarness h;
    const QColor bar = h.window->toolbar().palette().color(QPalette::Window);
    QList<std::pair<QString, QImage>> drawn;
    for (const QString &title : kItems) {
        const QIcon icon = h.toolbarItem(title)->icon();
        SCOPED_TRACE(title.toStdString());
        ASSERT_FALSE(icon.isNull());
        const QColor colour = ink(icon, 22);
        ASSERT_TRUE(colour.isValid()) << "the symbol draws something";
        const double lighter = std::max(luminance(colour), luminance(bar));
        const double darker = std::min(luminance(colour), luminance(bar));
        EXPECT_GE((lighter + 0.05) / (darker + 0.05), 3.0) << colour.name().toStdString() << " on "
                                                           << bar.name().toStdString();
        const QImage image = icon.pixmap(22, 22).toImage();
        for (const auto &[other, otherImage] : std::as_const(drawn))
            EXPECT_NE(image, otherImage) << "the same symbol as " << other.toStdString();
        drawn.append({title, image});
    }
}

TEST(MainToolbar, AHoveredOrCheckedItemStaysDarkUnderItsWhiteLabel)
{
    WindowHarness h;
    QAction *connections = h.toolbarItem(QStringLiteral("Connections"));
    QToolButton *button = h.window->toolbar().button(QStringLiteral("Connections"));
    ASSERT_TRUE(button);
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "checked" : "unchecked");
        connections->setChecked(checked);
        // As when the pointer rests on it.
        button->setAttribute(Qt::WA_UnderMouse, true);
        const QImage image =
            h.window->toolbar().grab(QRect(button->mapTo(&h.window->toolbar(), QPoint(0, 0)), button->size())).toImage();
        int light = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                light += image.pixelColor(x, y).lightness() > 180 ? 1 : 0;
        }
        EXPECT_LT(light, image.width() * image.height() / 3) << "a light ground under the white label";
    }
}

TEST(MainToolbar, ItemsPerSelection)
{
    WindowHarness h;
    EXPECT_EQ(shown(h), QStringLiteral("Connections,Tables,Export Diagnostics,Panel,AI,Inspector"));
    EXPECT_EQ(h.window->toolbar().titleView()->text(), QStringLiteral("Tovarin"));

    QTemporaryDir folder;
    Session *session = h.select(sqliteConfig(makeSqliteFile(folder, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY);"))));
    EXPECT_EQ(shown(h), QStringLiteral("Connections,Tables,Connect,Query,Export Diagnostics,Panel,AI,Inspector"));
    EXPECT_EQ(h.window->toolbar().titleView()->text(), session->config().displayName());

    session->setState(SessionState::makeConnecting());
    EXPECT_FALSE(h.toolbarItem(QStringLiteral("Connect"))->isEnabled());
    EXPECT_TRUE(h.toolbarItem(QStringLiteral("Query"))->isEnabled());
    session->setState(SessionState::makeConnected());
    EXPECT_TRUE(h.toolbarItem(QStringLiteral("Connect"))->isVisible()) << "connected without a connection is not live";
    session->setState(SessionState::makeDisconnected());

    connectOrFail(session);
    session->newQueryTab();
    EXPECT_EQ(shown(h), QStringLiteral("Connections,Tables,Disconnect,Query,Export Diagnostics,Run,Panel,AI,Inspector"));
    session->openTable(TableRef{std::nullopt, QStringLiteral("t"), false});
    EXPECT_EQ(shown(h), QStringLiteral("Connections,Tables,Disconnect,Query,Export Diagnostics,Panel,AI,Inspector"));

    h.toolbarItem(QStringLiteral("Query"))->trigger();
    EXPECT_EQ(session->activeTab()->state().kind.kind, TabKind::query);
}

TEST(MainToolbar, AIAndInspectorAreTwoPanelsOfOneFlag)
{
    struct Step {
        const char *press;
        bool showInspector;
        InspectorMode mode;
        bool aiOn;
        bool inspectorOn;
    };
    const QList<Step> steps = {
        {"Inspector", true, InspectorMode::cell, false, true},
        {"AI", true, InspectorMode::ai, true, false},
        {"AI", false, InspectorMode::ai, false, false},
        {"Inspector", true, InspectorMode::cell, false, true},
        {"Inspector", false, InspectorMode::cell, false, false},
        {"AI", true, InspectorMode::ai, true, false},
    };
    WindowHarness h;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.press);
        h.toolbarItem(QString::fromLatin1(step.press))->trigger();
        EXPECT_EQ(h.app->showInspector(), step.showInspector);
        EXPECT_EQ(h.app->inspectorMode(), step.mode);
        EXPECT_EQ(h.toolbarItem(QStringLiteral("AI"))->isChecked(), step.aiOn);
        EXPECT_EQ(h.toolbarItem(QStringLiteral("Inspector"))->isChecked(), step.inspectorOn);
    }
}

TEST(MainToolbar, TogglesWriteTheirFlags)
{
    WindowHarness h;
    h.toolbarItem(QStringLiteral("Connections"))->trigger();
    EXPECT_FALSE(h.app->showConnections());
    h.toolbarItem(QStringLiteral("Tables"))->trigger();
    EXPECT_FALSE(h.app->showTables());
    h.toolbarItem(QStringLiteral("Panel"))->trigger();
    EXPECT_FALSE(h.app->showBottom());
    h.app->setShowBottom(true);
    EXPECT_TRUE(h.toolbarItem(QStringLiteral("Panel"))->isChecked());
}


// A connection name longer than the bar has room for shortens itself in the middle; the
// commands keep their words at the default window. At a narrow window the name keeps a
// readable few letters.
TEST(MainToolbar, ALongConnectionNameShortensBeforeTheCommandsLoseTheirWords)
{
    WindowHarness h;
    QTemporaryDir folder;
    ConnectionConfig config = sqliteConfig(makeSqliteFile(folder, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY);")));
    config.name = QStringLiteral("Analytics warehouse replica Frankfurt (read-only reporting copy, do not write)");
    h.select(config);
    const auto wordsShown = [&] {
        const QToolButton *button = h.window->toolbar().button(QStringLiteral("Connections"));
        return button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
    };
    const QLabel *title = h.window->toolbar().titleView();

    h.window->resize(1280, 820);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.window->toolbar().width() >= 1200; }));
    pumpEvents(50);
    EXPECT_TRUE(wordsShown());
    EXPECT_NE(title->text(), config.name);
    EXPECT_TRUE(title->text().contains(QChar(0x2026))) << title->text().toStdString();
    EXPECT_TRUE(title->text().startsWith(QStringLiteral("Analytics"))) << title->text().toStdString();
    EXPECT_TRUE(title->text().endsWith(QStringLiteral("not write)"))) << title->text().toStdString();

    h.window->resize(900, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.window->toolbar().width() <= 900; }));
    pumpEvents(50);
    EXPECT_GE(title->text().size(), 12) << title->text().toStdString();
}

namespace {

// How often the server has run a statement that draws from `sequence`: a cancel rolls the
// statement back, not the draw.
qint64 serverRuns(SqlEngine &engine, const QString &sequence)
{
    const SqlOutcome drawn =
        engine.run(QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM %1").arg(sequence));
    EXPECT_EQ(drawn.error, QString());
    return drawn.rows.value(0).value(0).value_or(QStringLiteral("-1")).toLongLong();
}

// Whether the server is executing such a statement now.
bool serverRunning(SqlEngine &engine, const QString &sequence)
{
    const SqlOutcome active = engine.run(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE state = 'active'"
                                                        " AND pid <> pg_backend_pid() AND query LIKE '%")
                                         + sequence + QStringLiteral("%'"));
    EXPECT_EQ(active.error, QString());
    return active.rows.value(0).value(0) != QStringLiteral("0");
}

// Where an item's button stands on the bar.
QRect placeOnBar(MainToolbar &bar, const QString &title)
{
    const QToolButton *button = bar.button(title);
    return {button->mapTo(&bar, QPoint(0, 0)), button->size()};
}

// A click where the pointer is: on whichever item the bar shows there now.
void clickAt(QToolBar &bar, QPoint aim)
{
    QWidget *under = bar.childAt(aim);
    ASSERT_NE(under, nullptr);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&bar, aim));
}

} // namespace

// Run and Cancel take each other's place under the pointer. However fast and however often
// the user clicks there, the statement starts once and a burst of clicks does what its
// first click did; once the clicks stop the bar shows what the server runs. The statement
// draws from a sequence, so the server itself counts how often it ran.
TEST(MainToolbarOnServers, ClicksWhereRunAndCancelSwapStartTheStatementOnce)
{
    const std::optional<PostgresServer> pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    const std::unique_ptr<SqlEngine> engine = openPostgresEngine();
    ASSERT_TRUE(engine);
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    struct Case {
        const char *name;
        bool startRunning; // the statement runs and the user has waited before the clicks
        bool quick;        // the statement ends within a few milliseconds, under the burst
        int clicks;
        int apartMs;
        bool runningAfter;
    };
    const Case cases[] = {
        {"ten clicks on Cancel, 40 ms apart", true, false, 10, 40, false},
        {"ten clicks on Cancel, 100 ms apart", true, false, 10, 100, false},
        {"a double click on Run", false, false, 2, 150, true},
        // Run and Cancel swap twice before the second click: it still belongs to the first.
        {"a double click on Run of a quick statement", false, true, 2, 150, false},
        {"ten clicks on Run, 40 ms apart", false, false, 10, 40, true},
        // Longer than a double click in all: each click still follows the last within one.
        {"twenty clicks on Run, 80 ms apart", false, false, 20, 80, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        h.window->resize(1280, 820);
        Session *session = h.selectConnected(*pg);
        ASSERT_NE(session, nullptr);
        const QString sequence = uniqueName(QStringLiteral("runs"));
        ASSERT_EQ(engine->run(QStringLiteral("CREATE SEQUENCE ") + sequence).error, QString());
        const auto dropSequence = qScopeGuard([&] { engine->run(QStringLiteral("DROP SEQUENCE ") + sequence); });
        TabModel *tab = session->newQueryTab(
            (c.quick ? QStringLiteral("SELECT nextval('%1')") : QStringLiteral("SELECT nextval('%1'), pg_sleep(30)")).arg(sequence));
        MainToolbar &bar = h.window->toolbar();
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.toolbarItem(QStringLiteral("Run"))->isVisible(); }));
        pumpEvents(50);
        // Where Run and Cancel overlap: the pointer stays there for every click.
        const QRect run = placeOnBar(bar, QStringLiteral("Run"));
        if (c.startRunning) {
            clickAt(bar, run.center());
            ASSERT_TRUE(QTest::qWaitFor([&] { return serverRunning(*engine, sequence); }, 10000));
            QTest::qWait(interval + 100);
        }
        const QRect cancel = h.toolbarItem(QStringLiteral("Cancel"))->isVisible()
            ? placeOnBar(bar, QStringLiteral("Cancel"))
            : run;
        const QPoint aim = run.intersected(cancel).center();
        for (int click = 0; click < c.clicks; ++click) {
            clickAt(bar, aim);
            QTest::qWait(c.apartMs);
        }
        // The clicks have stopped; whatever they started has reached the server.
        QTest::qWait(interval + 500);
        EXPECT_EQ(serverRuns(*engine, sequence), 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return serverRunning(*engine, sequence) == c.runningAfter; }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return tab->isRunning() == c.runningAfter; }, 5000));
        EXPECT_EQ(h.toolbarItem(QStringLiteral("Cancel"))->isVisible(), c.runningAfter);
        EXPECT_EQ(h.toolbarItem(QStringLiteral("Run"))->isVisible(), !c.runningAfter);
        EXPECT_EQ(session->running().size(), c.runningAfter ? 1 : 0);
        session->cancel(tab);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !serverRunning(*engine, sequence); }, 5000));
        EXPECT_EQ(serverRuns(*engine, sequence), 1);
    }
}

// Connect and Disconnect take each other's place under the pointer. A double click, or a
// burst of clicks, on either does what its first click did: one double click on Connect
// connected and then disconnected. The session's log tells how often each happened.
TEST(MainToolbarOnServers, ClicksWhereConnectAndDisconnectSwapDoWhatTheFirstClickDid)
{
    const std::optional<PostgresServer> pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    QTemporaryDir folder;
    const QString file = makeSqliteFile(folder, QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY);"));
    struct Case {
        const char *name;
        bool postgres;
        bool startConnected;
        int clicks;
        int apartMs;
    };
    const Case cases[] = {
        {"a double click on Connect, SQLite", false, false, 2, 150},
        {"a double click on Connect, PostgreSQL", true, false, 2, 150},
        {"ten clicks on Connect, 40 ms apart, SQLite", false, false, 10, 40},
        {"a double click on Disconnect, SQLite", false, true, 2, 150},
        {"a double click on Disconnect, PostgreSQL", true, true, 2, 150},
    };
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const auto count = [](const Session &session, const QString &start) {
        return std::count_if(session.messages().cbegin(), session.messages().cend(),
                             [&](const SessionMessage &message) { return message.text.startsWith(start); });
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        h.window->resize(1280, 820);
        Session *session = c.postgres ? h.select(postgresConfig(*pg), pg->password) : h.select(sqliteConfig(file));
        ASSERT_NE(session, nullptr);
        session->cancelAutoConnect();
        // The user has waited since the bar last swapped the two.
        if (c.startConnected) {
            connectOrFail(session);
            QTest::qWait(interval + 100);
        }
        const QString first = c.startConnected ? QStringLiteral("Disconnect") : QStringLiteral("Connect");
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.toolbarItem(first)->isVisible(); }));
        pumpEvents(50);
        MainToolbar &bar = h.window->toolbar();
        const QPoint aim = placeOnBar(bar, first).center();
        const qsizetype connectsBefore = count(*session, QStringLiteral("Connected to"));
        const qsizetype disconnectsBefore = count(*session, QStringLiteral("Disconnected"));
        for (int click = 0; click < c.clicks; ++click) {
            clickAt(bar, aim);
            QTest::qWait(c.apartMs);
        }
        const bool connectedAfter = !c.startConnected;
        EXPECT_TRUE(QTest::qWaitFor([&] { return WorkspaceView::isLive(*session) == connectedAfter; }, 10000));
        // Whatever a late click would have started has had its time.
        QTest::qWait(interval + 500);
        EXPECT_EQ(WorkspaceView::isLive(*session), connectedAfter);
        EXPECT_EQ(count(*session, QStringLiteral("Connected to")) - connectsBefore, connectedAfter ? 1 : 0);
        EXPECT_EQ(count(*session, QStringLiteral("Disconnected")) - disconnectsBefore, connectedAfter ? 0 : 1);
        EXPECT_EQ(h.toolbarItem(QStringLiteral("Disconnect"))->isVisible(), connectedAfter);
        EXPECT_EQ(h.toolbarItem(QStringLiteral("Connect"))->isVisible(), !connectedAfter);
    }
}
