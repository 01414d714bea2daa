#include "WindowHarness.h"

#include "app/AppModel.h"
#include "support/EventLoopWatchdog.h"
#include "support/RunTask.h"
#include "views/window/MainToolbar.h"

#include <QAction>
#include <QLabel>
#include <gtest/gtest.h>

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

} // namespace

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

