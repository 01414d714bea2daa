#pragma once

#include "concurrency/CancelToken.h"
#include "drivers/RowStream.h"
#include "model/QueryResult.h"
#include "session/TablePageQuery.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>

#include <optional>

namespace marlox {

class DatabaseConnection;
class Session;

// Reads every row of a table that matches a filter, in pages of kPageRows, in one total
// order: the user's sort, then the row identifier (Session::rowIdentifier), so that each
// row comes exactly once even while other sessions scan or change the table. Without a
// sort the table is paged by key where it has one. On MySQL a read that cannot page by
// key is one statement whose rows come in pages as the server sends them (a streamed
// read): statements the session sends meanwhile wait for its end.
//
// Reads go to the session's connection directly (never into the query history), and are
// refused as Session::run refuses: while the database is switched, rows are changed,
// edits are applied or another bulk write holds the connection.
//
// Each page's statement runs to its end: a cancel stops the read before its next
// statement and drops what the last one brought, so the engine is never interrupted
// half-way. A streamed read's one statement is stopped on the server by a cancel, and
// when the reader goes before its end.
//
// Binary values are read with their bytes (binaryCells()), not only as the grid's
// placeholders. A text that is not UTF-8 stops the read, naming its row and column: it
// would reach a file or another database changed.
//
// Where the engine can count in the same state of the database as the pages
// (TablePageQuery::countCheckSQL), the last page is held against that count: a read that
// gave fewer or more rows than the table holds fails instead of ending as complete.
class TableRowReader {
public:
    static constexpr qint64 kPageRows = 5000;

    TableRowReader(Session &session, TableReadRequest request, CancelToken cancel = {});

    // The next page. Its columns are the requested ones (the helper columns of the
    // paging are cut off); a page shorter than kPageRows is the last one. Throws
    // DatabaseError, and TaskCancelled when the cancel token has fired by the end of a
    // statement or the connection is replaced.
    QCoro::Task<QueryResult> nextPage();
    bool atEnd() const { return m_atEnd; }
    qint64 rowsRead() const { return m_rowsRead; }
    // Known after the first page.
    std::optional<TablePaging> paging() const;
    // Where the binary values of every page are; known after the first page.
    BinaryCells binaryCells() const { return m_query.binaryCells(); }
    // Where the numbers of every SQLite page are; known after the first page.
    NumberCells numberCells() const { return m_query.numberCells(); }

    // Lets the reader run while `writerID` holds the session for a bulk write that this
    // reader feeds (a copy within one connection). Such a read pages: the write waits
    // for the connection between its pages.
    void readForWriter(QUuid writerID) { m_writerID = writerID; }

private:
    QCoro::Task<void> plan();
    // The first result of one statement of the read; nothing when there is none.
    QCoro::Task<std::optional<QueryResult>> execute(QString sql);
    // The next piece of the streamed read, which the first call starts; nothing at its end.
    QCoro::Task<std::optional<QueryResult>> nextPiece();
    QCoro::Task<TableCount> count();
    void checkAllowed() const;

    QPointer<Session> m_session;
    CancelToken m_cancel;
    std::optional<QUuid> m_writerID;
    // Until the first page plans the read; then moved into the query.
    TableReadRequest m_request;
    TablePageQuery m_query;
    bool m_planned = false;
    // Taken before the first page where the read checks itself (countCheckSQL).
    std::optional<TableCount> m_countBefore;
    QList<std::optional<QString>> m_lastKey;
    std::optional<RowStream> m_stream;
    const DatabaseConnection *m_streamConnection = nullptr;
    qint64 m_page = 0;
    qint64 m_rowsRead = 0;
    bool m_atEnd = false;
};

} // namespace marlox
