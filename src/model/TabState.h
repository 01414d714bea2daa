#pragma once

#include "model/OrderedJsonObject.h"

#include "model/Filter.h"
#include "model/Schema.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace marlox {

// What a tab shows: a table (or view), a query editor, or the single query pad.
struct TabKind {
    enum Case { table, query, pad };

    Case kind = query;
    TableRef tableRef; // meaningful for `table` only

    static TabKind forTable(TableRef ref) { return {table, std::move(ref)}; }
    static TabKind forQuery() { return {query, {}}; }
    static TabKind forPad() { return {pad, {}}; }

    friend bool operator==(const TabKind &a, const TabKind &b)
    {
        return a.kind == b.kind && (a.kind != table || a.tableRef == b.tableRef);
    }
};
size_t qHash(const TabKind &kind, size_t seed = 0);

struct SortKey {
    QString column;
    bool ascending = true;

    friend bool operator==(const SortKey &, const SortKey &) = default;
};
size_t qHash(const SortKey &key, size_t seed = 0);

// The grid cell being edited; never saved.
struct CellAddress {
    qint64 row = 0;
    qint64 column = 0;

    friend bool operator==(const CellAddress &, const CellAddress &) = default;
};
size_t qHash(const CellAddress &cell, size_t seed = 0);

// The part of a tab that survives a restart, saved as one JSON object per tab in the
// workspace. It has no equality of its own.
struct TabState {
    static constexpr qint64 kMinPageSize = 1;
    static constexpr qint64 kMaxPageSize = 5000;

    QUuid id = QUuid::createUuid();
    TabKind kind;
    QString title;
    bool isPinned = false;
    QString sql;
    QList<Filter> filters; // read only to be moved into a group; always empty in memory
    QList<FilterGroup> filterGroups;
    Conjunction groupConjunction = Conjunction::and_;
    QString rawWhere;
    QList<SortKey> sort;
    qint64 pageSize = 10;
    qint64 paginationVersion = 1;
    qint64 page = 0;
    std::optional<QByteArray> columnCustomization; // the grid's own, opaque here
    QStringList columnOrder;
    QMap<QString, double> resizedColumnWidths;
    QString segment = QStringLiteral("data");

    // Adds a filter to the first group, making an AND group when there is none.
    void addFilter(const Filter &filter);

    // Nothing when a column width is not finite.
    std::optional<OrderedJsonObject> toJson() const;
    // Applies defaults, clamping and the migrations of older saved tabs; nothing when
    // the object cannot be read as a whole.
    static std::optional<TabState> fromJson(const QJsonObject &object);
};

} // namespace marlox
