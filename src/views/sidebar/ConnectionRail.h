#pragma once

#include "model/ConnectionConfig.h"

#include <QSet>
#include <QUuid>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QMessageBox;
class QTimer;
class QToolButton;

namespace marlox {

class AppModel;
class ConnectionRailModel;
class SearchField;

// The column of saved connections at the window's left edge: search, folders with
// favourites first, a click opens a connection; an add menu and a menu per row.
class ConnectionRail : public QWidget {
    Q_OBJECT

public:
    explicit ConnectionRail(AppModel &app, QWidget *parent = nullptr);

    // The context menu of one row, built for the row's state at this moment; the
    // caller owns it.
    QMenu *rowMenu(const ConnectionConfig &config);
    QMenu *addMenu() const { return m_addMenu; }

    // The confirmations; each shows a window-modal message box and returns it.
    QMessageBox *confirmDelete(const ConnectionConfig &config);
    QMessageBox *confirmDeleteAll();

    QListView *list() const { return m_list; }
    QLineEdit *searchField() const { return m_search; }

private:
    void open(const QUuid &id);
    void deleteConnections(const QList<QUuid> &ids);
    void copyConnectionString(const ConnectionConfig &config, bool withPassword);
    // Duplicates the connection, and says so when its secrets could not be copied.
    void duplicate(const QUuid &connectionID);
    void tellWithoutSecrets(const QString &note);
    void putOnClipboard(const ConnectionConfig &config, const std::optional<QString> &password);
    void buildAddMenu();
    void updateSearchState();
    void followConnecting();
    // A connection just made or imported shows: a search that would hide it goes.
    void revealNewConnections();

    AppModel &m_app;
    ConnectionRailModel *m_model;
    SearchField *m_searchField;
    QLineEdit *m_search;
    QLabel *m_noMatch;
    QListView *m_list;
    QToolButton *m_add;
    QMenu *m_addMenu;
    QTimer *m_spinnerFrames;
    QAction *m_deleteAll = nullptr;
    QSet<QUuid> m_knownIDs;
};

} // namespace marlox
