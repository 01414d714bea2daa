#include "session/TableRowWriter.h"

#include "model/ImportRowValues.h"
#include "model/OffsetTimes.h"
#include "model/SecondDigits.h"
#include "model/Sentences.h"
#include "session/Session.h"
#include "session/StoredColumnTypes.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

namespace marlox {

namespace {

QString displayName(const TableRef &table)
{
    return table.schema ? *table.schema + u'.' + table.name : table.name;
}

// Set before each batch and undone when the engine refuses it, to find the row it
// refused.
const QString kBatchSavepoint = QStringLiteral("marlox_batch");

// `script`, then `more`, as one script: one round trip to the server.
SQLScript followedBy(SQLScript script, const QString &more)
{
    const qsizetype offset = script.text.size() + 2;
    script.text += QStringLiteral(";\n") + more;
    if (script.splitAs) {
        for (const SQLStatement &statement : SQLText::statements(more, *script.splitAs))
            script.statements.append(SQLStatement{
                TextRange{statement.range.lowerBound + offset, statement.range.upperBound + offset},
                TextRange{statement.chunk.lowerBound + offset, statement.chunk.upperBound + offset}});
    }
    return script;
}

// "Rows 1 to 550, written before the failure, stay in t"
QString rowsThatStay(qint64 rows, bool cancelled, const TableRef &table)
{
    const QString when = cancelled ? QStringLiteral("the cancel") : QStringLiteral("the failure");
    if (rows == 1)
        return QStringLiteral("Row 1, written before ") + when + QStringLiteral(", stays in ") + displayName(table)
            + QStringLiteral(": it could not be rolled back.");
    return QStringLiteral("Rows 1 to ") + QLocale().toString(rows) + QStringLiteral(", written before ") + when
        + QStringLiteral(", stay in ") + displayName(table) + QStringLiteral(": they could not be rolled back.");
}

DatabaseError asDatabaseError(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseError &error) {
        return error;
    } catch (const TaskCancelled &) {
        return DatabaseError::cancelledError();
    } catch (const std::exception &error) {
        return DatabaseError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        return DatabaseError(QStringLiteral("The write failed."));
    }
}

// Moves `sequence`, which numbers `column`, past the largest value the table holds where
// the rows written reached its next number: a later INSERT that leaves the column to the
// sequence would draw a number the table holds. Never moves it back, and leaves a
// descending sequence alone. Gives the sequence's new value, or no row.
QString sequenceCatchUpSQL(SQLDialect dialect, const TableRef &table, const QString &column, const TableRef &sequence)
{
    const QString named = dialect.qualifiedName(sequence);
    return QStringLiteral("SELECT setval(%1::regclass, t.top) FROM (SELECT max(%2) AS top FROM %3) t, %4 s, pg_sequence p"
                          " WHERE p.seqrelid = %1::regclass AND p.seqincrement > 0 AND t.top IS NOT NULL AND t.top >="
                          " CASE WHEN s.is_called THEN s.last_value::numeric + p.seqincrement ELSE s.last_value END")
        .arg(dialect.quoteLiteral(named), dialect.quoteIdentifier(column), dialect.qualifiedName(table), named);
}

} // namespace

TableRowWriter::TableRowWriter(Session &session) : m_session(&session) {}

TableRowWriter::~TableRowWriter()
{
    release();
}

QCoro::Task<void> TableRowWriter::begin(TableRef table, QStringList columns, std::optional<QString> createTableSQL,
                                        QList<TargetColumn::Given> given)
{
    if (!m_session || !m_session->connection())
        throw DatabaseError(QStringLiteral("Not connected"));
    Session &session = *m_session;
    if (session.inTransaction())
        throw DatabaseError(QStringLiteral(
            "Commit or roll back the open transaction first: the rows are written in a transaction of their own."));
    if (session.switchingDatabase())
        throw DatabaseError(QStringLiteral("The database is changing. Try again when it finishes."));
    if (session.changingRows() || session.applyingTab())
        throw DatabaseError(QStringLiteral("Changes are being applied. Try again when they finish."));
    if (session.bulkWriter())
        throw Session::bulkWriteRefusal();

    m_connection = session.connection();
    m_table = table;
    m_columns = columns;
    m_given = given;
    session.setBulkWriter(m_id);
    m_holding = true;

    const SQLDialect::Kind kind = m_connection->dialect().kind();
    switch (kind) {
    case SQLDialect::postgres:
    case SQLDialect::sqlite:
        co_await openTransaction();
        if (createTableSQL) {
            co_await run(*createTableSQL);
            m_created = true;
        }
        break;
    case SQLDialect::mysql:
        m_strict = co_await StrictSQLMode::enter(m_connection);
        // MySQL commits before and after a CREATE TABLE: the batches get a transaction of
        // their own behind it, and the table goes by a DROP when they fail.
        if (createTableSQL) {
            co_await run(*createTableSQL);
            m_created = true;
        } else {
            const std::optional<QString> engine = co_await session.nonTransactionalEngine(table);
            m_rollsBack = !engine;
        }
        co_await openTransaction();
        break;
    case SQLDialect::mongo:
        break;
    }
    co_await readColumnTypes();
}

QCoro::Task<void> TableRowWriter::readColumnTypes()
{
    const SQLDialect dialect = m_connection->dialect();
    if (dialect.kind() == SQLDialect::mongo)
        co_return;
    // Read inside the write's transaction, where a table it created is already there.
    const std::shared_ptr<DatabaseConnection> connection = m_connection;
    const QList<ColumnInfo> target = co_await connection->columns(m_table);
    // What the column keeps is a domain's base type's, and an enum's labels.
    const QHash<QString, StoredType> stored = co_await storedTypes(connection, m_table, target);
    QStringList types;
    QStringList identities;
    m_targets.clear();
    m_sequences.clear();
    for (const QString &name : std::as_const(m_columns)) {
        const auto found = std::find_if(target.cbegin(), target.cend(),
                                        [&](const ColumnInfo &column) { return column.name == name; });
        const StoredType type = stored.value(name);
        types.append(type.type);
        m_targets.append(stored.contains(name) ? type.target(dialect) : TargetColumn());
        m_sequences.append(type.sequence);
        if (found != target.cend() && found->identityAlways)
            identities.append(u'"' + name + u'"');
    }
    // A copy keeps each row's key, which other tables' foreign keys name, and a file
    // column the user mapped onto an identity column brings its values: they go in, as
    // into a serial column, rather than being refused.
    m_overridingIdentity = !identities.isEmpty();
    if (m_overridingIdentity && m_session)
        m_session->log(QStringLiteral("The rows written into ") + displayName(m_table)
                       + QStringLiteral(" keep the values given for the identity ")
                       + (identities.size() == 1 ? QStringLiteral("column ") : QStringLiteral("columns "))
                       + identities.join(QStringLiteral(", ")) + QStringLiteral(", which the database would otherwise number itself."));
    // MySQL reads a timestamp column's text in the session's time zone.
    const auto isTimestamp = [](const QString &type) {
        return type.trimmed().startsWith(QLatin1String("timestamp"), Qt::CaseInsensitive);
    };
    QString sessionZone;
    bool sessionInUTC = true;
    if (dialect.kind() == SQLDialect::mysql && std::any_of(types.cbegin(), types.cend(), isTimestamp)) {
        const QList<QueryResult> zone =
            co_await connection->execute(QStringLiteral("SELECT @@session.time_zone, @@system_time_zone"));
        const ResultRows rows = zone.isEmpty() ? ResultRows() : zone.first().rows;
        const QString session = rows.value(0, 0).value_or(QString());
        const QString system = rows.value(0, 1).value_or(QString());
        sessionInUTC = OffsetTimes::isUTCZone(session, system);
        sessionZone = session.compare(QLatin1String("SYSTEM"), Qt::CaseInsensitive) == 0 ? system : session;
    }
    m_secondDigits.clear();
    m_numbers.clear();
    m_zones.clear();
    m_zoneTypes.clear();
    for (const QString &type : std::as_const(types)) {
        m_secondDigits.append(type.isEmpty() ? std::nullopt : keptSecondDigits(dialect, type));
        m_numbers.append(keptNumbers(dialect, type));
        m_zones.append(OffsetTimes::columnZone(dialect, type, sessionInUTC));
        m_zoneTypes.append(isTimestamp(type) && !sessionInUTC
                               ? type + QStringLiteral(", read in the session's time zone ") + sessionZone
                               : type);
    }
}

QCoro::Task<void> TableRowWriter::openTransaction()
{
    co_await run(QStringLiteral("BEGIN"));
    m_inTransaction = true;
}

QCoro::Task<void> TableRowWriter::write(QList<CellRow> rows, std::function<void(qint64)> progress, CancelToken cancel,
                                        RowNames::Named named)
{
    const RowNames names(m_rowsWritten, std::move(named));
    auto writing = write(builder().build(rows, names), std::move(progress), std::move(cancel), names);
    co_await std::move(writing);
}

QCoro::Task<void> TableRowWriter::write(PreparedInsert insert, std::function<void(qint64)> progress, CancelToken cancel,
                                        RowNames names)
{
    if (!m_holding || !m_connection)
        throw DatabaseError(QStringLiteral("Not connected"));
    const SQLDialect::Kind kind = m_connection->dialect().kind();
    const InsertBuilder statements = builder();
    const QString savepoint = QStringLiteral("SAVEPOINT ") + kBatchSavepoint;
    // PostgreSQL and SQLite write each batch from a savepoint of its own. A savepoint
    // kept holds a lock on PostgreSQL to the end of the whole write, and the server's
    // lock table, shared by every session, has room for some thousands: each batch lets
    // its savepoint go once it is in and sets the next one, in the batch's round trip.
    const bool fromSavepoint = m_inTransaction && (kind == SQLDialect::postgres || kind == SQLDialect::sqlite);
    const QString nextSavepoint = QStringLiteral("RELEASE SAVEPOINT ") + kBatchSavepoint + QStringLiteral(";\n") + savepoint;
    qsizetype done = 0;
    for (qsizetype i = 0; i < insert.statements.size(); ++i) {
        if (cancel.isCancelled())
            throw DatabaseError::cancelledError();
        const QString text = insert.statements[i].text;
        const qint64 rowsBefore = m_rowsWritten;
        const qsizetype rows = insert.rowsAfter[i] - done;
        // A batch runs to its end, so that the count below names every row the target
        // holds: a cancel takes effect before the next one.
        std::optional<DatabaseError> refused;
        try {
            if (fromSavepoint && !m_atSavepoint) {
                co_await run(savepoint);
                m_atSavepoint = true;
            }
            SQLScript batch = std::move(insert.statements[i]);
            if (fromSavepoint)
                batch = followedBy(std::move(batch), nextSavepoint);
            // (A named task: GCC 12 destroys a temporary of a co_await expression twice.)
            auto running = run(std::move(batch));
            co_await std::move(running);
        } catch (const DatabaseError &error) {
            if (error.cancelled || error.losesConnection())
                throw;
            refused = error;
        }
        if (refused) {
            std::optional<InsertBuilder::RefusedCell> cell = statements.refusedCell(text, *refused);
            if (!cell && fromSavepoint)
                cell = co_await findRefusedRow(text);
            // MySQL undoes only the refused statement of a transaction that can roll
            // back: the savepoint set now stands where the batch began.
            if (!cell && kind == SQLDialect::mysql && m_inTransaction && m_rollsBack)
                cell = co_await findRefusedRow(text, savepoint);
            // A table that cannot roll back keeps the statement's rows before the one
            // refused.
            if (kind == SQLDialect::mysql && !m_rollsBack) {
                if (cell)
                    m_rowsWritten += cell->row - 1;
                else
                    m_rowsInDoubt = rows;
            }
            throw refusal(*refused, cell, rowsBefore, names);
        }
        m_rowsWritten += rows;
        done = insert.rowsAfter[i];
        if (kind == SQLDialect::mysql) {
            std::optional<DatabaseError> warned;
            try {
                co_await checkWarnings();
            } catch (const DatabaseError &error) {
                if (error.cancelled || error.losesConnection())
                    throw;
                warned = error;
            }
            if (warned)
                throw refusal(*warned, statements.refusedCell(text, *warned), rowsBefore, names);
        }
        if (progress)
            progress(m_rowsWritten);
    }
}

QCoro::Task<std::optional<InsertBuilder::RefusedCell>> TableRowWriter::findRefusedRow(QString statement,
                                                                                     std::optional<QString> savepoint)
{
    const InsertBuilder statements = builder();
    const QString restore = QStringLiteral("ROLLBACK TO SAVEPOINT ") + kBatchSavepoint;
    std::optional<InsertBuilder::RefusedCell> found;
    try {
        // A refusal that ended the whole transaction took the savepoint along: restoring
        // it fails, and no row is run outside the write's transaction.
        if (savepoint)
            co_await run(*savepoint);
        co_await run(restore);
        const QStringList rows = statements.rowStatements(statement);
        for (qsizetype row = 0; row < rows.size() && !found; ++row) {
            std::optional<DatabaseError> refused;
            try {
                co_await run(rows[row]);
            } catch (const DatabaseError &error) {
                if (error.cancelled || error.losesConnection())
                    throw;
                refused = error;
            }
            if (refused) {
                const std::optional<InsertBuilder::RefusedCell> cell = statements.refusedCell(rows[row], *refused);
                std::optional<QString> column = cell ? cell->column : statements.refusedColumn(*refused);
                if (!column)
                    column = co_await refusedValueColumn(rows[row], *refused);
                found = InsertBuilder::RefusedCell{row + 1, column};
            }
        }
        co_await run(restore);
    } catch (const DatabaseError &) {
        // The search only adds the row to the refusal; the write fails and rolls back all
        // the same.
    }
    co_return found;
}

QCoro::Task<std::optional<QString>> TableRowWriter::refusedValueColumn(QString rowStatement, DatabaseError refusal)
{
    // A data exception (too long for a varchar(n), out of range for its column) comes
    // from turning a value into its column's type, before any constraint or trigger: a
    // value refused alike when inserted alone, the other columns left to their defaults,
    // is one the column does not take. When the defaults alone are refused alike, no
    // value is told apart.
    if (!refusal.sqlState || !refusal.sqlState->startsWith(QLatin1String("22")))
        co_return std::nullopt;
    const QString defaults = QStringLiteral("INSERT INTO ") + m_connection->dialect().qualifiedName(m_table)
        + QStringLiteral(" DEFAULT VALUES");
    if (co_await refusedAlike(defaults, refusal))
        co_return std::nullopt;
    const QStringList alone = builder().columnStatements(rowStatement);
    for (qsizetype column = 0; column < alone.size(); ++column) {
        if (co_await refusedAlike(alone[column], refusal))
            co_return m_columns[column];
    }
    co_return std::nullopt;
}

QCoro::Task<bool> TableRowWriter::refusedAlike(QString statement, DatabaseError refusal)
{
    const QString restore = QStringLiteral("ROLLBACK TO SAVEPOINT ") + kBatchSavepoint;
    co_await run(restore);
    try {
        co_await run(statement);
    } catch (const DatabaseError &error) {
        if (error.cancelled || error.losesConnection())
            throw;
        co_return error.sqlState == refusal.sqlState && error.message == refusal.message;
    }
    co_return false;
}

DatabaseError TableRowWriter::refusal(DatabaseError error, const std::optional<InsertBuilder::RefusedCell> &cell,
                                      qint64 rowsBefore, const RowNames &names)
{
    m_batchRefused = true;
    error.position.reset();
    if (cell) {
        // MySQL counts the row within its statement ("… at row 264"): the row named
        // first is the one the user knows.
        static const QRegularExpression statementRow(QStringLiteral(" at row \\d+$"));
        if (m_connection && m_connection->dialect().kind() == SQLDialect::mysql)
            error.message.remove(statementRow);
        error.message = names.cell(rowsBefore + cell->row, cell->column) + QStringLiteral(": ") + error.message;
    }
    return error;
}

InsertBuilder TableRowWriter::builder() const
{
    if (!m_connection)
        return InsertBuilder();
    InsertBuilder builder(m_connection->dialect(), m_table, m_columns, m_given,
                          m_connection->statementByteLimit());
    builder.setKeptSecondDigits(m_secondDigits);
    builder.setKeptNumbers(m_numbers);
    builder.setTargetColumns(m_targets);
    builder.setOverridingIdentity(m_overridingIdentity);
    builder.setColumnZones(m_zones, m_zoneTypes);
    return builder;
}

QCoro::Task<void> TableRowWriter::commit()
{
    if (m_inTransaction) {
        co_await catchUpSequences();
        co_await run(QStringLiteral("COMMIT"));
        m_inTransaction = false;
    }
    co_await m_strict.leave();
    release();
}

QCoro::Task<void> TableRowWriter::catchUpSequences()
{
    // Rows written stand behind the last batch's savepoint, to which a refusal goes back.
    if (m_rowsWritten == 0 || !m_atSavepoint)
        co_return;
    const SQLDialect dialect = m_connection->dialect();
    for (qsizetype i = 0; i < m_sequences.size(); ++i) {
        const std::optional<TableRef> &sequence = m_sequences[i];
        if (!sequence)
            continue;
        const QString name = displayName(*sequence);
        std::optional<DatabaseError> refused;
        try {
            const std::shared_ptr<DatabaseConnection> connection = m_connection;
            const QList<QueryResult> results =
                co_await connection->execute(sequenceCatchUpSQL(dialect, m_table, m_columns[i], *sequence));
            const Cell value = results.isEmpty() ? Cell() : results.first().rows.value(0, 0);
            if (value && m_session)
                m_session->log(QStringLiteral("The sequence ") + name + QStringLiteral(" now continues after ") + *value
                               + QStringLiteral(", the largest \"") + m_columns[i] + QStringLiteral("\" in ")
                               + displayName(m_table)
                               + QStringLiteral(", so that a new row draws no number the table already holds."));
        } catch (const DatabaseError &error) {
            if (error.cancelled || error.losesConnection())
                throw;
            refused = error;
        }
        if (refused) {
            // The rows stay written: a sequence left behind is told, not a reason to undo them.
            co_await run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kBatchSavepoint);
            if (m_session)
                m_session->log(QStringLiteral("The sequence ") + name + QStringLiteral(" could not be moved past the "
                                                                       "values written into \"")
                                   + m_columns[i] + QStringLiteral("\" (") + refused->message
                                   + QStringLiteral("): a new row that leaves the column to it may draw a number "
                                                    "the table holds."),
                               true);
        }
    }
}

QCoro::Task<DatabaseError> TableRowWriter::abandon(std::exception_ptr failure)
{
    DatabaseError error = asDatabaseError(failure);
    const std::optional<SQLDialect::Kind> kind =
        m_connection ? std::optional(m_connection->dialect().kind()) : std::nullopt;

    bool lost = error.connectionLost;
    if (m_inTransaction) {
        try {
            co_await run(QStringLiteral("ROLLBACK"));
        } catch (const DatabaseError &rollback) {
            // A connection that broke has rolled back on the server's side.
            lost = lost || rollback.connectionLost;
        } catch (...) {
        }
        m_inTransaction = false;
    }

    bool dropped = false;
    if (kind == SQLDialect::mysql && m_created) {
        // The table came with its own commit: only a DROP takes it away, on a new
        // connection when the old one is gone.
        if (lost)
            co_await reconnect();
        if (!lost || m_connection) {
            try {
                const QString drop = m_connection->dialect().dropTableSQL(m_table, false);
                co_await run(drop);
                dropped = true;
            } catch (...) {
            }
        }
        if (!dropped && lost) {
            error.message = withSentence(error.message, QStringLiteral("The connection is gone, so whether the new table ")
                                                            + displayName(m_table)
                                                            + QStringLiteral(" and the rows written to it are still "
                                                                             "there is unknown: reconnect and look."));
            release();
            co_return error;
        }
    }

    switch (kind.value_or(SQLDialect::postgres)) {
    case SQLDialect::postgres:
    case SQLDialect::sqlite: m_rowsLeftBehind = 0; break;
    case SQLDialect::mysql: m_rowsLeftBehind = (m_created ? dropped : m_rollsBack) ? 0 : m_rowsWritten; break;
    case SQLDialect::mongo: m_rowsLeftBehind = m_rowsWritten; break;
    }
    if (m_rowsLeftBehind > 0)
        error.message = withSentence(error.message, rowsThatStay(m_rowsLeftBehind, error.cancelled, m_table));
    if (kind == SQLDialect::mysql && !m_created && !m_rollsBack && m_rowsInDoubt > 0)
        error.message = withSentence(error.message, QStringLiteral("The server did not say which row it refused, so "
                                                                   "rows %1 to %2, sent with it, may stay as well: "
                                                                   "look at the table.")
                                                        .arg(QLocale().toString(m_rowsWritten + 1),
                                                             QLocale().toString(m_rowsWritten + m_rowsInDoubt)));
    if (!lost)
        co_await m_strict.leave();
    release();
    co_return error;
}

QCoro::Task<void> TableRowWriter::reconnect()
{
    m_connection.reset();
    if (!m_session)
        co_return;
    const QPointer<Session> session = m_session;
    co_await session->connect();
    if (session && session->state().is(SessionState::connected))
        m_connection = session->connection();
}

QCoro::Task<void> TableRowWriter::run(QString sql)
{
    return run(SQLScript::unsplit(std::move(sql)));
}

QCoro::Task<void> TableRowWriter::run(SQLScript sql)
{
    const std::shared_ptr<DatabaseConnection> connection = m_connection;
    try {
        co_await connection->execute(std::move(sql), CancelToken());
    } catch (const DatabaseError &error) {
        if (m_session)
            m_session->handleConnectionFailure(error, connection.get());
        throw;
    }
}

QCoro::Task<void> TableRowWriter::checkWarnings()
{
    const std::shared_ptr<DatabaseConnection> connection = m_connection;
    const QList<QueryResult> results = co_await connection->execute(QStringLiteral("SHOW WARNINGS"));
    if (results.isEmpty() || results.first().rows.isEmpty())
        co_return;
    // Level, Code, Message: a Note is enough, as MariaDB rounds extra decimals with one.
    const ResultRows &rows = results.first().rows;
    throw DatabaseError(QStringLiteral("Stopped: the server reported ") + rows.value(0, 0).value_or(QString()) + u' '
                        + rows.value(0, 1).value_or(QString()) + QStringLiteral(": ")
                        + rows.value(0, 2).value_or(QString()));
}

void TableRowWriter::release()
{
    if (!m_holding)
        return;
    m_holding = false;
    if (!m_session)
        return;
    if (m_session->bulkWriter() == m_id)
        m_session->setBulkWriter(std::nullopt);
}

} // namespace marlox
