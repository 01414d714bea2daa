/*
 * Fills in binary values a result shows only in part, by running its statement a second time with
 * whole binaries and returning that second result in place of the first. This happens only for a
 * statement that does not appear to change data, and the second result counts only if its rows
 * still match what the first one showed. Otherwise an error names the first cell whose bytes are
 * missing.
 */
#include "session/ResultBytes.h"

#include "drivers/DatabaseConnection.h"
#include "model/BinaryCells.h"
#include "model/SQLText.h"
#include "model/WholeBinaries.h"
#include "session/Session.h"

#include <QPointer>

#include <algorithm>

namespace marlox {

QCoro::Task<QueryResult> withWholeBinaries(Session &session, QueryResult result, CancelToken cancel)
{
    const SQLDialect dialect = session.dialect();
    const auto lost = BinaryCells::ofResult(result, dialect).firstLost(result.rows, result.columns);
    if (!lost)
        co_return result;
    // The lost cell carries a column index as the metadata has it, which is looked up by `index`
    // and not by place in the list.
    const auto column = std::find_if(result.columns.cbegin(), result.columns.cend(),
                                     [&](const ColumnMeta &meta) { return meta.index == lost->second; });
    const QString where = QStringLiteral("Row ") + QString::number(lost->first + 1) + QStringLiteral(", column \"")
        + column->name + QStringLiteral("\" holds a binary value whose bytes the result does not keep (it shows ")
        + result.rows.value(lost->first, lost->second).value_or(QString()) + QStringLiteral(")");
    if (result.statement.trimmed().isEmpty() || SQLText::mayChangeData(result.statement, dialect.textFlavour()))
        throw DatabaseError(where + QStringLiteral(", and its statement may change data, so it is not run again to "
                                                   "read them. Export the table to write its bytes."));
    if (std::optional<DatabaseError> refusal = session.directReadRefusal())
        throw *refusal;

    const QPointer<Session> guard(&session);
    // Holding the connection keeps it alive through the wait, even if the session goes away or
    // connects anew.
    const std::shared_ptr<DatabaseConnection> connection = session.connection();
    // One row more than the result holds shows that the statement now gives more.
    const qint64 rowLimit = result.rows.size() + (result.truncated ? 0 : 1);
    // A complete result of 10 rows asks for 11, so an added row shows up; one cut at 1000 asks for
    // 1000 again.
    QList<QueryResult> read;
    try {
        read = co_await connection->executeWithWholeBinaries(result.statement, rowLimit);
    } catch (const DatabaseError &error) {
        if (guard)
            guard->handleConnectionFailure(error, connection.get());
        throw;
    }
    // A session that is gone or has changed its connection makes the answer stale.
    if (!guard || guard->connection() != connection)
        throw TaskCancelled();
    cancel.throwIfCancelled();
    if (read.size() != 1)
        throw DatabaseError(where + QStringLiteral(", and its statement did not give one result when it ran again to "
                                                   "read them. Export the table to write its bytes."));
    if (read.first().error)
        throw DatabaseError(where + QStringLiteral(". Reading them again failed: ") + read.first().error->message);
    QueryResult &whole = read.first();
    if (const std::optional<qsizetype> changed = firstChangedRow(result, whole, dialect))
        throw DatabaseError(where + QStringLiteral(". Read again for them, row ") + QString::number(*changed + 1)
                            + QStringLiteral(" is no longer what the result shows: run the query again and export "
                                             "the new result."));
    // The new result takes over the first one's identity, cut mark and duration, so the second run
    // does not show in them.
    whole.id = result.id;
    whole.truncated = result.truncated;
    whole.duration = result.duration;
    co_return std::move(whole);
}

} // namespace marlox
