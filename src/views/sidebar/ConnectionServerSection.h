#pragma once

#include "views/sidebar/ConnectionFormFields.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace marlox {

class ElidedLabel;

class ConnectionEditor;

// The "Server" section of the connection editor: where and how to reach a PostgreSQL,
// MySQL/MariaDB or MongoDB server, the hosted-PostgreSQL settings, MongoDB's options,
// TLS and the read-only switch. It keeps no state: every field shows the editor's model
// and writes back to it.
class ConnectionServerSection : public QWidget {
    Q_OBJECT

public:
    ConnectionServerSection(ConnectionEditor &editor, QWidget *parent = nullptr);

    // The panel that picks the root certificate; tests put their own in.
    void setCertificateChooser(ConnectionFormFields::FileChooser chooser) { m_chooseCertificate = std::move(chooser); }

private:
    void build();
    void refresh();
    void chooseCertificate();

    ConnectionEditor &m_editor;
    ConnectionFormFields::FileChooser m_chooseCertificate;
    QFormLayout *m_form = nullptr;

    QCheckBox *m_supabase = nullptr;
    QLineEdit *m_projectRef = nullptr;
    QComboBox *m_supabaseMode = nullptr;
    QLineEdit *m_region = nullptr;
    QLabel *m_supabaseNote = nullptr;
    ElidedLabel *m_hostLabel = nullptr;
    QLineEdit *m_host = nullptr;
    QLabel *m_portLabel = nullptr;
    QLineEdit *m_port = nullptr;
    QCheckBox *m_srv = nullptr;
    QLineEdit *m_database = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_authSource = nullptr;
    QCheckBox *m_tls = nullptr;
    QComboBox *m_sslMode = nullptr;
    QWidget *m_rootCertRow = nullptr;
    QLineEdit *m_rootCert = nullptr;
    QCheckBox *m_readOnly = nullptr;
};

} // namespace marlox
