#pragma once

#include "model/Schema.h"
#include "session/CSVImport.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace marlox {

class ErrorRoom;
class SegmentedControl;
class Session;

// The CSV import sheet: the file chooser, the header and NULL options, the mapping into
// an existing table or the definition of a new one with its CREATE TABLE preview, the
// progress with its Cancel, the result and the error. A thin view over CSVImport, which
// outlives the sheet while its run rolls back.
class ImportSheet : public QDialog {
    Q_OBJECT

public:
    ImportSheet(Session &session, std::optional<QString> initialFile, std::optional<TableRef> targetTable,
                QWidget *parent = nullptr);
    ~ImportSheet() override;

    CSVImport &model() const { return *m_model; }
    // Opens the file chooser.
    void pick();

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildExistingForm();
    QWidget *buildNewTableForm();
    void update();
    void rebuildTargets();
    void rebuildMapping();
    void showMapping();
    void rebuildColumns();
    void lockWhileImporting();

    QPointer<CSVImport> m_model;
    bool m_appeared = false;
    bool m_editing = false; // a change the view itself makes: no rebuild
    bool m_placeWhenRead = false; // a file was chosen whose rows are still to come

    SegmentedControl *m_modeBox;
    QPushButton *m_choose;
    QLabel *m_fileName;
    QLabel *m_rowCount;
    QWidget *m_options;
    QCheckBox *m_header;
    QCheckBox *m_emptyAsNull;
    QStackedWidget *m_forms;
    QComboBox *m_target;
    QTableWidget *m_mapping;
    QComboBox *m_schema = nullptr;
    QLineEdit *m_tableName;
    QWidget *m_nameTaken;
    QCheckBox *m_addID;
    QTableWidget *m_columns;
    QPlainTextEdit *m_preview;
    QWidget *m_progress;
    QLabel *m_progressText;
    QWidget *m_result;
    QLabel *m_resultText;
    QStackedWidget *m_outcome = nullptr;
    ErrorRoom *m_errorRoom = nullptr;
    QPushButton *m_cancel;
    QPushButton *m_import;
};

} // namespace marlox
