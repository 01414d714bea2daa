/*
 * Names the application, shows the main window and runs the event loop, whose result becomes the
 * exit code.
 */
#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Marlox"));
    QApplication::setApplicationName(QStringLiteral("Tovarin"));
    QApplication::setApplicationVersion(QStringLiteral(TOVARIN_VERSION));

    marlox::MainWindow window;
    window.show();
    return app.exec();
}
