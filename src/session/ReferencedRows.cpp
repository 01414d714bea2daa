#include "session/ReferencedRows.h"

#include "model/ForeignKeySearch.h"
#include "session/Session.h"

#include <QPointer>

namespace marlox {

QCoro::Task<QList<QueryResult>> searchReferencedRows(Session *session, ForeignKeyInfo fk, QString search,
                                                     CancelToken cancel)
{
    if (!session)
        throw DatabaseError(QStringLiteral("Not connected"));
    const QPointer<Session> self(session);
    const QString term = ForeignKeySearch::term(search);
    QStringList names;
    if (!term.isEmpty()) {
        try {
            auto lookup = self->columns(fk.refTable);
            for (const ColumnInfo &column : co_await std::move(lookup))
                names.append(column.name);
        } catch (const DatabaseError &) {
            // Without the column list the search looks at the referenced column alone.
        }
        if (!self)
            throw TaskCancelled();
        cancel.throwIfCancelled();
    }
    // The dialect of the live connection: its literals follow the server's SQL mode.
    const QString sql = ForeignKeySearch::sql(self->dialect(), fk, names, term);
    auto run = self->run(sql, std::nullopt, nullptr, false);
    QList<QueryResult> results = co_await std::move(run);
    cancel.throwIfCancelled();
    co_return results;
}

} // namespace marlox
