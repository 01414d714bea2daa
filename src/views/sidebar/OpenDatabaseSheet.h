#pragma once

#include "model/Schema.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace marlox {

class Session;

// The quick picker of the database a MySQL session browses: search, the session's
// databases with the current one marked, and Open, which switches and closes the sheet,
// or shows why the switch failed.
class OpenDatabaseSheet : public QDialog {
    Q_OBJECT

public:
    explicit OpenDatabaseSheet(Session &session, QWidget *parent = nullptr);

    // The session's schema list filtered by the search, in the session's order.
    static QList<SchemaInfo> matches(const QList<SchemaInfo> &schemas, const QString &search);

    const std::optional<QString> &picked() const { return m_picked; }
    QLineEdit *searchField() const { return m_search; }
    QListWidget *list() const { return m_list; }
    QPushButton *openButton() const { return m_open; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *errorLabel() const { return m_error; }
    QLabel *emptyLabel() const { return m_empty; }

    void reject() override;

private:
    void openPicked();
    void rebuild();
    void refreshEnabled();

    Session &m_session;
    std::optional<QString> m_picked;
    QLineEdit *m_search;
    QListWidget *m_list;
    QLabel *m_empty;
    QStackedWidget *m_listOrEmpty;
    QLabel *m_error;
    QProgressBar *m_progress;
    QLabel *m_opening;
    QPushButton *m_cancel;
    QPushButton *m_open;
    bool m_filling = false;
};

} // namespace marlox
