#pragma once

#include "model/Exporters.h"
#include "model/QueryResult.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace marlox {

class ExportRun;
class TabModel;

// The sheet that writes a query result, or every row of a table tab, to a file in one
// format: a thin view over ExportRun. Cancel or Close stops a running export (the file
// keeps its old content) and closes the sheet.
class ExportSheet : public QDialog {
    Q_OBJECT

public:
    ExportSheet(TabModel *tab, Exporters::Format format, std::optional<QueryResult> result, QWidget *parent = nullptr);

    ExportRun &run() const { return *m_run; }
    // Asks for the destination and starts the export there.
    void start();
    // Starts the export into `path` without asking (the panel's answer).
    void exportTo(const QString &path);

    void reject() override;

private:
    void update();

    ExportRun *m_run;
    QCheckBox *m_header = nullptr;
    QWidget *m_progress;
    QLabel *m_progressText;
    QWidget *m_done = nullptr;
    QWidget *m_doneRow;
    QLabel *m_error;
    QPushButton *m_cancel;
    QPushButton *m_export;
};

} // namespace marlox
