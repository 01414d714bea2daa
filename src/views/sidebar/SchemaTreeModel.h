#pragma once

#include "model/Schema.h"

#include <QAbstractItemModel>
#include <QPointer>

namespace marlox {

class Session;

// The schema tree's items: one folder per browsed schema (none when there is only one),
// its tables and views, then a group per kind of database object with the objects. Only
// tables whose name, and objects whose name, contain the search key are listed.
class SchemaTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum NodeKind { schemaNode, tableNode, groupNode, objectNode };
    enum Role {
        NodeKindRole = Qt::UserRole + 1,
        TableRefRole,  // QVariant of TableRef
        ObjectRole,    // QVariant of DBObject
        TrailingRole,  // the count text at the end of the line
        TrailingToolTipRole,
        TabStatusRole, // TabStatus of a table row
        KeyRole,       // a stable text key of the item, for keeping folds over a rebuild
    };
    enum TabStatus { noTab, tabLoading, tabFailed, tabLoaded };

    explicit SchemaTreeModel(Session &session, QObject *parent = nullptr);

    // The raw search text; its trimmed, lower-cased form is the key.
    void setFilter(const QString &filter);
    const QString &filter() const { return m_filter; }

    // The row of a table; invalid when it is not listed.
    QModelIndex indexOf(const TableRef &table) const;
    QModelIndex indexOfKey(const QString &key) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The title and symbol of an object kind's group.
    static QString groupTitle(ObjectKind kind);
    static QString symbol(ObjectKind kind);

private:
    struct Node {
        NodeKind kind = tableNode;
        QString schema;
        TableInfo table;
        ObjectKind objectKind = ObjectKind::function;
        DBObject object;
        int parent = -1;
        QList<int> children;
    };

    void rebuild();
    void refreshTableRows();
    void watchTabs();
    QString key() const;
    int add(Node node);
    QVariant tableData(const Node &node, int role) const;

    Session &m_session;
    QString m_filter;
    QList<Node> m_nodes;
    QList<int> m_roots;
    QList<QPointer<QObject>> m_watchedTabs;
};

} // namespace marlox
