#pragma once

#include "model/ConnectionConfig.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace marlox {

class AppModel;

// The quick picker of saved connections: search by name, host, port, database, file,
// folder or environment; Open selects and connects the picked one, New… starts the
// connection editor on a new connection.
class OpenConnectionSheet : public QDialog {
    Q_OBJECT

public:
    explicit OpenConnectionSheet(AppModel &app, QWidget *parent = nullptr);

    // The saved connections in connection order, filtered by the search.
    static QList<ConnectionConfig> matches(const QList<ConnectionConfig> &configs, const QString &search);
    // "SSH : " for a tunnel, then "user@host:port/database"; a SQLite file's path.
    static QString subtitle(const ConnectionConfig &config);

    const std::optional<QUuid> &picked() const { return m_picked; }
    QLineEdit *searchField() const { return m_search; }
    QListWidget *list() const { return m_list; }
    QPushButton *openButton() const { return m_open; }
    QPushButton *newButton() const { return m_new; }
    QWidget *emptyState() const { return m_empty; }

private:
    void openPicked();
    void rebuild();
    QWidget *row(const ConnectionConfig &config);

    AppModel &m_app;
    std::optional<QUuid> m_picked;
    QLineEdit *m_search;
    QListWidget *m_list;
    QWidget *m_empty;
    QStackedWidget *m_listOrEmpty;
    QPushButton *m_new;
    QPushButton *m_open;
    bool m_filling = false;
};

} // namespace marlox
