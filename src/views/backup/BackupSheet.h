#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace marlox {

class BackupModel;
class Session;
class Spinner;

// The sheet that backs up the database of one session into a file, or restores one
// from a file: the tool it will use (or what to install), the file, the confirmation of
// a restore, the tool's output as it comes, and Stop. The work is the model's; a run
// still going when the sheet closes is stopped and finishes in the background.
class BackupSheet : public QDialog {
    Q_OBJECT

public:
    BackupSheet(Session &session, bool restore, QWidget *parent = nullptr);
    // For tests: the tools are looked up in `toolFolders` only.
    BackupSheet(Session &session, bool restore, const QStringList &toolFolders, QWidget *parent = nullptr);
    ~BackupSheet() override;

    BackupModel *model() const;

public Q_SLOTS:
    void done(int result) override;

private:
    void pick();
    void refresh();
    void showLog();
    QWidget *statusLine();

    QPointer<BackupModel> m_model;
    QWidget *m_status = nullptr;
    QLabel *m_path = nullptr;
    QCheckBox *m_confirm = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QString m_shownLog;
    Spinner *m_spinner = nullptr;
    QPushButton *m_stop = nullptr;
    QWidget *m_done = nullptr;
    QLabel *m_doneNote = nullptr; // what a finished run left out
    QPushButton *m_cancel = nullptr;
    QPushButton *m_action = nullptr;
};

} // namespace marlox
