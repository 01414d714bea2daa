/*
 * Turns the session's schemas, tables and database objects into a tree held in one flat list,
 * where a node's position is its id and parents and children refer to each other by id. A model
 * index carries that id, so it is good only until the next rebuild; KeyRole gives a text that
 * outlasts it. Changed schemas, objects or database rebuild the list under a model reset, while
 * changed sizes and tabs only announce new data. Counts and tab marks are read from the session
 * when asked for, not stored in the nodes.
 */
#include "views/sidebar/SchemaTreeModel.h"

#include "session/SchemaActions.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "views/shared/ByteCount.h"
#include "views/shared/Icons.h"
#include "views/sidebar/CountText.h"
#include "views/shared/PlainText.h"

namespace marlox {

// The session is kept by reference and has to outlive the model's use. The signals are connected
// first, then the current tabs and schemas are taken in, so the model is filled when the
// constructor returns.
SchemaTreeModel::SchemaTreeModel(Session &session, QObject *parent) : QAbstractItemModel(parent), m_session(session)
{
    for (auto signal : {&Session::schemasChanged, &Session::objectsChanged, &Session::selectedDatabaseChanged})
        connect(&session, signal, this, &SchemaTreeModel::rebuild);
    connect(&session, &Session::tableSizesChanged, this, &SchemaTreeModel::refreshTableRows);
    connect(&session, &Session::tabsChanged, this, [this] {
        // The new set of tabs is hooked up before the rows are refreshed, so that later changes in
        // a just opened tab also reach the tree.
        watchTabs();
        refreshTableRows();
    });
    watchTabs();
    rebuild();
}

QString SchemaTreeModel::groupTitle(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::function:
        return QStringLiteral("Functions");
    case ObjectKind::procedure:
        return QStringLiteral("Procedures");
    case ObjectKind::trigger:
        return QStringLiteral("Triggers");
    case ObjectKind::sequence:
        return QStringLiteral("Sequences");
    case ObjectKind::type:
        return QStringLiteral("Types");
    case ObjectKind::event:
        return QStringLiteral("Events");
    }
    return {};
}

QString SchemaTreeModel::symbol(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::function:
    case ObjectKind::procedure:
        return QStringLiteral("function");
    case ObjectKind::trigger:
        return QStringLiteral("bolt");
    case ObjectKind::sequence:
        return QStringLiteral("number");
    case ObjectKind::type:
        return QStringLiteral("list.bullet.rectangle");
    case ObjectKind::event:
        return QStringLiteral("clock");
    }
    return {};
}

void SchemaTreeModel::setFilter(const QString &filter)
{
    // Unchanged text stops here, because a reset would cost the view its folds and selection for
    // nothing.
    if (m_filter == filter)
        return;
    m_filter = filter;
    rebuild();
}

// Strips spaces and tabs from both ends only: " User Log" with a tab behind it becomes "user log".
// The lower case matches the lowered names that rebuild compares with.
QString SchemaTreeModel::key() const
{
    QString trimmed = m_filter;
    while (!trimmed.isEmpty() && (trimmed.front() == u' ' || trimmed.front() == u'\t'))
        trimmed.remove(0, 1);
    while (!trimmed.isEmpty() && (trimmed.back() == u' ' || trimmed.back() == u'\t'))
        trimmed.chop(1);
    return trimmed.toLower();
}

// Stores the node and enters it with its parent, or among the roots when the parent is -1. The
// parent must have been added before, and the order of the calls becomes the order of the rows.
int SchemaTreeModel::add(Node node)
{
    m_nodes.append(std::move(node));
    const int id = int(m_nodes.size() - 1);
    // The argument has been moved from by now, so the parent is read back from the stored node.
    if (m_nodes.at(id).parent < 0)
        m_roots.append(id);
    else
        m_nodes[m_nodes.at(id).parent].children.append(id);
    return id;
}

// Fills the list afresh in display order: for each browsed schema its folder, the matching tables,
// then the groups with their objects. Indexes handed out earlier are void afterwards, which the
// reset tells the views.
void SchemaTreeModel::rebuild()
{
    beginResetModel();
    m_nodes.clear();
    m_roots.clear();
    const QString searchKey = key();
    const QList<SchemaInfo> schemas = m_session.browsedSchemas();
    // Ownership of an object is judged by the full list and not by the browsed one, so browsing
    // fewer schemas does not move an object without a schema into another folder.
    const QList<SchemaInfo> &allSchemas = m_session.schemas();
    const bool single = schemas.size() == 1;

    for (const SchemaInfo &schema : schemas) {
        QList<TableInfo> tables;
        for (const TableInfo &table : schema.tables) {
            if (searchKey.isEmpty() || table.ref.name.toLower().contains(searchKey))
                tables.append(table);
        }
        if (!single && tables.isEmpty() && !m_filter.isEmpty())
            continue;
        // With a single schema the folder id is -1, which makes add() place its tables and groups
        // at the top level.
        const int folder = single ? -1 : add(Node{schemaNode, schema.name, {}, {}, {}, -1, {}});
        for (const TableInfo &table : std::as_const(tables))
            add(Node{tableNode, schema.name, table, {}, {}, folder, {}});

        // Objects without a schema belong to the first schema; with one schema, all do.
        QList<DBObject> objects;
        for (const DBObject &object : m_session.objects()) {
            const std::optional<QString> owner =
                object.schema ? object.schema
                              : (allSchemas.isEmpty() ? std::nullopt : std::optional(allSchemas.first().name));
            // When the session has one schema in total, an object is listed under it even if the
            // object names a different schema.
            const bool mine = allSchemas.size() == 1 || owner == schema.name;
            if (mine && (searchKey.isEmpty() || object.name.toLower().contains(searchKey)))
                objects.append(object);
        }
        for (ObjectKind kind : allObjectKinds()) {
            // The group is added when the first object of its kind turns up, so there is no empty
            // group. Two functions and a trigger give a Functions group with two rows and a
            // Triggers group with one.
            int group = -1;
            for (const DBObject &object : std::as_const(objects)) {
                if (object.kind != kind)
                    continue;
                if (group < 0)
                    group = add(Node{groupNode, schema.name, {}, kind, {}, folder, {}});
                add(Node{objectNode, schema.name, {}, kind, object, group, {}});
            }
        }
    }
    endResetModel();
}

// Drops the connections to the tabs watched so far and connects the current ones. Without the
// first step a tab that stays open would gain another set of connections on each tabsChanged and
// refresh the rows several times per change.
void SchemaTreeModel::watchTabs()
{
    for (const QPointer<QObject> &tab : std::as_const(m_watchedTabs)) {
        // A tab deleted in the meantime reads as null here, and its connections went with it.
        if (tab)
            disconnect(tab, nullptr, this, nullptr);
    }
    m_watchedTabs.clear();
    for (TabModel *tab : m_session.tabs()) {
        for (auto signal : {&TabModel::loadingChanged, &TabModel::errorChanged, &TabModel::hasLoadedChanged,
                            &TabModel::totalCountChanged, &TabModel::stateChanged})
            connect(tab, signal, this, &SchemaTreeModel::refreshTableRows);
        m_watchedTabs.append(tab);
    }
}

void SchemaTreeModel::refreshTableRows()
{
    // An empty tree has no row to announce.
    if (m_nodes.isEmpty())
        return;
    // Every row at once: the counts and marks change in place, the shape does not.
    const std::function<void(const QModelIndex &)> touch = [&](const QModelIndex &parent) {
        const int rows = rowCount(parent);
        if (rows == 0)
            return;
        // Both corners of a dataChanged range must share one parent, hence one signal per level
        // and the walk down through the children.
        Q_EMIT dataChanged(index(0, 0, parent), index(rows - 1, 0, parent));
        for (int row = 0; row < rows; ++row)
            touch(index(row, 0, parent));
    };
    touch({});
}

QModelIndex SchemaTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    // The id picks the list of siblings, and the row is a position within that list, not within
    // m_nodes.
    const QList<int> &siblings = parent.isValid() ? m_nodes.at(int(parent.internalId())).children : m_roots;
    if (row >= siblings.size())
        return {};
    return createIndex(row, 0, quintptr(siblings.at(row)));
}

QModelIndex SchemaTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const int parentId = m_nodes.at(int(child.internalId())).parent;
    if (parentId < 0)
        return {};
    // A parent's index needs the parent's own row, which is found by looking it up among the
    // grandparent's children, or among the roots.
    const int grandparent = m_nodes.at(parentId).parent;
    const QList<int> &siblings = grandparent < 0 ? m_roots : m_nodes.at(grandparent).children;
    return createIndex(int(siblings.indexOf(parentId)), 0, quintptr(parentId));
}

int SchemaTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_roots.size());
    if (parent.column() != 0)
        return 0;
    return int(m_nodes.at(int(parent.internalId())).children.size());
}

int SchemaTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

// Walks depth first, testing a row before its children, and returns the first row with this key.
// An unknown key gives an invalid index.
QModelIndex SchemaTreeModel::indexOfKey(const QString &key) const
{
    std::function<QModelIndex(const QModelIndex &)> search = [&](const QModelIndex &parent) -> QModelIndex {
        for (int row = 0; row < rowCount(parent); ++row) {
            const QModelIndex child = index(row, 0, parent);
            if (child.data(KeyRole).toString() == key)
                return child;
            if (const QModelIndex found = search(child); found.isValid())
                return found;
        }
        return {};
    };
    return search({});
}

QModelIndex SchemaTreeModel::indexOf(const TableRef &table) const
{
    for (int id = 0; id < m_nodes.size(); ++id) {
        const Node &node = m_nodes.at(id);
        if (node.kind != tableNode || !(node.table.ref == table))
            continue;
        // The position in m_nodes is the id; the row has to be looked up among the siblings.
        const QList<int> &siblings = node.parent < 0 ? m_roots : m_nodes.at(node.parent).children;
        return createIndex(int(siblings.indexOf(id)), 0, quintptr(id));
    }
    return {};
}

// Answers for a table row by combining the stored table with the session's current tabs and sizes,
// so a dataChanged is enough to show new values.
QVariant SchemaTreeModel::tableData(const Node &node, int role) const
{
    const TableRef &ref = node.table.ref;
    const auto isMine = [&](const TabModel *tab) {
        return tab->state().kind.kind == TabKind::table && tab->state().kind.tableRef == ref;
    };
    switch (role) {
    case Qt::DisplayRole:
        return ref.name;
    case Qt::DecorationRole:
        return Icons::symbol(ref.isView ? QStringLiteral("eye") : QStringLiteral("tablecells"));
    case Qt::ToolTipRole: {
        QString text = qualifiedDisplayName(ref);
        if (node.table.estimatedRows)
            text += QStringLiteral(" · ~") + groupedCount(*node.table.estimatedRows) + QStringLiteral(" rows");
        if (const auto size = m_session.tableSizes().constFind(ref); size != m_session.tableSizes().constEnd())
            text += QStringLiteral(" · ") + byteCount(*size);
        return plainToolTip(text);
    }
    case TabStatusRole: {
        for (const TabModel *tab : m_session.tabs()) {
            // The first tab showing this table decides the mark. Loading is tested before the
            // error, so a failed tab that is being reloaded shows as loading.
            if (!isMine(tab))
                continue;
            if (tab->loading())
                return tabLoading;
            if (tab->error())
                return tabFailed;
            return tab->hasLoaded() ? tabLoaded : noTab;
        }
        return noTab;
    }
    case TrailingRole:
    case TrailingToolTipRole: {
        for (const TabModel *tab : m_session.tabs()) {
            // A tab with a where clause is passed over, since its total would cover only part of
            // the table. Without a usable tab the database's estimate stands in, and without that
            // the row has no count.
            if (isMine(tab) && !tab->whereClause() && tab->totalCount()) {
                const QString count = groupedCount(*tab->totalCount());
                return role == TrailingRole ? count : QStringLiteral("Counted rows: ") + count;
            }
        }
        if (!node.table.estimatedRows)
            return {};
        return role == TrailingRole
            ? QStringLiteral("≈") + compactCount(*node.table.estimatedRows)
            : QStringLiteral("Database estimate, not an exact count. Open the table to count its rows.");
    }
    case TableRefRole:
        return QVariant::fromValue(ref);
    case KeyRole:
        // The ending keeps a view's key apart from that of a table with the same name.
        return QStringLiteral("table/") + qualifiedDisplayName(ref) + (ref.isView ? QStringLiteral("/view") : QString());
    default:
        return {};
    }
}

QVariant SchemaTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node &node = m_nodes.at(int(index.internalId()));
    // Answered before the split by kind, because callers ask for it to learn which other roles
    // make sense.
    if (role == NodeKindRole)
        return node.kind;
    switch (node.kind) {
    case tableNode:
        return tableData(node, role);
    case schemaNode:
        switch (role) {
        case Qt::DisplayRole:
            return node.schema;
        case Qt::DecorationRole:
            return Icons::symbol(QStringLiteral("folder"));
        case TrailingRole:
            // Groups sit among the same children and are left out: a folder with 12 listed tables
            // and 2 groups shows 12.
            return QString::number(std::count_if(node.children.cbegin(), node.children.cend(),
                                                 [&](int id) { return m_nodes.at(id).kind == tableNode; }));
        case KeyRole:
            return QStringLiteral("schema/") + node.schema;
        default:
            return {};
        }
    case groupNode:
        switch (role) {
        case Qt::DisplayRole:
            return groupTitle(node.objectKind);
        case Qt::DecorationRole:
            return Icons::symbol(symbol(node.objectKind));
        case TrailingRole:
            return QString::number(node.children.size());
        case KeyRole:
            // The schema is part of the key, since the same kind of group can occur under several
            // folders.
            return QStringLiteral("group/") + node.schema + u'/' + toString(node.objectKind);
        default:
            return {};
        }
    case objectNode:
        switch (role) {
        case Qt::DisplayRole:
            if (node.object.detail.isEmpty())
                return node.object.name;
            // The detail goes on a second line; for a trigger it reads "on" and the detail.
            return node.object.name + u'\n'
                + (node.object.kind == ObjectKind::trigger ? QStringLiteral("on ") + node.object.detail
                                                           : node.object.detail);
        case Qt::DecorationRole:
            return Icons::symbol(symbol(node.object.kind));
        case Qt::ToolTipRole:
            return plainToolTip(node.object.displayName());
        case ObjectRole:
            return QVariant::fromValue(node.object);
        case KeyRole:
            return QStringLiteral("object/") + node.object.id();
        default:
            return {};
        }
    }
    return {};
}

} // namespace marlox
