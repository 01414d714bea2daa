#pragma once

#include "model/DatabaseError.h"

#include <QDialog>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace marlox {

class ErrorBanner;
class ExactTextArea;

// Shows a statement the program is about to run for the user, runs it only on
// confirmation, keeps the sheet open with the error when it fails and closes on success.
// While it runs nothing closes it. Open it with open(); the host owns it.
class ConfirmSQLSheet : public QDialog {
    Q_OBJECT

public:
    // Runs the statement: nothing on success, the error otherwise.
    using Operation = std::function<QCoro::Task<std::optional<DatabaseError>>()>;

    struct Content {
        QString title;
        QString message;   // nothing shown when empty
        QString sql;
        bool destructive = false;
        // The cascading variant is offered when both its SQL and its action are given.
        std::optional<QString> cascadeSQL;
        QString cascadeLabel;
        QString cascadeMessage;
        Operation cascadeAction;
        Operation perform;
        // What running would lose besides what the statement itself does (the staged
        // edits of the tabs it closes); when it names a loss, Run asks `lossQuestion`
        // first.
        std::function<std::optional<QString>()> loss;
        QString lossQuestion;
    };

    explicit ConfirmSQLSheet(Content content, QWidget *parent = nullptr);

    bool isRunning() const { return m_running; }
    const std::optional<DatabaseError> &error() const { return m_error; }
    // The SQL the box shows and Copy SQL copies.
    QString shownSQL() const;

    // Escape and the window's close do nothing while the statement runs.
    void reject() override;

private:
    bool offersCascade() const;
    void run();
    QCoro::Task<void> runTask();
    void refresh();

    Content m_content;
    std::optional<DatabaseError> m_error;
    bool m_running = false;
    bool m_cascade = false;

    QVBoxLayout *m_stack;
    QCheckBox *m_cascadeToggle = nullptr;
    QLabel *m_cascadeMessage = nullptr;
    ExactTextArea *m_sqlBox;
    ErrorBanner *m_banner = nullptr;
    QPushButton *m_copy;
    QPushButton *m_cancel;
    QPushButton *m_run;
};

} // namespace marlox
