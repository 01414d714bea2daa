/*
 * Turns a result held in memory, or a table read in pages, into the bytes of one format and puts
 * them in a QSaveFile. The coroutine exportTo drives it: it opens the file, obtains the rows, has
 * chunk encode them and commits last. The exported row count is also an input, since chunk uses it
 * to number a failing row, so it moves on only after a write. This object can be destroyed while
 * the coroutine is suspended, so after the awaits that bring rows a QPointer to itself and the
 * cancel token are checked before members are used.
 */
#include "session/ExportRun.h"

#include "model/CellTextCheck.h"
#include "model/RunColumns.h"
#include "session/ResultBytes.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "session/TableRowReader.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>

namespace marlox {

namespace {

// Null gives nullopt, so callers can pass m_tab even after the tab was deleted and the QPointer
// cleared.
std::optional<TableRef> tableOf(const TabModel *tab)
{
    if (!tab || tab->state().kind.kind != TabKind::table)
        return std::nullopt;
    return tab->state().kind.tableRef;
}

// The file's own error says why, not which file: the user may have typed a path that
// differs from what they think.
QString fileFailure(const QSaveFile &file)
{
    // Both values go into one arg call, which substitutes them in a single pass; with chained
    // calls a path containing "%2" would itself be filled in.
    return QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
}

} // namespace

ExportRun::ExportRun(TabModel *tab, Exporters::Format format, std::optional<QueryResult> result, QObject *parent)
    : QObject(parent),
      m_header(true),
      m_exportedRows(0),
      m_running(false),
      m_tab(tab),
      m_session(tab ? tab->session() : nullptr),
      m_format(format),
      m_result(std::move(result))
{
}

ExportRun::~ExportRun()
{
    // A suspended exportTo holds its own copy of the token, so this is how it learns to stop once
    // the object is gone.
    m_cancel.cancel();
}

bool ExportRun::exportsTable() const
{
    // A given result wins, even when the tab shows a table.
    return !m_result && tableOf(m_tab).has_value();
}

QString ExportRun::title() const
{
    QString subject = QStringLiteral("table");
    if (m_result)
        subject = QStringLiteral("result");
    else if (const std::optional<TableRef> table = tableOf(m_tab))
        subject = table->schema ? *table->schema + u'.' + table->name : table->name;
    return QStringLiteral("Export ") + subject + QStringLiteral(" as ") + Exporters::toString(m_format);
}

QString ExportRun::fileExtension(Exporters::Format format)
{
    switch (format) {
    case Exporters::Format::csv: return QStringLiteral("csv");
    case Exporters::Format::tsv: return QStringLiteral("tsv");
    case Exporters::Format::json: return QStringLiteral("json");
    case Exporters::Format::markdown: return QStringLiteral("md");
    case Exporters::Format::insert: return QStringLiteral("sql");
    }
    return {};
}

QString ExportRun::defaultFileName() const
{
    const std::optional<TableRef> table = tableOf(m_tab);
    // The schema is left out here, unlike in the title: table users in schema public gives
    // "users.csv" but is titled "public.users". An exported result also takes the table's name if
    // its tab shows one.
    const QString base = table ? table->name : m_tab ? m_tab->state().title : QString();
    return base + u'.' + fileExtension(m_format);
}

void ExportRun::cancel()
{
    m_cancel.cancel();
}

QByteArray ExportRun::chunk(const QList<ColumnMeta> &columns, const ResultRows &rows, const BinaryCells &binary,
                            const NumberCells &numbers, bool first) const
{
    // Checked before anything of this chunk is encoded, so a row with lost bytes fails the export
    // instead of putting its placeholder text in the file.
    if (const auto lost = binary.firstLost(rows, columns)) {
        const auto column = std::find_if(columns.cbegin(), columns.cend(),
                                         [&](const ColumnMeta &meta) { return meta.index == lost->second; });
        // The position in the page is zero-based: with 500 rows already exported, index 2 is
        // reported as row 503.
        throw DatabaseError(QStringLiteral("Row ") + QString::number(m_exportedRows + lost->first + 1)
                            + QStringLiteral(", column \"") + column->name
                            + QStringLiteral("\" holds a binary value whose bytes the result does not keep (it shows ")
                            + rows.value(lost->first, lost->second).value_or(QString())
                            + QStringLiteral("). Export the table to write its bytes."));
    }
    const SQLDialect dialect = m_session ? m_session->dialect() : SQLDialect::postgres;
    if (m_format == Exporters::Format::json) {
        const QStringList objects = Exporters::jsonRows(columns, rows, binary, dialect);
        // The separator goes before a chunk, not after it, because a chunk can't know whether
        // another follows. Chunks of two rows and one row give "[", a, ",", b, then ",", c, and
        // exportTo adds the closing bracket. A later chunk without rows adds nothing, which avoids
        // a stray comma.
        QByteArray out = first ? QByteArray("[\n") : objects.isEmpty() ? QByteArray() : QByteArray(",\n");
        return out + objects.join(QStringLiteral(",\n")).toUtf8();
    }
    QByteArray out = Exporters::utf8(m_format, columns, rows, tableOf(m_tab), dialect, first && m_header, binary, numbers);
    if (first && m_format == Exporters::Format::insert)
        out.prepend(Exporters::insertFilePreamble(dialect));
    return out;
}

QCoro::Task<void> ExportRun::exportTo(QString path)
{
    // Must come before the resets below, or a second call would replace the token and the progress
    // of the running export.
    if (m_running)
        co_return;
    const QPointer<ExportRun> self(this);
    // A fresh token for each run, so an earlier cancel doesn't stop this one. The local copy stays
    // usable after the object is destroyed.
    m_cancel = CancelToken::create();
    const CancelToken cancel = m_cancel;
    setRunning(true);
    setError(std::nullopt);
    setDone(std::nullopt);
    setExportedRows(0);

    QSaveFile file(path);
    const auto fail = [&](const QString &message) {
        file.cancelWriting();
        if (self) {
            self->setError(message);
            self->setRunning(false);
        }
    };
    if (!file.open(QIODevice::WriteOnly)) {
        fail(fileFailure(file));
        co_return;
    }

    bool first = true;
    const auto write = [&](const QList<ColumnMeta> &columns, const ResultRows &rows, const BinaryCells &binary,
                           const NumberCells &numbers) {
        const QByteArray bytes = chunk(columns, rows, binary, numbers, first);
        // A short count is a failure too, not only -1.
        if (file.write(bytes) != bytes.size())
            throw DatabaseError(fileFailure(file));
        first = false;
    };

    try {
        if (m_result) {
            // The kept result is const and stays as it was, so the same object can export again;
            // the copy is what gets its binaries filled in.
            QueryResult result = *m_result;
            if (m_session) {
                result = co_await withWholeBinaries(*m_session, std::move(result), cancel);
                if (!self || cancel.isCancelled())
                    throw TaskCancelled();
            }
            if (const std::optional<DatabaseError> error = invalidTextError(result.columns, result.rows))
                throw *error;
            const SQLDialect dialect = m_session ? m_session->dialect() : SQLDialect::postgres;
            write(result.columns, result.rows, BinaryCells::ofResult(result, dialect), NumberCells::ofResult(result));
            setExportedRows(result.rows.size());
        } else if (const std::optional<TableRef> table = tableOf(m_tab); table && m_session) {
            if (const std::optional<QString> refusal = m_tab->filterRefusal())
                throw DatabaseError(*refusal);
            // Filters, columns and sort order are taken from the tab once, before the first page,
            // so later changes in the tab don't mix two queries in one file.
            TableReadRequest request{*table, {}, m_tab->whereClause(), {}};
            for (const ColumnInfo &column : m_tab->columnsInfo())
                request.columns.append(column.name);
            for (const SortKey &key : m_tab->state().sort)
                request.orderBy.append(SortTerm{key.column, key.ascending});
            // MongoDB pages each bring the fields of their own documents. A header written
            // once must name every field of the run, so those formats read the field names
            // of the whole collection first and place each page's values by name.
            std::optional<RunColumns> runColumns;
            if (m_session->dialect().kind() == SQLDialect::mongo && m_format != Exporters::Format::json
                && m_format != Exporters::Format::insert) {
                runColumns.emplace();
                TableRowReader scan(*m_session, request, cancel);
                while (!scan.atEnd()) {
                    const QueryResult page = co_await scan.nextPage();
                    if (!self || cancel.isCancelled())
                        throw TaskCancelled();
                    runColumns->widen(page.columns);
                }
            }
            TableRowReader reader(*m_session, request, cancel);
            // The next page is read while this one is written out. The reader must outlive
            // that read, so a failure waits for it before leaving.
            std::optional<QCoro::Task<QueryResult>> ahead;
            // C++ forbids co_await inside a catch handler, so the failure is stored here and the
            // pending read is awaited after the handler has ended.
            std::exception_ptr failure;
            try {
                if (!reader.atEnd())
                    ahead.emplace(reader.nextPage());
                while (ahead) {
                    QCoro::Task<QueryResult> reading = std::move(*ahead);
                    // Moving the task out leaves the optional engaged. Without the reset, a throw
                    // from the await below would have the cleanup await a task that was already
                    // consumed.
                    ahead.reset();
                    const QueryResult page = co_await std::move(reading);
                    if (!self || cancel.isCancelled())
                        throw TaskCancelled();
                    // The task starts running when it is created, so the read proceeds while this
                    // page is encoded. At the end nothing is queued, which ends the loop.
                    if (!reader.atEnd())
                        ahead.emplace(reader.nextPage());
                    write(runColumns ? runColumns->placed(page.columns) : page.columns, page.rows,
                          reader.binaryCells(), reader.numberCells());
                    setExportedRows(m_exportedRows + page.rows.size());
                }
            } catch (...) {
                failure = std::current_exception();
            }
            if (ahead) {
                // The page is no longer wanted, so its read is told to stop. Whatever it throws is
                // dropped, because the first failure is the one to report.
                CancelToken(cancel).cancel();
                try {
                    co_await std::move(*ahead);
                } catch (...) {
                }
            }
            if (failure)
                std::rethrow_exception(failure);
        }
        if (m_format == Exporters::Format::json) {
            // If no chunk was written the opening bracket is missing too, so an empty array is
            // written whole.
            const QByteArray closing = first ? QByteArray("[\n]\n") : QByteArray("\n]\n");
            if (file.write(closing) != closing.size())
                throw DatabaseError(fileFailure(file));
        }
    } catch (const TaskCancelled &) {
        // A cancel is not an error: error and done both stay empty.
        file.cancelWriting();
        if (self)
            setRunning(false);
        co_return;
    } catch (const DatabaseError &error) {
        fail(error.message);
        co_return;
    }

    // The last point at which a cancel can keep the old file, since commit replaces the
    // destination.
    if (!self || cancel.isCancelled()) {
        file.cancelWriting();
        if (self)
            setRunning(false);
        co_return;
    }
    if (!file.commit()) {
        fail(fileFailure(file));
        co_return;
    }
    // Set before running turns false, so whoever reacts to the end of the run already finds the
    // path.
    setDone(path);
    setRunning(false);
}

} // namespace marlox
