#include "drivers/RowStream.h"

namespace marlox {

namespace {

QCoro::Task<void> finishing(QCoro::Task<void> producer, std::shared_ptr<RowStream::Pieces> pieces)
{
    try {
        co_await std::move(producer);
        pieces->finish();
    } catch (...) {
        pieces->finish(std::current_exception());
    }
}

} // namespace

RowStream::RowStream(std::shared_ptr<Pieces> pieces, QCoro::Task<void> producer)
    : m_pieces(pieces), m_producer(finishing(std::move(producer), std::move(pieces)))
{
}

RowStream::~RowStream()
{
    // The producer runs on; it stops the statement at its next piece.
    if (m_pieces)
        m_pieces->abandon();
}

QCoro::Task<std::optional<QueryResult>> RowStream::next()
{
    co_return co_await m_pieces->take();
}

} // namespace marlox
