#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Marlox"));
    QApplication::setApplicationName(QStringLiteral("Tovarin"));

    marlox::MainWindow window;
    window.show();
    return app.exec();
}
