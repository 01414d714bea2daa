#pragma once

#include <QWidget>

class QPushButton;

namespace marlox {

class AppModel;

// The detail area without a selected connection: the three ways to a first connection.
class WelcomeView : public QWidget {
    Q_OBJECT

public:
    explicit WelcomeView(AppModel &app, QWidget *parent = nullptr);

private:
    AppModel &m_app;
    QPushButton *m_open;
};

} // namespace marlox
