/*
 * Loads and counts the rows of a table tab, one page at a time. loadPage fetches column metadata
 * when none is held, builds the page text from the current state, runs it on the session and
 * stores the result; goToPage, setPageSize and reload adjust the state and then go through it.
 * Counting runs separately under its own request id, so a late answer can be recognised and
 * dropped. These coroutines can outlive the model, so after an awaited session call they check a
 * QPointer before touching members again.
 */
#include "session/TabModel.h"

#include "model/FloatCells.h"
#include "model/NumberText.h"
#include "session/Session.h"

#include <QPointer>

#include <limits>

namespace marlox {

namespace {

const QString kNoRowCount = QStringLiteral("The database did not return a row count.");

// The select-list entry that carries the row address staged edits need.
QStringList rowAddressColumns(const RowIdentifier &identifier)
{
    switch (identifier.kind()) {
    case RowIdentifier::ctid:
        return {QStringLiteral("ctid")};
    case RowIdentifier::rowid:
        return {QStringLiteral("rowid AS \"rowid\"")};
    case RowIdentifier::primaryKey:
    case RowIdentifier::none:
        break;
    }
    return {};
}

// The number a count statement answered with.
std::optional<qint64> countValue(const QList<QueryResult> &results)
{
    // Reads the first result unchecked, so callers must rule out an empty list beforehand, as
    // count and matchingRows do.
    const QueryResult &result = results.first();
    if (result.rows.isEmpty())
        return std::nullopt;
    const std::optional<QString> value = result.rows.value(0, 0);
    if (!value)
        return std::nullopt;
    return parseInteger(*value);
}

// A page size the arithmetic can divide by, whatever a stored state holds.
qint64 usablePageSize(qint64 size)
{
    // Page arithmetic here divides by this value, so a size below the minimum, zero included,
    // becomes 10 instead of reaching a division.
    return size >= TabState::kMinPageSize ? size : 10;
}

} // namespace

bool TabModel::hasStagedEdits() const
{
    // A cell that is open in the editor counts as an edit even before anything is staged, because
    // loading another page closes the editor.
    return !m_pending.isEmpty() || m_editingCell.has_value();
}

void TabModel::refuse(const QString &message)
{
    setError(DatabaseError(message));
}

std::optional<QString> TabModel::whereClause() const
{
    if (m_session->config().kind == DatabaseKind::mongo)
        return FilterSQL::mongoFilter(m_state.filterGroups, m_state.groupConjunction, m_state.rawWhere);
    return FilterSQL::whereClause(m_state.filterGroups, m_state.groupConjunction, m_state.rawWhere, dialect(),
                                  floatColumns());
}

QSet<QString> TabModel::floatColumns() const
{
    QSet<QString> names;
    // Only MySQL needs its float columns named; for other dialects the set is empty, and both the
    // filter text and the float restoring in loadPage then have nothing special to do.
    if (dialect().kind() != SQLDialect::mysql)
        return names;
    for (const ColumnInfo &column : m_columnsInfo) {
        if (isMySQLFloatType(column.type))
            names.insert(column.name);
    }
    return names;
}

std::optional<QString> TabModel::filterRefusal() const
{
    if (m_session->config().kind == DatabaseKind::mongo)
        return std::nullopt;
    return FilterSQL::nulRefusal(m_state.filterGroups, m_state.rawWhere);
}

std::optional<QString> TabModel::pageSQL() const
{
    if (m_state.kind.kind != TabKind::table)
        return std::nullopt;
    QStringList columns;
    for (const ColumnInfo &column : m_columnsInfo)
        columns.append(column.name);
    // The order of the sort keys is kept, so the first key stays the primary one.
    QList<SortTerm> order;
    for (const SortKey &key : m_state.sort)
        order.append(SortTerm{key.column, key.ascending});
    const qint64 pageSize = usablePageSize(m_state.pageSize);
    // A restored page index is not bounded; keep the offset inside 64 bits.
    const qint64 page = std::clamp<qint64>(m_state.page, 0, std::numeric_limits<qint64>::max() / pageSize);
    return dialect().pageSQL(m_state.kind.tableRef, columns, rowAddressColumns(m_rowIdentifier), whereClause(), order,
                             pageSize, page * pageSize, floatColumns());
}

QSet<qint64> TabModel::hiddenColumnIndexes() const
{
    if (!m_result || rowAddressColumns(m_rowIdentifier).isEmpty() || m_result->columns.isEmpty())
        return {};
    // The row address, when one is selected, is expected as the last column of the result, so only
    // that index is hidden from the user.
    return {qint64(m_result->columns.size()) - 1};
}

QCoro::Task<void> TabModel::loadMetadata(CancelToken cancel)
{
    if (m_state.kind.kind != TabKind::table)
        co_return;
    const TableRef table = m_state.kind.tableRef;
    const QPointer<TabModel> self(this);

    // Each await may end with the model destroyed, hence the check after every one. The columns
    // come first because the stored types are looked up for exactly these columns.
    const QList<ColumnInfo> columns = co_await m_session->columns(table, cancel);
    if (!self)
        co_return;
    m_targetColumns.clear();
    setColumnsInfo(columns);
    const QHash<QString, StoredType> stored = co_await m_session->storedTypes(table, columns, cancel);
    if (!self)
        co_return;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        m_targetColumns.insert(it.key(), it->target(dialect()));
    const RowIdentifier identifier = co_await m_session->rowIdentifier(table, cancel);
    if (!self)
        co_return;
    setRowIdentifier(identifier);
    const std::optional<QString> engine = co_await m_session->nonTransactionalEngine(table, cancel);
    if (!self)
        co_return;
    setNonTransactionalEngine(engine);
    QList<ForeignKeyInfo> keys;
    try {
        keys = co_await m_session->foreignKeys(table, cancel);
    } catch (const TaskCancelled &) {
        // Cancellation is passed on so that the caller stops, while other failures leave the key
        // list empty and the load goes on.
        throw;
    } catch (const std::exception &) {
        // A table whose references cannot be read still pages and edits.
    }
    if (self)
        setForeignKeys(keys);
}

QCoro::Task<void> TabModel::loadPage(bool refreshCount, CancelToken cancel)
{
    if (m_state.kind.kind != TabKind::table || !m_session->state().is(SessionState::connected)
        || !m_session->connection())
        co_return;
    // Only one load runs at a time. A second request leaves a flag that the running load reads
    // after its query, and then it queries again with the newest state.
    if (m_loading) {
        setPageReloadRequested(true);
        co_return;
    }
    if (const std::optional<QString> refusal = filterRefusal()) {
        refuse(*refusal);
        co_return;
    }

    // Remembers which connection this load belongs to. If the session has reconnected by the time
    // an answer or error arrives, it is dropped instead of being shown for the new connection.
    const QUuid generation = m_session->connectionGeneration();
    setLoading(true);
    setError(std::nullopt);
    setPageReloadRequested(false);
    // A new id disowns a count still in flight: its answer no longer matches and it will not clear
    // the counting flag itself, so the flag is cleared here.
    setCountRequest(QUuid::createUuid());
    setCountError(std::nullopt);
    setCounting(false);
    if (refreshCount)
        setTotalCount(std::nullopt);

    const QPointer<TabModel> self(this);
    const auto sameConnection = [&] { return m_session->connectionGeneration() == generation; };
    try {
        // Metadata is read only while the column list is empty, which is why reload empties it to
        // force a fresh read. It must come before pageSQL, which takes the column names and the
        // row identifier from it.
        if (m_columnsInfo.isEmpty()) {
            co_await loadMetadata(cancel);
            if (!self)
                co_return;
        }
        while (true) {
            // Cleared before each query, so a flag found set afterwards means the request came
            // while that query was running.
            setPageReloadRequested(false);
            const std::optional<QString> sql = pageSQL();
            if (!sql) {
                setLoading(false);
                co_return;
            }
            const QList<QueryResult> results = co_await m_session->run(*sql, std::nullopt, this, false, cancel);
            if (!self)
                co_return;
            cancel.throwIfCancelled();
            if (!sameConnection()) {
                setLoading(false);
                co_return;
            }
            // Requests made meanwhile, and a sort or filter changed meanwhile, run the
            // newest page text instead of starting a second load.
            if (m_pageReloadRequested || pageSQL() != sql)
                continue;
            if (!results.isEmpty() && results.first().error) {
                setError(results.first().error);
                setLoading(false);
                co_return;
            }
            // A page kept from before (a restart, an earlier connection) that now lies past
            // the end of the table shows the table's last page, not an empty one.
            if (std::exchange(m_pageUnverified, false) && m_state.page > 0 && !results.isEmpty()
                && results.first().rows.isEmpty()) {
                // The unverified flag was taken and reset in the condition above, so this count
                // runs at most once per load and the retry below cannot repeat it.
                const std::optional<qint64> rows = co_await matchingRows(cancel);
                if (!self)
                    co_return;
                cancel.throwIfCancelled();
                if (!sameConnection()) {
                    setLoading(false);
                    co_return;
                }
                if (rows) {
                    setTotalCount(*rows);
                    // With 250 rows at 100 per page there are 3 pages and the last index is 2, so
                    // a kept page 7 becomes 2 and the loop queries again. An empty table counts as
                    // one page, which gives index 0.
                    if (const qint64 last = pageCount().value_or(1) - 1; last < m_state.page) {
                        TabState state = m_state;
                        state.page = last;
                        setState(state);
                        continue;
                    }
                }
            }
            std::optional<QueryResult> page = results.isEmpty() ? std::nullopt : std::optional(results.first());
            if (page) {
                // The page selects the table's columns in their order.
                const QSet<QString> floats = floatColumns();
                QList<qint64> floatCells;
                // Column positions in the metadata double as cell positions in the page. This
                // holds because the row address, if present, comes after the table's own columns.
                for (qsizetype i = 0; i < m_columnsInfo.size(); ++i) {
                    if (floats.contains(m_columnsInfo[i].name))
                        floatCells.append(i);
                }
                restoreFloats(*page, floatCells);
            }
            setResult(std::move(page));
            setHasLoaded(true);
            m_pageUnverified = false;
            // The selection and the open editor refer to rows of the previous result, so both are
            // reset once the new one is in place.
            setSelection({});
            setEditingCell(std::nullopt);
            m_session->schedulePersist();
            setLoading(false);
            break;
        }
    } catch (const TaskCancelled &) {
        if (!self)
            co_return;
        setLoading(false);
    } catch (const DatabaseError &error) {
        if (!self)
            co_return;
        setLoading(false);
        if (sameConnection())
            setError(error);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        setLoading(false);
        if (sameConnection())
            setError(DatabaseError(QString::fromUtf8(error.what())));
    }
    finishPageLoad(generation);
}

void TabModel::finishPageLoad(const QUuid &generation)
{
    // A first page that is not full is the whole table: its row count comes for free.
    if (m_session->connectionGeneration() == generation && !m_error && m_result && m_state.page == 0
        && m_result->rows.size() < m_state.pageSize)
        setTotalCount(m_result->rows.size());
}

QCoro::Task<std::optional<qint64>> TabModel::matchingRows(CancelToken cancel)
{
    const QString sql = dialect().countSQL(m_state.kind.tableRef, whereClause());
    try {
        const QList<QueryResult> results = co_await m_session->run(sql, std::nullopt, this, false, cancel);
        if (results.isEmpty() || results.first().error)
            co_return std::nullopt;
        co_return countValue(results);
    } catch (const DatabaseError &) {
        // A failed count is reported as no count, so loadPage goes on to show the empty page
        // instead of an error.
        co_return std::nullopt;
    }
}

QCoro::Task<void> TabModel::reload()
{
    if (m_loading)
        co_return;
    if (hasStagedEdits()) {
        refuse(QStringLiteral("Apply or discard your pending edits before refreshing."));
        co_return;
    }
    // Drops what the session remembers of this table before the metadata is read again. Resetting
    // the structure generation further down makes loadStructure discard its loaded sections too.
    if (m_state.kind.kind == TabKind::table)
        m_session->forgetTable(m_state.kind.tableRef);
    setColumnsInfo({});
    setTotalCount(std::nullopt);
    setStructureGeneration(std::nullopt);

    const QPointer<TabModel> self(this);
    co_await loadPage(true);
    if (!self)
        co_return;
    // A page beyond the end of a table that shrank falls back to the first page.
    if (!m_error && m_result && m_result->rows.isEmpty() && m_state.page > 0) {
        TabState state = m_state;
        state.page = 0;
        setState(state);
        co_await loadPage(true);
    }
}

QCoro::Task<void> TabModel::count()
{
    if (m_state.kind.kind != TabKind::table || m_loading)
        co_return;
    if (const std::optional<QString> refusal = filterRefusal()) {
        setCountError(*refusal);
        co_return;
    }
    const QUuid request = QUuid::createUuid();
    const std::optional<QString> filter = whereClause();
    const QUuid generation = m_session->connectionGeneration();
    setCountRequest(request);
    setCounting(true);
    setTotalCount(std::nullopt);
    setCountError(std::nullopt);

    const QString sql = dialect().countSQL(m_state.kind.tableRef, filter);
    const QPointer<TabModel> self(this);
    const auto current = [&] {
        // An answer counts only while this is still the latest request, the filter text is
        // unchanged and the connection is the same. A filter edited during the count would
        // otherwise get the total of the old one.
        return m_countRequest == request && whereClause() == filter && m_session->connectionGeneration() == generation;
    };
    try {
        const QList<QueryResult> results = co_await m_session->run(sql, std::nullopt, this, false);
        if (!self)
            co_return;
        if (current()) {
            // The throws in this block are caught just below, so a missing number and a database
            // error both end up as the count error, apart from the page error.
            if (results.isEmpty())
                throw DatabaseError(kNoRowCount);
            if (results.first().error)
                throw *results.first().error;
            const std::optional<qint64> value = countValue(results);
            if (!value)
                throw DatabaseError(kNoRowCount);
            setTotalCount(*value);
        }
    } catch (const DatabaseError &error) {
        if (!self)
            co_return;
        if (current())
            setCountError(error.message);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        if (current())
            setCountError(QString::fromUtf8(error.what()));
    }
    // A newer count or a page load has taken over the flag if the id differs, so only the latest
    // request may clear it.
    if (m_countRequest == request)
        setCounting(false);
}

std::optional<qint64> TabModel::pageCount() const
{
    if (!m_totalCount)
        return std::nullopt;
    const qint64 size = usablePageSize(m_state.pageSize);
    // Rounds up: 101 rows at 100 per page give 1 + 1 = 2 pages. The lower bound of 1 keeps an
    // empty table on a valid page 0.
    return std::max<qint64>(1, *m_totalCount / size + (*m_totalCount % size > 0 ? 1 : 0));
}

bool TabModel::canGoForward() const
{
    if (const std::optional<qint64> pages = pageCount())
        return m_state.page + 1 < *pages;
    // With no total known, a full page is taken as a hint that more rows may follow; the next page
    // can still turn out empty.
    return (m_result ? m_result->rows.size() : 0) == m_state.pageSize;
}

QCoro::Task<void> TabModel::goToPage(qint64 page)
{
    if (m_loading)
        co_return;
    if (hasStagedEdits()) {
        refuse(QStringLiteral("Apply or discard your pending edits before changing pages."));
        co_return;
    }
    const qint64 size = usablePageSize(m_state.pageSize);
    const std::optional<qint64> pages = pageCount();
    // Without a total the limit is the last page whose offset still fits in 64 bits. With 3 known
    // pages, a request for page 9 goes to index 2 and a negative one to 0.
    const qint64 last = pages ? *pages - 1 : std::numeric_limits<qint64>::max() / size;
    const qint64 target = std::clamp<qint64>(page, 0, last);
    if (target == m_state.page)
        co_return;
    TabState state = m_state;
    state.page = target;
    setState(state);
    // The user chose this page, so an empty answer is shown as it is, without the fallback to the
    // last page that loadPage has for kept pages.
    m_pageUnverified = false;
    setResult(std::nullopt);
    setHasLoaded(false);
    // Moving between pages does not change how many rows match, so the known total is kept.
    co_await loadPage(false);
}

QCoro::Task<void> TabModel::setPageSize(qint64 size)
{
    if (m_loading || size < TabState::kMinPageSize || size > TabState::kMaxPageSize)
        co_return;
    if (hasStagedEdits()) {
        refuse(QStringLiteral("Apply or discard your pending edits before changing page size."));
        co_return;
    }
    TabState state = m_state;
    state.pageSize = size;
    setState(state);
    state.page = 0;
    setState(state);
    setResult(std::nullopt);
    setHasLoaded(false);
    co_await loadPage(false);
}

} // namespace marlox
