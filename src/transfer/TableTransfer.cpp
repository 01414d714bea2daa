#include "transfer/TableTransfer.h"

#include "model/GeneratedColumns.h"
#include "model/SQLDialect.h"
#include "session/Session.h"
#include "session/TableRowReader.h"
#include "session/TableRowWriter.h"
#include "transfer/TransferValues.h"

#include <algorithm>
#include <exception>

namespace marlox {

namespace {

// Whether two ends of a copy are one table: the same saved connection, or another
// saved connection to the same database, and the same schema and name.
bool sameTable(const Session &source, const TableRef &table, const Session &target, const TableRef &targetTable)
{
    if (table.name != targetTable.name || table.schema.value_or(QString()) != targetTable.schema.value_or(QString()))
        return false;
    return source.id() == target.id() || source.config().sameDatabase(target.config());
}

// A binary value that the target column cannot take, or whose bytes were not read.
DatabaseError unreadableBinary(const QString &cell, const QString &targetType, BinaryCells::Kind kind)
{
    if (kind == BinaryCells::Kind::lost)
        return DatabaseError(cell + QStringLiteral(" holds a binary value that the server would not send whole "
                                                   "(it is larger than its max_allowed_packet allows once encoded)."));
    return DatabaseError(cell + QStringLiteral(" holds binary data, which a target column of type ") + targetType
                         + QStringLiteral(" cannot hold."));
}

// The source's primary key, as its catalog declares it (whatever the engine addresses
// its rows by): where the copy reads all of its columns, a refused row is named by its
// key, which the user can look up, rather than by its place in the order the source
// engine keeps its rows in.
RowIdentifier readKey(const QList<ColumnInfo> &columns)
{
    QList<const ColumnInfo *> key;
    for (const ColumnInfo &column : columns) {
        if (column.pkPosition)
            key.append(&column);
    }
    std::stable_sort(key.begin(), key.end(), [](const ColumnInfo *a, const ColumnInfo *b) {
        return *a->pkPosition < *b->pkPosition;
    });
    QStringList names;
    for (const ColumnInfo *column : std::as_const(key))
        names.append(column->name);
    return names.isEmpty() ? RowIdentifier() : RowIdentifier::primaryKeyColumns(names);
}

// How the rows of a page are named: by their key where the copy reads one (readKey; `key`
// its columns within the page), else by their number.
RowNames pageRowNames(qint64 rowsBefore, const ResultRows &rows, const QList<qsizetype> &key,
                      const RowIdentifier &identifier, SQLDialect dialect)
{
    if (key.isEmpty())
        return RowNames(rowsBefore);
    return RowNames(rowsBefore, [rows, key, identifier, dialect](qsizetype row) {
        RowKey values;
        for (const qsizetype column : key)
            values.values.append(rows.value(row, column));
        return QStringLiteral("The row where ") + identifier.predicate(values, dialect);
    });
}

// The log line of a copy that leaves the target's generated columns to the engine.
QString leftOutNote(const TableRef &table, const TableRef &targetTable, const QStringList &leftOut)
{
    QStringList quoted;
    for (const QString &name : leftOut)
        quoted.append(u'"' + name + u'"');
    return QStringLiteral("Copying ") + table.name + QStringLiteral(" into ") + targetTable.name
        + QStringLiteral(" leaves out the generated ") + (leftOut.size() == 1 ? QStringLiteral("column ") : QStringLiteral("columns "))
        + quoted.join(QStringLiteral(", ")) + QStringLiteral(", which the database computes.");
}

} // namespace

TableTransfer::TableTransfer(Session &source, TableRef table, QObject *parent)
    : QObject(parent), m_targetName(table.name), m_createTable(true), m_running(false), m_copied(0),
      m_finished(false), m_source(&source), m_table(std::move(table))
{
    for (auto input : {&TableTransfer::targetSchemaChanged, &TableTransfer::targetNameChanged,
                       &TableTransfer::createTableChanged})
        connect(this, input, this, &TableTransfer::clearOutcome);
}

void TableTransfer::clearOutcome()
{
    if (running())
        return;
    setFinished(false);
    setError(std::nullopt);
    setCopied(0);
}

TableTransfer::~TableTransfer()
{
    m_cancel.cancel();
}

void TableTransfer::setTarget(Session *target)
{
    if (m_target == target)
        return;
    m_target = target;
    clearOutcome();
    setTargetSchema(target ? target->defaultSchema().value_or(QString()) : QString());
    watchTarget();
    Q_EMIT targetChanged();
}

void TableTransfer::watchTarget()
{
    disconnect(m_targetState);
    disconnect(m_targetConnection);
    disconnect(m_targetSchemas);
    if (!m_target)
        return;
    // The sheet follows the target's connection state without being reopened.
    m_targetState = connect(m_target, &Session::stateChanged, this, &TableTransfer::targetChanged);
    m_targetConnection = connect(m_target, &Session::connectionChanged, this, &TableTransfer::targetChanged);
    m_targetSchemas = connect(m_target, &Session::schemasChanged, this, [this] {
        // Schemas arrive after the connect: the default one is known only then.
        if (targetSchema().isEmpty() && m_target)
            setTargetSchema(m_target->defaultSchema().value_or(QString()));
        Q_EMIT targetChanged();
    });
}

bool TableTransfer::canTransfer() const
{
    return !running() && m_target && m_target->state().is(SessionState::connected)
        && m_target->connection() && !targetName().isEmpty();
}

void TableTransfer::cancel()
{
    m_cancel.cancel();
}

bool TableTransfer::cancelRequested() const
{
    return m_cancel.isCancelled();
}

QCoro::Task<void> TableTransfer::run()
{
    // Either session may be deleted in the rail while the copy waits on the other: both
    // are held by guards and looked at again after every wait.
    const QPointer<Session> target = m_target;
    if (running() || !target || !target->connection() || !m_source || !m_source->connection())
        co_return;
    setRunning(true);
    setError(std::nullopt);
    setCopied(0);
    m_cancel = CancelToken::create();

    QPointer<TableTransfer> self(this);
    const DatabaseKind kind = target->config().kind;
    // No schema chosen (a database whose schema list is empty, a MySQL session without a
    // current database): the table goes where the server puts unqualified names, rather
    // than into a schema named "", which no engine accepts.
    const bool qualified = kind != DatabaseKind::sqlite && !targetSchema().isEmpty();
    const TableRef targetTable{qualified ? std::optional(targetSchema()) : std::nullopt, targetName(), false};
    const bool create = createTable() && kind != DatabaseKind::mongo;
    std::optional<DatabaseError> failure;
    try {
        co_await copy(target, targetTable, create);
    } catch (const DatabaseError &error) {
        failure = error;
    } catch (const TaskCancelled &) {
        failure = DatabaseError::cancelledError();
    } catch (const std::exception &error) {
        failure = DatabaseError(QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    if (failure) {
        setError(failure);
        setRunning(false);
        co_return;
    }
    setFinished(true);
    if (target)
        co_await target->refreshAfterOutsideChange();
    if (self)
        setRunning(false);
}

QCoro::Task<void> TableTransfer::copy(QPointer<Session> target, TableRef targetTable, bool create)
{
    QPointer<TableTransfer> self(this);
    const QPointer<Session> source = m_source;
    const TableRef table = m_table;
    const CancelToken cancel = m_cancel;
    const auto goneSession = [&]() -> std::optional<DatabaseError> {
        if (!source)
            return DatabaseError(QStringLiteral("The source connection was deleted."));
        if (!target)
            return DatabaseError(QStringLiteral("The target connection was deleted."));
        return std::nullopt;
    };
    // A session deleted meanwhile ends the copy; a cancel asked for before says so first.
    const auto stopWhenGone = [&] {
        cancel.throwIfCancelled();
        if (const std::optional<DatabaseError> gone = goneSession())
            throw *gone;
    };
    // A copy with unknown columns would create a table without columns and "succeed".
    QList<ColumnInfo> columns;
    try {
        columns = co_await source->columns(table);
    } catch (const TaskCancelled &) {
        stopWhenGone(); // a read stopped because its session went says which one
        throw;
    }
    stopWhenGone();
    if (columns.isEmpty())
        throw DatabaseError(QStringLiteral("The columns of ") + table.name + QStringLiteral(" could not be read."));
    if (sameTable(*source, table, *target, targetTable))
        throw DatabaseError(QStringLiteral("A table cannot be copied into itself. Choose another target table."));
    const RowIdentifier identifier = readKey(columns);

    const DatabaseKind sourceKind = source->config().kind;
    const DatabaseKind targetKind = target->config().kind;
    if (!create && targetKind != DatabaseKind::mongo) {
        // A target that cannot be read is left to say so when it is written.
        QList<ColumnInfo> existing;
        try {
            existing = co_await target->columns(targetTable);
        } catch (const DatabaseError &) {
        } catch (const TaskCancelled &) {
            stopWhenGone();
            throw;
        }
        stopWhenGone();
        QStringList names;
        for (const ColumnInfo &column : std::as_const(columns))
            names.append(column.name);
        const QStringList leftOut = generatedColumns(names, existing, SQLDialect::forKind(targetKind));
        if (leftOut.size() == columns.size())
            throw DatabaseError(QStringLiteral("Every column of ") + targetTable.name
                                + QStringLiteral(" that the copy would fill is a generated column."));
        if (!leftOut.isEmpty()) {
            columns.removeIf([&](const ColumnInfo &column) { return leftOut.contains(column.name); });
            target->log(leftOutNote(table, targetTable, leftOut));
        }
    }
    const bool sameSession = source == target;
    const SQLDialect targetDialect = SQLDialect::forKind(targetKind);
    QStringList names;
    QList<TransferValues::ColumnKind> kinds;
    QList<TargetColumn::Given> given;
    QList<ColumnDefinition> definitions;
    for (const ColumnInfo &column : columns) {
        names.append(column.name);
        kinds.append(TransferValues::columnKind(sourceKind, column.type));
        given.append(TransferValues::givenAs(sourceKind, kinds.last(), column.type));
        definitions.append({column.name, TransferValues::targetTypeName(kinds.last(), column.type, targetKind)});
    }
    std::optional<QString> createSQL;
    if (create)
        createSQL = targetDialect.createTableSQL(targetTable, definitions, false);
    const SQLDialect sourceDialect = SQLDialect::forKind(sourceKind);

    TableRowWriter writer(*target);
    std::exception_ptr failure;
    try {
        co_await writer.begin(targetTable, names, createSQL, given);
        stopWhenGone();
        TableRowReader reader(*source, TableReadRequest{table, names, std::nullopt, {}}, cancel);
        if (sameSession)
            reader.readForWriter(writer.id());
        while (!reader.atEnd()) {
            cancel.throwIfCancelled();
            const QueryResult page = co_await reader.nextPage();
            QList<qsizetype> positions;
            for (const QString &name : names) {
                const auto found = std::find_if(page.columns.cbegin(), page.columns.cend(),
                                                [&](const ColumnMeta &column) { return column.name == name; });
                positions.append(found == page.columns.cend() ? -1 : found->index);
            }
            QList<qsizetype> pageKey;
            for (const QString &column : identifier.columns()) {
                const qsizetype position = positions.value(names.indexOf(column), -1);
                if (position < 0) {
                    pageKey.clear();
                    break;
                }
                pageKey.append(position);
            }
            const RowNames rowNames =
                pageRowNames(reader.rowsRead() - page.rows.size(), page.rows, pageKey, identifier, sourceDialect);
            const BinaryCells binary = reader.binaryCells();
            QList<CellRow> rows;
            rows.reserve(page.rows.size());
            for (qsizetype row = 0; row < page.rows.size(); ++row) {
                CellRow values;
                values.reserve(names.size());
                for (qsizetype i = 0; i < names.size(); ++i) {
                    const std::optional<Cell> value = positions.at(i) < 0
                        ? std::optional<Cell>(Cell())
                        : TransferValues::targetCell(page.rows, binary, row, positions.at(i), kinds.at(i));
                    if (!value)
                        throw unreadableBinary(rowNames.cell(rowNames.before + row + 1, names.at(i)),
                                               definitions.at(i).type, binary.kind(page.rows, row, positions.at(i)));
                    values.append(*value);
                }
                rows.append(std::move(values));
            }
            const auto progress = [self](qint64 written) {
                QMetaObject::invokeMethod(
                    self, [self, written] {
                        if (self)
                            self->setCopied(std::max(self->copied(), written));
                    },
                    Qt::AutoConnection);
            };
            auto writing = writer.write(std::move(rows), progress, cancel, rowNames.named);
            co_await std::move(writing);
            if (self)
                setCopied(writer.rowsWritten());
        }
        cancel.throwIfCancelled();
        co_await writer.commit();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A read or write that found its session gone stops as cancelled or not connected;
        // the user is told what happened instead.
        if (const std::optional<DatabaseError> gone = goneSession(); gone && !cancel.isCancelled())
            failure = std::make_exception_ptr(*gone);
        // Undoes what it can and answers the error to show; never throws.
        const DatabaseError error = co_await writer.abandon(failure);
        throw error;
    }
}

} // namespace marlox
