#pragma once

#include "model/ConnectionConfig.h"
#include "views/sidebar/ConnectionFormFields.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QScrollArea;
class QLineEdit;
class QPushButton;

namespace marlox {

class AppModel;
class ConnectionEditor;
class ConnectionServerSection;
class ConnectionSSHSection;
class ElidedLabel;

// The connection editor sheet: creates a saved connection or changes one. A thin view
// over ConnectionEditor, which holds the working copy, the secrets, the tests and the
// saving. It closes once the connection is saved; a password the keyring did not keep
// is told in a box over the window.
class ConnectionSheet : public QDialog {
    Q_OBJECT

public:
    ConnectionSheet(AppModel &app, ConnectionConfig original, QWidget *parent = nullptr);
    ~ConnectionSheet() override;

    ConnectionEditor &editor() const { return *m_editor; }
    // The open panels; tests put their own in.
    void setFileChooser(ConnectionFormFields::FileChooser chooser) { m_chooseFile = std::move(chooser); }
    void setCertificateChooser(ConnectionFormFields::FileChooser chooser);
    void setKeyChooser(ConnectionFormFields::FileChooser chooser);
    // The known-hosts file tests check and trusting writes; ssh's own when unset.
    void setKnownHostsFile(std::optional<QString> file);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildForm();
    QWidget *buildButtonRow();
    void refresh();
    void refreshButtons();
    void chooseFile();
    void save();
    void scheduleFit();
    void fitForm();

    ConnectionEditor *m_editor = nullptr;
    ConnectionFormFields::FileChooser m_chooseFile;
    bool m_fitPending = false;
    QScrollArea *m_scroll = nullptr;

    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLineEdit *m_pasted = nullptr;
    QPushButton *m_fill = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_kind = nullptr;
    QLineEdit *m_folder = nullptr;
    QComboBox *m_color = nullptr;
    QCheckBox *m_favorite = nullptr;
    ConnectionServerSection *m_server = nullptr;
    QWidget *m_serverBox = nullptr;
    ConnectionSSHSection *m_ssh = nullptr;
    QWidget *m_fileBox = nullptr;
    QWidget *m_general = nullptr;
    QWidget *m_fileContent = nullptr;
    QLineEdit *m_filePath = nullptr;
    QCheckBox *m_fileReadOnly = nullptr;
    ElidedLabel *m_validation = nullptr;
    QLabel *m_keyringNote = nullptr;
    QPushButton *m_test = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace marlox
