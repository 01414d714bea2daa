// The program as the screenshot tour runs it: tovarin itself, with two reports for the
// script that drives it, asked for through the environment.
//
//   MARLOX_READY_REPORT=FILE    SIGUSR1 asks; "ready" is written to FILE once the window
//                               has settled (ReadinessReport)
//   MARLOX_LAYOUT_REPORT=FILE   on SIGTERM, before the program saves and ends, the layout
//                               check's findings in the windows as they were pictured, one
//                               per line
#include "layoutcheck/LayoutCheck.h"
#include "screenshots/program/ReadinessReport.h"
#include "views/window/MarloxApp.h"

#include <QFile>

using namespace marlox;

namespace {

void writeLayoutReport(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const QStringList problems = layoutProblemsOfVisibleWindows();
    for (const QString &problem : problems)
        file.write(problem.toUtf8() + '\n');
}

} // namespace

int main(int argc, char **argv)
{
    return MarloxApp::run(argc, argv, [](MarloxApp &app) {
        if (const QString report = qEnvironmentVariable("MARLOX_READY_REPORT"); !report.isEmpty())
            new ReadinessReport(*app.model(), report, &app);
        if (const QString report = qEnvironmentVariable("MARLOX_LAYOUT_REPORT"); !report.isEmpty())
            QObject::connect(&app, &MarloxApp::terminating, &app, [report] { writeLayoutReport(report); });
    });
}
