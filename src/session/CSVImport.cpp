#include "session/CSVImport.h"

#include "concurrency/OnQueue.h"
#include "model/CSVFileReader.h"
#include "model/GeneratedColumns.h"
#include "model/Sentences.h"
#include "session/Session.h"
#include "session/TableRowWriter.h"
#include "store/LocalStore.h"

#include <QFileInfo>

namespace marlox {

namespace {

// One batch of the file as the statements that insert it.
struct Batch {
    qsizetype records = 0;
    PreparedInsert insert;
};

// The file read again from its start, a batch at a time; used only on the file queue.
class BatchSource {
public:
    BatchSource(const QString &path, QChar delimiter, bool skipHeader, ImportRowPlan plan, InsertBuilder builder)
        : m_file(path, delimiter), m_plan(std::move(plan)), m_builder(std::move(builder))
    {
        if (skipHeader)
            m_file.read(1);
    }

    Batch next()
    {
        const QList<QStringList> records = m_file.read(CSVImport::kBatchRows);
        QList<CellRow> rows;
        rows.reserve(records.size());
        for (const QStringList &record : records)
            rows.append(importRowValues(m_plan, record, m_rowsBefore + rows.size() + 1));
        Batch batch{records.size(), m_builder.build(rows, m_rowsBefore)};
        m_rowsBefore += records.size();
        return batch;
    }

private:
    CSVFileReader m_file;
    const ImportRowPlan m_plan;
    const InsertBuilder m_builder;
    qint64 m_rowsBefore = 0;
};

// The text a header and a column name are compared by: lower case, letters and numbers
// only.
QString matchKey(const QString &text)
{
    QString key;
    for (const char32_t c : text.toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            key += QString::fromUcs4(&c, 1);
    }
    return key;
}

QString displayName(const TableRef &table)
{
    return table.schema ? *table.schema + u'.' + table.name : table.name;
}

} // namespace

QString CSVImport::toString(Mode mode)
{
    return mode == Mode::existing ? QStringLiteral("Existing table") : QStringLiteral("New table");
}

CSVImport::CSVImport(Session &session, std::optional<QString> initialFile, std::optional<TableRef> targetTable,
                     QObject *parent)
    : QObject(parent),
      m_mode(Mode::newTable),
      m_loading(false),
      m_hasHeader(true),
      m_emptyAsNull(true),
      m_addID(false),
      m_importing(false),
      m_imported(0),
      m_finished(false),
      m_session(&session),
      m_initialFile(std::move(initialFile)),
      m_targetTable(std::move(targetTable))
{
}

CSVImport::~CSVImport() = default;

SQLDialect CSVImport::dialect() const
{
    return m_session ? m_session->dialect() : SQLDialect::postgres;
}

qint64 CSVImport::dataRowCount() const
{
    return m_hasHeader && m_recordCount > 0 ? m_recordCount - 1 : m_recordCount;
}

QStringList CSVImport::header() const
{
    if (m_rows.isEmpty())
        return {};
    if (m_hasHeader)
        return m_rows.first();
    QStringList names;
    for (qsizetype i = 0; i < m_rows.first().size(); ++i)
        names.append(QStringLiteral("Column ") + QString::number(i + 1));
    return names;
}

QList<QStringList> CSVImport::dataPreview() const
{
    return m_hasHeader ? m_rows.mid(1) : m_rows.mid(0, kPreviewRecords - 1);
}

QList<ColumnMap> CSVImport::columnMaps() const
{
    const QStringList names = header();
    const QList<QStringList> data = dataPreview();
    QList<ColumnMap> maps;
    for (qsizetype i = 0; i < names.size(); ++i)
        maps.append(ColumnMap{i, names[i], data.isEmpty() ? QString() : data.first().value(i)});
    return maps;
}

QList<ColumnInfo> CSVImport::mappableColumns() const
{
    QStringList names;
    for (const ColumnInfo &column : m_targetColumns)
        names.append(column.name);
    const QStringList generated = generatedColumns(names, m_targetColumns, dialect());
    QList<ColumnInfo> columns = m_targetColumns;
    columns.removeIf([&](const ColumnInfo &column) { return generated.contains(column.name); });
    return columns;
}

TableRef CSVImport::newTableRef() const
{
    const bool sqlite = m_session && m_session->config().kind == DatabaseKind::sqlite;
    return TableRef{!sqlite && !m_schema.isEmpty() ? std::optional(m_schema) : std::nullopt, m_tableName, false};
}

bool CSVImport::newTableExists() const
{
    if (!m_session || m_tableName.isEmpty())
        return false;
    const TableRef wanted = newTableRef();
    // SQLite and MySQL/MariaDB match table names without regard to case; the others
    // create the quoted name exactly as written.
    const DatabaseKind kind = m_session->config().kind;
    const Qt::CaseSensitivity nameCase =
        kind == DatabaseKind::sqlite || kind == DatabaseKind::mysql ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QList<TableInfo> tables = m_session->allTables();
    return std::any_of(tables.cbegin(), tables.cend(), [&](const TableInfo &table) {
        return table.ref.name.compare(wanted.name, nameCase) == 0
            && (!wanted.schema || !table.ref.schema || *table.ref.schema == *wanted.schema);
    });
}

DecimalSize CSVImport::decimalSize(const InferredColumn &column) const
{
    ColumnDigits digits = m_digitsAfterFirst.value(column.id);
    if (!m_hasHeader && !m_rows.isEmpty())
        digits.add(m_rows.first().value(column.id));
    return decimalSizeFor(digits);
}

ImportField CSVImport::newTableField(const InferredColumn &column) const
{
    ImportField field{column.id, column.name, column.kind, m_chosenKinds.contains(column.id)};
    if (column.kind == InferredKind::decimal)
        field.decimalSize = decimalSize(column);
    return field;
}

QString CSVImport::columnType(const InferredColumn &column, InferredKind kind) const
{
    return newColumnType(dialect(), kind, kind == InferredKind::decimal ? decimalSize(column) : DecimalSize());
}

QString CSVImport::ddlPreview() const
{
    const SQLDialect sql = dialect();
    QList<ColumnDefinition> columns;
    for (const InferredColumn &column : m_inferred) {
        if (column.include)
            columns.append(ColumnDefinition{column.name, columnType(column, column.kind)});
    }
    return sql.createTableSQL(newTableRef(), columns, m_addID);
}

bool CSVImport::canImport() const
{
    if (m_mode == Mode::newTable)
        return !m_tableName.isEmpty()
            && std::any_of(m_inferred.cbegin(), m_inferred.cend(), [](const InferredColumn &c) { return c.include; });
    return m_target.has_value() && !m_mapping.isEmpty();
}

QCoro::Task<void> CSVImport::appear()
{
    const QPointer<CSVImport> self(this);
    setMode(m_targetTable ? Mode::existing : Mode::newTable);
    setTargetValue(m_targetTable);
    setSchema(m_session ? m_session->defaultSchema().value_or(QString()) : QString());
    if (m_targetTable && m_session) {
        QList<ColumnInfo> columns;
        try {
            columns = co_await m_session->columns(*m_targetTable);
        } catch (...) {
            // The mapping then offers only "skip"; nothing is shown.
        }
        if (!self)
            co_return;
        setTargetColumns(columns);
    }
    if (m_initialFile)
        co_await load(*m_initialFile);
}

QCoro::Task<void> CSVImport::load(QString path)
{
    const QPointer<CSVImport> self(this);
    // Files are read one after another; only the one chosen last is kept, and the model
    // stays loading until it has arrived.
    const quint64 generation = ++m_loadGeneration;
    setLoading(true);
    const QChar delimiter = CSVFileReader::delimiterFor(path);
    struct Scanned {
        CSVFileReader::Scan scan;
        QList<ColumnDigits> digitsAfterFirst;
    };
    Scanned scanned;
    // Only MySQL sizes a new decimal column by its digits; reading every field of a file
    // takes several times as long as counting its records.
    const bool measureDigits = dialect().kind() == SQLDialect::mysql;
    std::optional<DatabaseError> failure;
    try {
        // (The body is a named local: GCC 12 destroys a lambda temporary of a co_await
        // expression twice.)
        auto body = [path, delimiter, measureDigits] {
            Scanned read;
            const std::function<void(const QStringList &)> measure = [&read](const QStringList &record) {
                ColumnDigits::addRecord(read.digitsAfterFirst, record);
            };
            read.scan = CSVFileReader::scan(path, delimiter, kPreviewRecords, CSVFileReader::kBlockBytes,
                                            measureDigits ? measure : nullptr);
            for (qsizetype i = 1; measureDigits && i < read.scan.records.size(); ++i)
                measure(read.scan.records[i]);
            return read;
        };
        auto scanning = onQueue(m_fileQueue, CancelToken(), {}, std::move(body));
        scanned = co_await std::move(scanning);
    } catch (const DatabaseError &error) {
        failure = error;
    }
    if (!self || generation != m_loadGeneration)
        co_return;
    if (failure) {
        setError(*failure);
    } else if (!m_released) {
        setFilePath(path);
        m_rows = std::move(scanned.scan.records);
        m_recordCount = scanned.scan.count;
        m_digitsAfterFirst = std::move(scanned.digitsAfterFirst);
        Q_EMIT rowsChanged();
        setError(std::nullopt);
        setFinished(false);
        setImported(0);
        if (m_tableName.isEmpty())
            setTableName(CSVTypeInference::sanitize(QFileInfo(path).completeBaseName()));
        const QList<InferredColumn> before = m_inferred;
        reinfer();
        // A new MySQL decimal column is sized from every row: a file whose first records
        // read as the last one's may still need other column types.
        if (m_inferred == before)
            Q_EMIT inferredChanged();
    }
    setLoading(false);
    deleteWhenReleasedAndIdle();
}

void CSVImport::setHasHeader(bool hasHeader)
{
    if (hasHeader == m_hasHeader)
        return;
    setHasHeaderValue(hasHeader);
    Q_EMIT rowsChanged();
    reinfer();
}

void CSVImport::reinfer()
{
    const std::optional<QStringList> names =
        m_hasHeader && !m_rows.isEmpty() ? std::optional(m_rows.first()) : std::nullopt;
    const QList<QStringList> data = dataPreview();
    m_chosenKinds.clear();
    setInferred(CSVTypeInference::infer(names, data, 1000));
    autoMap();
}

void CSVImport::autoMap()
{
    ColumnMapping mapping;
    const QStringList names = header();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString key = matchKey(names[i]);
        for (const ColumnInfo &column : mappableColumns()) {
            if (matchKey(column.name) == key) {
                mapping.insert(i, column.name);
                break;
            }
        }
    }
    setMapping(mapping);
}

void CSVImport::setTarget(const std::optional<TableRef> &target)
{
    setTargetValue(target);
    [[maybe_unused]] auto loading = loadTargetColumns();
}

QCoro::Task<void> CSVImport::loadTargetColumns()
{
    if (!m_target) {
        setTargetColumns({});
        co_return;
    }
    const QPointer<CSVImport> self(this);
    const TableRef target = *m_target;
    QList<ColumnInfo> columns;
    try {
        if (m_session)
            columns = co_await m_session->columns(target);
    } catch (...) {
    }
    if (!self || m_target != target)
        co_return;
    setTargetColumns(columns);
    autoMap();
}

void CSVImport::setInferredColumn(qsizetype index, const InferredColumn &column)
{
    if (index < 0 || index >= m_inferred.size())
        return;
    QList<InferredColumn> columns = m_inferred;
    if (column.kind != columns[index].kind)
        m_chosenKinds.insert(column.id);
    columns[index] = column;
    setInferred(columns);
}

void CSVImport::mapColumn(qint64 fileColumn, const std::optional<QString> &targetColumn)
{
    ColumnMapping mapping = m_mapping;
    if (targetColumn)
        mapping.insert(fileColumn, *targetColumn);
    else
        mapping.remove(fileColumn);
    setMapping(mapping);
}

void CSVImport::cancel()
{
    m_cancel.cancel();
}

void CSVImport::release()
{
    m_released = true;
    cancel();
    deleteWhenReleasedAndIdle();
}

void CSVImport::deleteWhenReleasedAndIdle()
{
    // A file still being read or a run still going on keeps the model: both come back to
    // it when their work ends.
    if (m_released && !m_importing && !m_loading)
        deleteLater();
}

QCoro::Task<void> CSVImport::run()
{
    if (!m_session || !m_session->connection() || m_importing || m_loading || !m_filePath || !canImport())
        co_return;
    setImporting(true);
    setError(std::nullopt);
    setImported(0);
    m_cancel = CancelToken::create();
    const CancelToken cancel = m_cancel;

    // Taken now: the form stays editable while the run goes on and must not change its
    // rows half-way.
    const bool newTable = m_mode == Mode::newTable;
    ImportRowPlan plan;
    plan.emptyAsNull = m_emptyAsNull;
    plan.dialect = dialect();
    TableRef table;
    QStringList columns;
    std::optional<QString> create;
    if (newTable) {
        table = newTableRef();
        for (const InferredColumn &column : m_inferred) {
            if (column.include) {
                plan.fields.append(newTableField(column));
                columns.append(column.name);
            }
        }
        create = ddlPreview();
    } else {
        table = *m_target;
        // Each cell goes as its column takes it, by the type the writer reads.
        for (auto it = m_mapping.cbegin(); it != m_mapping.cend(); ++it) {
            plan.fields.append(ImportField{it.key(), it.value(), std::nullopt});
            columns.append(it.value());
        }
    }
    const QString path = *m_filePath;
    const QChar delimiter = CSVFileReader::delimiterFor(path);
    const bool skipHeader = m_hasHeader;

    TableRowWriter writer(*m_session);
    // The model goes only once the run has ended (release()), but a run that finds it gone
    // after a wait (the program quitting) ends as cancelled without touching it; the
    // writer still undoes what it wrote.
    const QPointer<CSVImport> self(this);
    const auto stopWhenGone = [&self] {
        if (!self)
            throw TaskCancelled();
    };
    qint64 written = 0;
    std::exception_ptr failure;
    // The file queue reads and builds the next batch while the current one runs.
    std::optional<QCoro::Task<Batch>> ahead;
    try {
        co_await writer.begin(table, columns, create);
        stopWhenGone();
        // Whether an empty cell is a value of its column is the column's own answer, a
        // PostgreSQL domain read by its base type and an enum by its labels.
        if (!newTable) {
            for (qsizetype i = 0; i < plan.fields.size(); ++i)
                plan.fields[i].holdsEmptyText = writer.targetColumns().value(i).holdsEmptyText();
        }
        auto open = [path, delimiter, skipHeader, plan, builder = writer.builder()] {
            return std::make_shared<BatchSource>(path, delimiter, skipHeader, plan, builder);
        };
        auto opening = onQueue(m_fileQueue, CancelToken(), {}, std::move(open));
        const std::shared_ptr<BatchSource> source = co_await std::move(opening);
        stopWhenGone();
        // Called only while the model is there: the batches are read on its queue.
        const auto nextBatch = [this, source] {
            return onQueue(m_fileQueue, CancelToken(), {}, [source] { return source->next(); });
        };
        const std::function<void(qint64)> progress = [self](qint64 done) {
            if (self)
                self->setImported(done);
        };
        ahead.emplace(nextBatch());
        while (true) {
            if (cancel.isCancelled())
                throw DatabaseError::cancelledError();
            QCoro::Task<Batch> reading = std::move(*ahead);
            ahead.reset();
            Batch batch = co_await std::move(reading);
            stopWhenGone();
            if (batch.records == 0)
                break;
            ahead.emplace(nextBatch());
            auto writing = writer.write(std::move(batch.insert), progress, cancel);
            co_await std::move(writing);
            written += batch.records;
        }
        co_await writer.commit();
    } catch (...) {
        failure = std::current_exception();
    }
    if (ahead) {
        // The batch read ahead is dropped, but the queue must finish with the file first.
        try {
            co_await std::move(*ahead);
        } catch (...) {
        }
    }

    if (failure) {
        DatabaseError error = co_await writer.abandon(failure);
        if (!self)
            co_return;
        // A refused batch says what stayed: nothing where the writer rolled back; where it
        // could not, its error already counts the rows that stay.
        if (writer.batchRefused() && writer.rowsLeftBehind() == 0)
            error.message = withSentence(error.message, QStringLiteral("Nothing was imported."));
        setError(error);
        setImported(writer.rowsLeftBehind());
        setImporting(false);
        deleteWhenReleasedAndIdle();
        co_return;
    }
    if (!self)
        co_return;
    co_await finishRun(table, written, newTable);
}

QCoro::Task<void> CSVImport::finishRun(TableRef table, qint64 rows, bool newTable)
{
    const QPointer<CSVImport> self(this);
    setImported(rows);
    setFinishedTable(displayName(table));
    setFinished(true);
    if (m_session) {
        HistoryEntry entry;
        entry.connectionID = m_session->id();
        entry.sql = QStringLiteral("-- imported ") + QString::number(rows) + QStringLiteral(" rows from ")
            + (m_filePath ? QFileInfo(*m_filePath).fileName() : QStringLiteral("CSV")) + QStringLiteral(" into ")
            + displayName(table);
        entry.startedAt = QDateTime::currentDateTimeUtc();
        entry.ok = true;
        entry.rowCount = rows;
        m_session->store().addHistory(entry);

        const QPointer<Session> session = m_session;
        co_await session->refreshSchema();
        if (session)
            co_await session->refreshTablePages();
        if (session && newTable)
            session->openTable(table);
    }
    if (!self)
        co_return;
    setImporting(false);
    deleteWhenReleasedAndIdle();
}

} // namespace marlox
