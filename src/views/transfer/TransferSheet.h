#pragma once

#include "model/Schema.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace marlox {

class AppModel;
class ErrorBanner;
class Session;
class TableTransfer;

// The sheet that copies one table into a table of any saved connection: the target
// connection, its schema or database, the table name and whether to create it, the
// running count with Cancel, and the outcome. The copy itself is TableTransfer's.
class TransferSheet : public QDialog {
    Q_OBJECT

public:
    TransferSheet(AppModel &app, Session &source, const TableRef &table, QWidget *parent = nullptr);
    ~TransferSheet() override;

    TableTransfer *transfer() const;

public Q_SLOTS:
    void done(int result) override;

private:
    void chooseTarget(int index);
    void refresh();
    void refreshTargetFields();

    AppModel &m_app;
    QPointer<TableTransfer> m_transfer;
    QComboBox *m_target = nullptr;
    QWidget *m_fields = nullptr;
    QLabel *m_schemaLabel = nullptr;
    QComboBox *m_schema = nullptr;
    QLineEdit *m_name = nullptr;
    QCheckBox *m_create = nullptr;
    QWidget *m_notConnected = nullptr;
    QPushButton *m_connect = nullptr;
    QWidget *m_progress = nullptr;
    QLabel *m_progressText = nullptr;
    QLabel *m_result = nullptr;
    QWidget *m_resultRow = nullptr;
    ErrorBanner *m_error = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_run = nullptr;
};

} // namespace marlox
