#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace marlox {

class AppModel;
class TabModel;

// Saves the active tab's SQL under a name, for this connection or for all of them, and
// gives the tab that name.
class SaveQuerySheet : public QDialog {
    Q_OBJECT

public:
    explicit SaveQuerySheet(AppModel &app, QWidget *parent = nullptr);

private:
    TabModel *activeTab() const;
    void save();

    AppModel &m_app;
    QLineEdit *m_name;
    QRadioButton *m_thisConnection;
    QPushButton *m_save;
};

} // namespace marlox
