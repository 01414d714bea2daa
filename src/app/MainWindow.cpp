/*
 * Sets the title, minimum size and opening size of the window.
 */
#include "app/MainWindow.h"

namespace marlox {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Tovarin"));
    setMinimumSize(900, 560);
    resize(1280, 820);
}

} // namespace marlox
