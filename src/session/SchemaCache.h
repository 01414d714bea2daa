#pragma once

#include "concurrency/CancelToken.h"
#include "drivers/DatabaseConnection.h"
#include "model/Schema.h"
#include "session/Observable.h"
#include "session/StoredColumnTypes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace marlox {

class Session;

using ColumnsCache = QHash<TableRef, QList<ColumnInfo>>;
using IdentifierCache = QHash<TableRef, RowIdentifier>;
using ForeignKeyCache = QHash<TableRef, QList<ForeignKeyInfo>>;

// What one session knows of its server's schema: the tree with its objects and table
// sizes, MySQL's current database, and the per-table columns, row identifiers and foreign
// keys read on first use. Owned by its session, which shows every field to the views.
class SchemaCache : public QObject {
    Q_OBJECT

public:
    MARLOX_OBSERVABLE(QList<SchemaInfo>, schemas, setSchemas);
    // MySQL's current database.
    MARLOX_OBSERVABLE(std::optional<QString>, selectedDatabase, setSelectedDatabase);
    MARLOX_OBSERVABLE(bool, showDatabasePicker, setShowDatabasePicker);
    MARLOX_OBSERVABLE(QList<DBObject>, objects, setObjects);
    MARLOX_OBSERVABLE(TableSizes, tableSizes, setTableSizes);
    MARLOX_OBSERVABLE(bool, schemaLoading, setSchemaLoading);
    MARLOX_OBSERVABLE(ColumnsCache, columnsCache, setColumnsCache);
    MARLOX_OBSERVABLE(IdentifierCache, identifierCache, setIdentifierCache);
    MARLOX_OBSERVABLE(ForeignKeyCache, fkCache, setFkCache);

public:
    explicit SchemaCache(Session &session);

    // See the session's functions of the same names.
    QCoro::Task<void> refresh();
    QCoro::Task<QList<ColumnInfo>> columns(TableRef table, CancelToken cancel);
    QCoro::Task<QList<ForeignKeyInfo>> foreignKeys(TableRef table, CancelToken cancel);
    QCoro::Task<RowIdentifier> rowIdentifier(TableRef table, CancelToken cancel);
    QCoro::Task<std::optional<QString>> nonTransactionalEngine(TableRef table, CancelToken cancel);
    QCoro::Task<QHash<QString, StoredType>> storedTypes(TableRef table, QList<ColumnInfo> columns, CancelToken cancel);
    void forgetTable(const TableRef &table);
    QList<TableInfo> allTables() const;
    std::optional<QString> defaultSchema() const;
    QList<SchemaInfo> browsedSchemas() const;
    QStringList completionWords() const;
    QHash<QString, QStringList> tableColumns() const;

    // Whether the loaded tree holds a schema (a MySQL database) of this name.
    bool holds(const QString &schema) const;
    // A load in progress lands nothing, and the loading flag clears.
    void abandonLoad();
    // Forgets the tree, its objects and sizes, and every table's entries.
    void clear();
    // Forgets every table's entries; the tree stays.
    void clearTables();

Q_SIGNALS:
    void schemasChanged();
    void selectedDatabaseChanged();
    void showDatabasePickerChanged();
    void objectsChanged();
    void tableSizesChanged();
    void schemaLoadingChanged();
    void columnsCacheChanged();
    void identifierCacheChanged();
    void fkCacheChanged();

private:
    template <typename Value>
    QCoro::Task<Value> cachedLookup(TableRef table, CancelToken cancel, QHash<TableRef, Value> SchemaCache::*cache,
                                    void (SchemaCache::*store)(const QHash<TableRef, Value> &),
                                    QCoro::Task<Value> (DatabaseConnection::*fetch)(TableRef, CancelToken));
    // The wanted database stays or is switched to; otherwise the user is offered the
    // choice. Throws what Session::selectDatabase throws.
    QCoro::Task<void> chooseDatabase();
    void retitleTableTabs();
    void loadObjectsAndSizes(std::shared_ptr<DatabaseConnection> connection, QUuid request);

    Session &m_session;
    // Names the newest load; an older one lands nothing.
    QUuid m_request;
};

} // namespace marlox
