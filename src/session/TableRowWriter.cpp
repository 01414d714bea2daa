#include "session/TableRowWriter.h"

#include "model/ImportRowValues.h"
#include "model/OffsetTimes.h"
#include "model/SecondDigits.h"
#include "session/Session.h"

#include <QLocale>

namespace marlox {

namespace {

QString displayName(const TableRef &table)
{
    return table.schema ? *table.schema + u'.' + table.name : table.name;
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

} // namespace

TableRowWriter::TableRowWriter(Session &session) : m_session(&session) {}

TableRowWriter::~TableRowWriter()
{
    release();
}

QCoro::Task<void> TableRowWriter::begin(TableRef table, QStringList columns, std::optional<QString> createTableSQL,
                                        QList<bool> binaryColumns)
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
    m_binaryColumns = binaryColumns;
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
    co_await readColumnTimes();
}

QCoro::Task<void> TableRowWriter::readColumnTimes()
{
    const SQLDialect dialect = m_connection->dialect();
    if (dialect.kind() != SQLDialect::postgres && dialect.kind() != SQLDialect::mysql)
        co_return;
    // Read inside the write's transaction, where a table it created is already there.
    const std::shared_ptr<DatabaseConnection> connection = m_connection;
    const QList<ColumnInfo> target = co_await connection->columns(m_table);
    QStringList types;
    for (const QString &name : std::as_const(m_columns)) {
        const auto found = std::find_if(target.cbegin(), target.cend(),
                                        [&](const ColumnInfo &column) { return column.name == name; });
        types.append(found == target.cend() ? QString() : found->type);
    }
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
    m_zones.clear();
    m_zoneTypes.clear();
    for (const QString &type : std::as_const(types)) {
        m_secondDigits.append(type.isEmpty() ? std::nullopt : keptSecondDigits(dialect, type));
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
    if (m_session)
        m_session->setInTransaction(true);
}

QCoro::Task<void> TableRowWriter::write(QList<CellRow> rows, std::function<void(qint64)> progress, CancelToken cancel)
{
    auto writing = write(builder().build(rows, m_rowsWritten), std::move(progress), std::move(cancel));
    co_await std::move(writing);
}

QCoro::Task<void> TableRowWriter::write(PreparedInsert insert, std::function<void(qint64)> progress, CancelToken cancel)
{
    if (!m_holding || !m_connection)
        throw DatabaseError(QStringLiteral("Not connected"));
    const bool mysql = m_connection->dialect().kind() == SQLDialect::mysql;
    const InsertBuilder statements = builder();
    qsizetype done = 0;
    for (qsizetype i = 0; i < insert.statements.size(); ++i) {
        if (cancel.isCancelled())
            throw DatabaseError::cancelledError();
        const QString text = insert.statements[i].text;
        const qint64 rowsBefore = m_rowsWritten;
        try {
            // A batch runs to its end, so that the count below names every row the
            // target holds: a cancel takes effect before the next one.
            co_await run(std::move(insert.statements[i]));
            m_rowsWritten += insert.rowsAfter[i] - done;
            done = insert.rowsAfter[i];
            if (mysql)
                co_await checkWarnings();
        } catch (const DatabaseError &error) {
            if (error.cancelled || error.losesConnection())
                throw;
            throw refusal(error, statements.refusedCell(text, error), rowsBefore);
        }
        if (progress)
            progress(m_rowsWritten);
    }
}

DatabaseError TableRowWriter::refusal(DatabaseError error, const std::optional<InsertBuilder::RefusedCell> &cell,
                                      qint64 rowsBefore)
{
    m_batchRefused = true;
    if (cell)
        error.message = importCellName(rowsBefore + cell->row, cell->column) + QStringLiteral(": ") + error.message;
    return error;
}

InsertBuilder TableRowWriter::builder() const
{
    if (!m_connection)
        return InsertBuilder();
    InsertBuilder builder(m_connection->dialect(), m_table, m_columns, m_binaryColumns,
                          m_connection->statementByteLimit());
    builder.setKeptSecondDigits(m_secondDigits);
    builder.setColumnZones(m_zones, m_zoneTypes);
    return builder;
}

QCoro::Task<void> TableRowWriter::commit()
{
    if (m_inTransaction) {
        co_await run(QStringLiteral("COMMIT"));
        m_inTransaction = false;
        if (m_session)
            m_session->setInTransaction(false);
    }
    release();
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
        if (m_session)
            m_session->setInTransaction(false);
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
            error.message += (error.message.endsWith(u'.') ? QStringLiteral(" ") : QStringLiteral(". "))
                + QStringLiteral("The connection is gone, so whether the new table ") + displayName(m_table)
                + QStringLiteral(" and the rows written to it are still there is unknown: reconnect and look.");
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
    if (m_rowsLeftBehind > 0) {
        error.message += (error.message.endsWith(u'.') ? QStringLiteral(" ") : QStringLiteral(". "))
            + QLocale().toString(m_rowsLeftBehind) + QStringLiteral(" rows written before the failure stay in ")
            + displayName(m_table) + QStringLiteral(": they could not be rolled back.");
    }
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
    if (m_inTransaction)
        m_session->setInTransaction(false);
    if (m_session->bulkWriter() == m_id)
        m_session->setBulkWriter(std::nullopt);
}

} // namespace marlox
