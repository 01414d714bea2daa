/*
 * Drives the diagnostics export through its save dialog, once with no active window and once over
 * a shown main window. Each test calls exportDiagnostics on a harness's app, finds the dialog
 * among the top-level widgets, accepts it into a temporary folder and reads the JSON back. What is
 * active at the moment of the call decides the dialog's parent, so that state is settled and
 * asserted first.
 */
#include "views/window/DiagnosticsExport.h"

#include "app/AppDiagnostics.h"
#include "app/AppModel.h"
#include "session/SessionTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

QFileDialog *exportPanel()
{
    // A dialog with a parent is still a window of its own, so this list holds the sheet as well as
    // the free-standing panel.
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        auto *panel = qobject_cast<QFileDialog *>(widget);
        if (panel && panel->isVisible() && panel->windowTitle() == QStringLiteral("Export Diagnostics"))
            return panel;
    }
    return nullptr;
}

QJsonObject savedReport(QFileDialog *panel, const QString &path)
{
    panel->selectFile(path);
    // QFileDialog declares accept() protected, so it is called by name through the meta-object.
    // Within one thread the call is direct: the file is read right after it.
    QMetaObject::invokeMethod(panel, "accept");
    QFile file(path);
    // An ASSERT needs a void function. When the open fails, the caller gets an empty object and
    // its own checks fail too.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

TEST(AppDiagnosticsExport, WithoutAnActiveWindowOpensAFreeStandingPanelAndSavesTheReport)
{
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    AppHarness model;
    AppDiagnostics &diagnostics = model.app->diagnostics();
    diagnostics.append(QStringLiteral("before"));
    exportDiagnostics(*model.app);

    QFileDialog *panel = exportPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), nullptr);
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(panel->selectedFiles().value(0).section(QLatin1Char('/'), -1), QStringLiteral("Tovarin-diagnostics.json"));
    const auto *message = panel->findChild<QLabel *>(QStringLiteral("panelMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().contains(QStringLiteral("Excludes passwords, SSH keys, connection names, SQL and table data.")));

    // The file holds the state at the moment of the command, not of saving.
    diagnostics.append(QStringLiteral("after"));
    QTemporaryDir folder;
    const QJsonObject report = savedReport(panel, folder.filePath(QStringLiteral("report.json")));
    EXPECT_EQ(report.value(QStringLiteral("windowSize")).toArray(), QJsonArray());
    const QJsonArray events = report.value(QStringLiteral("events")).toArray();
    ASSERT_EQ(events.size(), 1);
    // Only the end is compared, as an entry carries other text ahead of the message.
    EXPECT_TRUE(events[0].toString().endsWith(QStringLiteral(" before")));
}

TEST(AppDiagnosticsExport, WithAnActiveWindowOpensASheetOnIt)
{
    QMainWindow window;
    window.resize(500, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    AppHarness model;
    exportDiagnostics(*model.app);

    QFileDialog *panel = exportPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), &window);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);

    QTemporaryDir folder;
    const QJsonObject report = savedReport(panel, folder.filePath(QStringLiteral("sheet.json")));
    // With a window the array has two entries, against none in the free-standing case.
    EXPECT_EQ(report.value(QStringLiteral("windowSize")).toArray().size(), 2);
}

} // namespace
