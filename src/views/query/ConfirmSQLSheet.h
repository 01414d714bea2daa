#pragma once

#include "model/DatabaseError.h"

#include <QDialog>

#include <QCoroTask>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace marlox {

// Shows a statement before it runs and runs it on request: the title (a warning for a
// destructive statement), a message, the exact SQL, optionally a cascade variant behind a
// toggle, and the error of the last run. It closes itself only when the run succeeds;
// while it runs nothing can close it.
class ConfirmSQLSheet : public QDialog {
    Q_OBJECT

public:
    using Action = std::function<QCoro::Task<std::optional<DatabaseError>>()>;

    struct Content {
        QString title;
        QString message;
        QString sql;
        bool destructive = false;
        std::optional<QString> cascadeSQL;
        QString cascadeLabel;
        QString cascadeMessage;
        Action cascadeAction; // the toggle shows only with both cascadeSQL and this
        Action perform;
    };

    explicit ConfirmSQLSheet(Content content, QWidget *parent = nullptr);

    bool running() const { return m_running; }
    const std::optional<DatabaseError> &error() const { return m_error; }
    // The SQL shown now: the cascade variant while the toggle is on.
    QString shownSQL() const;

    QPushButton *runButton() const { return m_run; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *copyButton() const { return m_copy; }
    QCheckBox *cascadeToggle() const { return m_cascade; }
    QLabel *errorLabel() const { return m_errorLabel; }

    void reject() override;

private:
    QCoro::Task<void> runNow();
    void refresh();

    Content m_content;
    bool m_running = false;
    std::optional<DatabaseError> m_error;
    QCheckBox *m_cascade = nullptr;
    QLabel *m_cascadeMessage = nullptr;
    QPlainTextEdit *m_sql;
    QLabel *m_errorLabel;
    QPushButton *m_copy;
    QPushButton *m_cancel;
    QPushButton *m_run;
};

} // namespace marlox
