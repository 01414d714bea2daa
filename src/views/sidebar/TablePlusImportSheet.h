#pragma once

#include "views/sidebar/ConnectionFormFields.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace marlox {

class AppModel;
class ConnectionImport;

// The sheet that imports connections from a password-protected export of another
// client: choose the file, unlock it, tick the connections, attach key files, import.
// A thin view over ConnectionImport; closing it wipes the export's secrets.
class TablePlusImportSheet : public QDialog {
    Q_OBJECT

public:
    explicit TablePlusImportSheet(AppModel &app, QWidget *parent = nullptr);
    ~TablePlusImportSheet() override;

    ConnectionImport &model() const { return *m_model; }
    // The open panels; tests put their own in.
    void setExportChooser(ConnectionFormFields::FileChooser chooser) { m_chooseExport = std::move(chooser); }
    void setKeyChooser(ConnectionFormFields::FileChooser chooser) { m_chooseKey = std::move(chooser); }

protected:
    void done(int result) override;

private:
    QWidget *buildPasswordArea();
    QWidget *buildCandidateArea();
    void refresh();
    void rebuildTable();
    QWidget *keyCell(qsizetype row);
    QWidget *noteCell(const QString &note, int column) const;
    void setCell(int row, int column, QTableWidgetItem *item);
    void pick();
    void chooseKey(qsizetype row);

    ConnectionImport *m_model;
    ConnectionFormFields::FileChooser m_chooseExport;
    ConnectionFormFields::FileChooser m_chooseKey;
    QLabel *m_source = nullptr;
    QWidget *m_passwordArea = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_unlock = nullptr;
    QWidget *m_error = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_candidateArea = nullptr;
    QTableWidget *m_table = nullptr;
    QWidget *m_imported = nullptr;
    QLabel *m_importedText = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_import = nullptr;
};

} // namespace marlox
