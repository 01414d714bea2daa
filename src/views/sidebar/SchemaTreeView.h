#pragma once

#include "model/Schema.h"
#include "session/SchemaActions.h"

#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QProgressBar;
class QToolButton;
class QTreeView;

namespace marlox {

class DatabaseChooser;
class Session;
class SchemaTreeModel;
class SearchField;

// The browser of one session's schema: a database chooser (MySQL), a table search, the
// button row and the tree of schemas, tables and database objects. Selecting a table opens
// it; the active table tab's row is highlighted. A file dropped on it starts a CSV import.
class SchemaTreeView : public QWidget {
    Q_OBJECT

public:
    explicit SchemaTreeView(Session &session, QWidget *parent = nullptr);

    Session &session() const { return m_session; }
    QTreeView *tree() const { return m_tree; }
    SchemaTreeModel *model() const { return m_model; }
    QLineEdit *searchField() const { return m_search; }
    DatabaseChooser *databaseButton() const { return m_database; }
    QToolButton *createButton() const { return m_create; }
    QMenu *createMenu() const { return m_createMenu; }
    QWidget *mysqlEmptyState() const { return m_mysqlEmpty; }
    // The names of the folded schema folders.
    const QSet<QString> &collapsed() const { return m_collapsed; }

    // The context menu of a table row or an object row; the caller owns it.
    QMenu *tableMenu(const TableRef &table);
    QMenu *objectMenu(const DBObject &object);

    // Shows the prompt or the confirmation of an action.
    void startAction(const SchemaAction &action);
    // Opens the object's definition in a new query tab.
    void openDDL(const DBObject &object);
    // Asks for a file and exports the schema's DDL into it.
    void exportDDL();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildCreateMenu();
    void applyFolds();
    void followActiveTab();
    void openRow(const QModelIndex &index);
    // The first table or object row the search leaves, in the tree's order.
    QModelIndex firstMatch(const QModelIndex &parent = {}) const;
    void refreshChrome();
    void confirm(const SchemaConfirmation &confirmation);
    void showDatabasePicker();
    void placeOverlays();

    Session &m_session;
    SchemaTreeModel *m_model;
    DatabaseChooser *m_database = nullptr;
    SearchField *m_searchField;
    QLineEdit *m_search;
    QProgressBar *m_searchProgress;
    QToolButton *m_create;
    QMenu *m_createMenu;
    QTreeView *m_tree;
    QWidget *m_mysqlEmpty;
    QPushButton *m_openDatabase;
    QLabel *m_noTables;
    QLabel *m_loading;
    QLabel *m_dropIndicator;
    QSet<QString> m_collapsed;
    QSet<QString> m_expandedGroups;
    QPointer<QWidget> m_databasePicker;
};

} // namespace marlox
