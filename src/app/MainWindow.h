#pragma once

#include <QMainWindow>

namespace marlox {

// The main window shell.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
};

} // namespace marlox
