#pragma once

#include "views/sidebar/ConnectionFormFields.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace marlox {

class ConnectionEditor;

// The SSH part of the connection editor: the tunnel switch, the tunnel's host, port and
// user, how it authenticates (agent, key file, password), the key chooser with its
// checks, the secret field and "Test SSH". It keeps no state of its own.
class ConnectionSSHSection : public QWidget {
    Q_OBJECT

public:
    ConnectionSSHSection(ConnectionEditor &editor, QWidget *parent = nullptr);

    // The key panel; tests put their own in.
    void setKeyChooser(ConnectionFormFields::FileChooser chooser) { m_chooseKey = std::move(chooser); }

private:
    void build();
    void refresh();
    void chooseKey();

    ConnectionEditor &m_editor;
    ConnectionFormFields::FileChooser m_chooseKey;
    QFormLayout *m_form = nullptr;

    QCheckBox *m_useSSH = nullptr;
    QWidget *m_hostRow = nullptr;
    QLineEdit *m_host = nullptr;
    QLineEdit *m_port = nullptr;
    QLineEdit *m_user = nullptr;
    QComboBox *m_auth = nullptr;
    QStackedWidget *m_methods = nullptr;
    QWidget *m_agentPage = nullptr;
    QWidget *m_keyPage = nullptr;
    QWidget *m_passwordPage = nullptr;
    QWidget *m_keyRow = nullptr;
    QLineEdit *m_keyPath = nullptr;
    QPushButton *m_changeKey = nullptr;
    QPushButton *m_removeKey = nullptr;
    QLabel *m_keyNote = nullptr;
    QWidget *m_keyIssueRow = nullptr;
    QLabel *m_keyIssue = nullptr;
    QLineEdit *m_passphrase = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_agentNote = nullptr;
    QPushButton *m_chooseKeyFile = nullptr;
    QWidget *m_testRow = nullptr;
    QPushButton *m_testSSH = nullptr;
};

} // namespace marlox
