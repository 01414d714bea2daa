#pragma once

#include "model/QueryResult.h"
#include "model/SQLDialect.h"
#include "model/StorageClasses.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace marlox {

// Where the binary values among some rows are and how their bytes are read. The grid
// holds binary values of SQLite and MySQL only as X'…' or "<BLOB n bytes>", so a reader
// that needs their bytes selects them once more, encoded, in a helper column of its own.
class BinaryCells {
public:
    enum class Encoding {
        escapedHex, // the cell is PostgreSQL's text of a bytea ("\x…")
        hex, // a helper column holds the hexadecimal digits; NULL, "i" or "r" there: the cell is no binary value
        base64, // a helper column holds the base64 text (MySQL's, with line breaks)
        gridNotation, // the cell is X'…', or "<BLOB n bytes>" whose bytes are not kept
    };
    enum class Kind { notBinary, bytes, lost };

    // The binary cells of `column`, read in `encoding` from `helper` (a cell index).
    void add(qint64 column, Encoding encoding, qint64 helper = -1);
    // The binary values of `column` in the grid's notation, the values that `classes`
    // finds BLOBs only: the column's other cells are texts or numbers, whatever they look like.
    void addStored(qint64 column, StorageClasses classes);
    bool isEmpty() const { return m_sources.isEmpty(); }
    bool mayHoldBinary(qint64 column) const;

    // What a cell holds: no binary value, a binary value whose bytes are there, or one
    // whose bytes were not kept (a size placeholder, an encoding the server refused).
    Kind kind(const ResultRows &rows, qsizetype row, qint64 column) const;
    // The bytes of a binary cell; nothing for any other cell and for a lost one.
    std::optional<QByteArray> bytes(const ResultRows &rows, qsizetype row, qint64 column) const;
    // The first cell of `columns` whose bytes were lost, as (row, column).
    std::optional<std::pair<qsizetype, qint64>> firstLost(const ResultRows &rows, const QList<ColumnMeta> &columns) const;

    // The binary values of a result as a query run left it: PostgreSQL's bytea text, the
    // grid's notation on MySQL, both known by their column's type; on SQLite the BLOB
    // values the run found (QueryResult::storageClasses), whatever their column's type.
    static BinaryCells ofResult(const QueryResult &result, SQLDialect dialect);

private:
    struct Source {
        qint64 column;
        Encoding encoding;
        qint64 helper;
        std::optional<StorageClasses> classes; // nothing: every cell that is not NULL
    };
    const Source *sourceOf(qint64 column) const;

    QList<Source> m_sources;
};

} // namespace marlox
