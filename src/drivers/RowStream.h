#pragma once

#include "concurrency/Handoff.h"
#include "model/QueryResult.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace marlox {

// The rows of one SELECT, handed over in pieces as they come off the connection: the
// statement runs once, and memory holds a piece or two of it whatever its size. While
// rows are left to read, the statement holds its connection; dropping the stream stops
// it on the server.
class RowStream {
public:
    using Pieces = Handoff<QueryResult>;

    // The pieces that `producer` puts into `pieces`: the stream ends when the producer
    // does, with what it threw.
    RowStream(std::shared_ptr<Pieces> pieces, QCoro::Task<void> producer);
    RowStream(RowStream &&) noexcept = default;
    RowStream &operator=(RowStream &&) = delete;
    ~RowStream();

    // The next piece: the statement's columns and its next rows, numbered from 0. The
    // first piece may have no rows, every later one has some; nothing once every row was
    // handed over. Throws the statement's DatabaseError, or TaskCancelled once the
    // cancel the stream was opened with has stopped it.
    QCoro::Task<std::optional<QueryResult>> next();

private:
    std::shared_ptr<Pieces> m_pieces;
    QCoro::Task<void> m_producer;
};

} // namespace marlox
