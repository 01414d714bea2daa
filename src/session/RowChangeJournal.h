#pragma once

#include "drivers/DatabaseConnection.h"
#include "model/DatabaseError.h"
#include "model/RowUndoEntry.h"
#include "model/Schema.h"
#include "session/Observable.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace marlox {

class Session;
class TabModel;

// The saved row changes of one session that can still be reversed: applying a tab's
// staged edits row by row with each row read before and after its statement, and undoing
// the newest such change after checking that its rows are still as the apply left them.
// Owned by its session, which shows the history and the busy flag to the views.
class RowChangeJournal : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kMaxEntries = 50;

    // Oldest first, the newest kMaxEntries.
    MARLOX_OBSERVABLE(QList<RowUndoEntry>, entries, setEntries);

public:
    explicit RowChangeJournal(Session &session);

    // See Session::applyReversibleRows, canUndoRows and undoLastRowChange.
    QCoro::Task<std::optional<DatabaseError>> apply(TabModel *tab);
    bool canUndo() const;
    QCoro::Task<std::optional<DatabaseError>> undoLast();

Q_SIGNALS:
    void entriesChanged();

private:
    // Runs `body` in the transaction of one row change with `table` locked, and commits.
    // A failure anywhere rolls back, releases the session and comes back as the error.
    QCoro::Task<std::optional<DatabaseError>> inRowChange(TableRef table,
                                                          std::shared_ptr<DatabaseConnection> connection,
                                                          std::function<QCoro::Task<void>()> body);
    // Logs what a finished row change did, releases the session and reloads the table pages.
    QCoro::Task<void> settle(QString message);

    // The row's restoring literals, or nothing when it is gone. Each runs inside the
    // transaction inRowChange() opened.
    QCoro::Task<std::optional<RowSnapshot>> snapshot(RowUndoEntry entry, RowKey key,
                                                     std::shared_ptr<DatabaseConnection> connection);
    // The restorable columns; throws for a table whose rows change behind the apply's back.
    QCoro::Task<QStringList> undoColumns(TableRef table, std::shared_ptr<DatabaseConnection> connection);
    QCoro::Task<void> lockTable(TableRef table, std::shared_ptr<DatabaseConnection> connection);

    Session &m_session;
};

} // namespace marlox
