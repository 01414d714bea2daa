#pragma once

#include "model/BinaryCells.h"
#include "model/DatabaseError.h"
#include "model/NumberCells.h"
#include "model/SQLDialect.h"
#include "model/Schema.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace marlox {

// What to read of a table: its columns (empty: every column), a filter condition in the
// session's dialect (a filter document for MongoDB) and the user's sort.
struct TableReadRequest {
    TableRef table;
    QStringList columns;
    std::optional<QString> whereClause;
    QList<SortTerm> orderBy;
};

// How the pages of a table follow each other.
enum class TablePaging {
    // WHERE key > last key ORDER BY key: a page costs the same wherever it lies, and
    // rows that move meanwhile are neither skipped nor repeated.
    byKey,
    // LIMIT/OFFSET under the user's sort completed by the row identifier (or, for a
    // table without one, by every column), so that the order is total.
    byOffset,
    // One statement under the user's sort, its rows handed over as the server sends
    // them: MySQL, where each offset page would sort and skip the whole table again. It
    // holds the connection until its last row is read.
    streamed,
};

// One answer of TablePageQuery::countCheckSQL: the matching rows and the change stamps.
struct TableCount {
    qint64 rows = 0;
    QString stamp;
};

// The SELECT text of every page of one table read, without touching a server.
// `keyColumns` are the row identifier's expressions ("ctid", "rowid" or the quoted key
// columns); `after` holds the last page's key values for key paging.
struct TablePageQuery {
    SQLDialect dialect = SQLDialect::postgres;
    TableReadRequest request;
    TablePaging paging = TablePaging::byOffset;
    QStringList keyColumns;
    // Offset paging over a table without a row identifier orders by these too.
    QStringList tieBreakers;
    // Columns (positions in request.columns) whose binary values are selected once more,
    // encoded, after the key columns: hexadecimal of SQLite's BLOBs (with "i" and "r" for
    // its integers and reals), base64 for MySQL.
    QList<qsizetype> encodedColumns;
    // PostgreSQL bytea columns, whose text holds the whole value.
    QList<qsizetype> escapedColumns;
    // SQLite primary keys: each key column is read as the SQL literal of its stored
    // value, and the next page compares with that literal as it stands.
    bool keyLiterals = false;
    // MySQL FLOAT columns (positions in request.columns), read as the exact doubles of
    // their floats: restoreFloats gives them the floats' texts.
    QList<qint64> floatColumns;
    // Key columns (positions in keyColumns) that are MySQL FLOATs: read as exact doubles
    // too, and compared as the floats they are.
    QList<qsizetype> floatKeys;

    // How to page through `request.table`, whose columns and row identifier are given
    // (both ignored for MongoDB, where every document's _id completes any order). Empty
    // requested columns stand for all of `columns`. A read that may not hold the
    // connection (a write on it waits for each page) is never streamed.
    static TablePageQuery plan(SQLDialect dialect, TableReadRequest request, const QList<ColumnInfo> &columns,
                               const RowIdentifier &identifier, bool mayHoldConnection = true);

    // One page's statement.
    QString sql(qint64 limit, qint64 offset, const QList<std::optional<QString>> &after) const;
    // The one statement of a streamed read.
    QString streamSQL() const;

    // A read checks itself where the engine lets it count in the same state of the
    // database as its pages: SQLite, whose change stamps (commits of other connections,
    // changes through this one) are read beside the count. The statement gives the
    // count, then the stamps; nothing for the other engines.
    std::optional<QString> countCheckSQL() const;
    // The error for a read that gave `rowsRead` rows where the count after it says
    // otherwise; nothing when they agree, or when the stamps moved between the count
    // before the first page and the one after the last (the table changed meanwhile).
    std::optional<DatabaseError> countMismatch(const TableCount &before, const TableCount &after,
                                               qint64 rowsRead) const;
    // How many columns the page adds after the requested ones.
    qsizetype extraColumnCount() const;
    // Where a page's binary values are and how their bytes are read.
    BinaryCells binaryCells() const;
    // Where a SQLite page's integers and reals are (the helper of each encoded column
    // marks them); nothing on the other engines, whose columns type their values.
    NumberCells numberCells() const;

private:
    // The statement without its LIMIT and OFFSET.
    QString selectSQL(const QList<std::optional<QString>> &after) const;
};

} // namespace marlox
