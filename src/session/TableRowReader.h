#pragma once

#include "concurrency/CancelToken.h"
#include "model/QueryResult.h"
#include "model/SQLDialect.h"
#include "model/Schema.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>

#include <optional>

namespace marlox {

class Session;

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
};

// The SELECT text of one page, without touching a server. `keyColumns` are the row
// identifier's expressions ("ctid", "rowid" or the quoted key columns); `after` holds
// the last page's key values for key paging. `binaryProbe` (SQLite) appends one column
// naming the first column whose value is a BLOB.
struct TablePageQuery {
    SQLDialect dialect = SQLDialect::postgres;
    TableReadRequest request;
    TablePaging paging = TablePaging::byOffset;
    QStringList keyColumns;
    // Offset paging over a table without a row identifier orders by these too.
    QStringList tieBreakers;
    bool binaryProbe = false;

    QString sql(qint64 limit, qint64 offset, const QList<std::optional<QString>> &after) const;
    // How many columns the page adds after the requested ones.
    qsizetype extraColumnCount() const;
};

// Reads every row of a table that matches a filter, in pages of kPageRows, in one total
// order: the user's sort, then the row identifier (Session::rowIdentifier), so that each
// row comes exactly once even while other sessions scan or change the table. Without a
// sort the table is paged by key where it has one.
//
// Reads go to the session's connection directly (never into the query history), and are
// refused as Session::run refuses: while the database is switched, rows are changed,
// edits are applied or another bulk write holds the connection.
//
// Binary values of SQLite and MySQL reach the driver boundary only as placeholders
// ("<BLOB n bytes>", X'..'); a page holding one stops the read with an error naming its
// column, so that no placeholder is ever written out as data.
class TableRowReader {
public:
    static constexpr qint64 kPageRows = 5000;

    TableRowReader(Session &session, TableReadRequest request, CancelToken cancel = {});

    // The next page. Its columns are the requested ones (the helper columns of the
    // paging are cut off); a page shorter than kPageRows is the last one. Throws
    // DatabaseError, and TaskCancelled when the cancel token fires or the connection is
    // replaced.
    QCoro::Task<QueryResult> nextPage();
    bool atEnd() const { return m_atEnd; }
    qint64 rowsRead() const { return m_rowsRead; }
    // Known after the first page.
    std::optional<TablePaging> paging() const;

    // Lets the reader run while `writerID` holds the session for a bulk write that this
    // reader feeds (a copy within one connection).
    void readForWriter(QUuid writerID) { m_writerID = writerID; }

private:
    QCoro::Task<void> plan();
    void checkAllowed() const;
    void checkBinary(const QueryResult &page) const;

    QPointer<Session> m_session;
    CancelToken m_cancel;
    std::optional<QUuid> m_writerID;
    TablePageQuery m_query;
    bool m_planned = false;
    QList<std::optional<QString>> m_lastKey;
    qint64 m_page = 0;
    qint64 m_rowsRead = 0;
    bool m_atEnd = false;
};

} // namespace marlox
