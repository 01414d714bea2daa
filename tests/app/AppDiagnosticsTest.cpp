#include "app/AppDiagnostics.h"
#include "app/AppModel.h"
#include "session/SessionTestSupport.h"
#include "model/ConnectionConfig.h"
#include "model/UuidText.h"
#include "session/Session.h"
#include "session/TabModel.h"

#include <QApplication>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace marlox;
using namespace marlox::test;

namespace {

TEST(AppDiagnosticsEvents, KeepsTheNewest300LinesEachStampedWithTheTimeInUtc)
{
    AppDiagnostics diagnostics;
    for (int i = 1; i <= 301; ++i)
        diagnostics.append(QStringLiteral("event %1").arg(i));
    ASSERT_EQ(diagnostics.events().size(), 300);
    EXPECT_TRUE(diagnostics.events().first().endsWith(QStringLiteral(" event 2")));
    EXPECT_TRUE(diagnostics.events().last().endsWith(QStringLiteral(" event 301")));
    const QRegularExpression line(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ event 301$"));
    EXPECT_TRUE(line.match(diagnostics.events().last()).hasMatch()) << diagnostics.events().last().toStdString();
}

// A main window whose content area starts 100 points down, under a tall menu bar with a
// button, a password field and an SQL editor, and holds a stack of ten nested frames with
// a label at the bottom.
class ProbeWindow {
public:
    ProbeWindow()
    {
        window.setWindowTitle(QStringLiteral("planted_user@planted-host/planted_db"));
        auto *bar = new QWidget;
        bar->setFixedHeight(100);
        button = new QPushButton(QStringLiteral("Run"), bar);
        button->setGeometry(300, 40, 80, 30);
        password = new QLineEdit(QStringLiteral("planted-password"), bar);
        password->setGeometry(10, 40, 120, 25);
        sql = new QPlainTextEdit(QStringLiteral("SELECT planted_column FROM planted_table"), bar);
        sql->setGeometry(140, 30, 150, 60);
        window.setMenuWidget(bar);

        auto *content = new QWidget;
        QWidget *parent = content;
        for (int depth = 0; depth < 10; ++depth) {
            auto *frame = new QFrame;
            auto *layout = new QVBoxLayout(parent);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(frame);
            parent = frame;
        }
        auto *layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
        label = new QLabel(QStringLiteral("planted cell value"));
        label->setMinimumHeight(300);
        layout->addWidget(label);
        window.setCentralWidget(content);
        window.resize(500, 600);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        contentTop = content->mapTo(&window, QPoint(0, 0)).y();
    }

    // Clicks go through the window, as the platform delivers them.
    void click(Qt::MouseButton button, int fromContentTop) { clickAt(button, QPoint(50, contentTop + fromContentTop)); }
    void clickOn(QWidget *widget) { clickAt(Qt::LeftButton, widget->mapTo(&window, widget->rect().center())); }
    void clickAt(Qt::MouseButton button, QPoint point) { QTest::mouseClick(window.windowHandle(), button, {}, point); }

    QMainWindow window;
    QPushButton *button = nullptr;
    QLabel *label = nullptr;
    QLineEdit *password = nullptr;
    QPlainTextEdit *sql = nullptr;
    int contentTop = 0;
};

QStringList withoutTimes(const QStringList &events)
{
    QStringList texts;
    for (const QString &event : events)
        texts.append(event.section(QLatin1Char(' '), 1));
    return texts;
}

const QString kDeepChain = QStringLiteral("QLabel>QFrame>QFrame>QFrame>QFrame>QFrame>QFrame>QFrame");

TEST(AppDiagnosticsMouse, RecordsClicksInTheBandAroundTheTopOfTheContentArea)
{
    ProbeWindow probe;
    ASSERT_EQ(probe.contentTop, 100);
    AppDiagnostics diagnostics;
    diagnostics.start();

    probe.click(Qt::LeftButton, -80);  // recorded: in the bar above the content
    probe.click(Qt::LeftButton, -81);  // too far above
    probe.click(Qt::LeftButton, 140);  // recorded
    probe.click(Qt::LeftButton, 141);  // too far below
    probe.click(Qt::RightButton, 10);  // only the press is recorded

    EXPECT_EQ(withoutTimes(diagnostics.events()),
              (QStringList{
                  QStringLiteral("mouse type=1 number=1 x=50 fromContentTop=-80 hit=QWidget>QMainWindow"),
                  QStringLiteral("mouse type=2 number=1 x=50 fromContentTop=-80 hit=QWidget>QMainWindow"),
                  QStringLiteral("mouse type=1 number=3 x=50 fromContentTop=140 hit=") + kDeepChain,
                  QStringLiteral("mouse type=2 number=3 x=50 fromContentTop=140 hit=") + kDeepChain,
                  QStringLiteral("mouse type=3 number=5 x=50 fromContentTop=10 hit=") + kDeepChain,
              }));
}

TEST(AppDiagnosticsMouse, ClicksStillReachTheirWidgetsAndStopEndsRecording)
{
    ProbeWindow probe;
    AppDiagnostics diagnostics;
    diagnostics.start();
    diagnostics.start(); // a second start adds no second monitor
    QSignalSpy clicked(probe.button, &QPushButton::clicked);
    probe.clickOn(probe.button);
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(diagnostics.events().size(), 2);

    diagnostics.stop();
    EXPECT_FALSE(diagnostics.isMonitoring());
    probe.click(Qt::LeftButton, 10);
    EXPECT_EQ(diagnostics.events().size(), 2);

    diagnostics.start();
    probe.click(Qt::LeftButton, 10);
    EXPECT_EQ(diagnostics.events().size(), 4);
}

TEST(AppDiagnosticsReport, HoldsNoTitlesNamesSqlPasswordsOrData)
{
    ProbeWindow probe;
    AppHarness model;
    AppDiagnostics &diagnostics = model.app->diagnostics();
    diagnostics.start();
    probe.clickOn(probe.password);
    probe.clickOn(probe.sql);
    probe.click(Qt::LeftButton, 5);
    diagnostics.append(QStringLiteral("tab select ") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    ASSERT_EQ(diagnostics.events().size(), 7); // every click landed in the recorded band

    ConnectionConfig config(QStringLiteral("Planted Name"), DatabaseKind::mysql);
    config.host = QStringLiteral("planted-host");
    config.user = QStringLiteral("planted_user");
    config.database = QStringLiteral("planted_db");
    model.app->save(config, std::nullopt, std::nullopt);
    model.app->setSelectedConnectionID(config.id);
    Session *session = model.app->session(config.id);
    ASSERT_NE(session, nullptr);
    TabModel *table = session->openTable(TableRef{QStringLiteral("planted_db"), QStringLiteral("planted_table"), false});
    PendingChanges pending;
    pending.set(RowKey{{QStringLiteral("1")}}, QStringLiteral("planted_column"), QStringLiteral("planted value"));
    pending.set(RowKey{{QStringLiteral("2")}}, QStringLiteral("planted_column"), QStringLiteral("planted value"));
    pending.deletes.insert(RowKey{{QStringLiteral("3")}});
    table->setPending(pending);
    TabModel *query = session->newQueryTab(QStringLiteral("SELECT 'planted sql'"));
    query->setEditingCell(CellAddress{0, 0});

    const QByteArray report = diagnostics.report(*model.app, &probe.window);

    EXPECT_FALSE(report.toLower().contains("planted")) << report.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(report).object();
    EXPECT_EQ(json.keys().size(), 17);
    EXPECT_EQ(json.value(QStringLiteral("windowSize")).toArray(),
              (QJsonArray{probe.window.frameGeometry().width(), probe.window.frameGeometry().height()}));
    EXPECT_EQ(json.value(QStringLiteral("contentSize")).toArray(),
              (QJsonArray{probe.window.centralWidget()->width(), probe.window.centralWidget()->height()}));
    EXPECT_GT(json.value(QStringLiteral("scaleFactor")).toDouble(), 0.0);
    EXPECT_FALSE(json.value(QStringLiteral("macOS")).toString().isEmpty());
    EXPECT_EQ(json.value(QStringLiteral("events")).toArray().size(), diagnostics.events().size());
    EXPECT_EQ(json.value(QStringLiteral("connectionState")).toString(), QStringLiteral("disconnected"));
    EXPECT_EQ(json.value(QStringLiteral("databaseKind")).toString(), QStringLiteral("mysql"));

    // The selected connection's tabs, in tab order, from the live session.
    const QJsonArray tabs = json.value(QStringLiteral("tabs")).toArray();
    ASSERT_EQ(tabs.size(), 2);
    const QJsonObject tableFacts = tabs[0].toObject();
    EXPECT_EQ(tableFacts.value(QStringLiteral("id")).toString(), uuidText(table->id()));
    EXPECT_TRUE(tableFacts.value(QStringLiteral("table")).toBool());
    EXPECT_EQ(tableFacts.value(QStringLiteral("pendingEdits")).toInt(), 3);
    EXPECT_FALSE(tableFacts.value(QStringLiteral("selected")).toBool());
    EXPECT_FALSE(tableFacts.value(QStringLiteral("editingCell")).toBool());
    const QJsonObject queryFacts = tabs[1].toObject();
    EXPECT_FALSE(queryFacts.value(QStringLiteral("table")).toBool());
    EXPECT_TRUE(queryFacts.value(QStringLiteral("selected")).toBool()) << "a new query tab is selected";
    EXPECT_TRUE(queryFacts.value(QStringLiteral("editingCell")).toBool());
    EXPECT_EQ(queryFacts.value(QStringLiteral("pendingEdits")).toInt(), 0);

    // Selecting no connection reports none, without creating a session.
    model.app->setSelectedConnectionID(std::nullopt);
    const QJsonObject without = QJsonDocument::fromJson(diagnostics.report(*model.app, nullptr)).object();
    EXPECT_EQ(without.value(QStringLiteral("databaseKind")).toString(), QStringLiteral("none"));
    EXPECT_EQ(without.value(QStringLiteral("tabs")).toArray(), QJsonArray());
}

} // namespace
