/*
 * Loads the section of a table tab that the user settles on. loadSelectedSection cancels the load
 * before it and starts runSectionLoad, which waits briefly and then either loads the data page or
 * passes the section to loadStructure. Structure sections are remembered per connection, so
 * returning to one costs no query. Tokens, request ids and the connection generation together keep
 * a late answer from replacing newer content.
 */
#include "session/TabModel.h"

#include "concurrency/OwnedSleep.h"
#include "session/Session.h"

#include <QPointer>

#include <chrono>

namespace marlox {

namespace {

using namespace std::chrono_literals;

// How long the user must stay on a section before it loads: passing through sections
// quickly reaches the database for none of them.
constexpr auto kSectionPause = 300ms;
constexpr auto kPageLoadPoll = 20ms;

const QString kDataSection = QStringLiteral("data");
const QString kStructureSection = QStringLiteral("structure");
const QString kIndexesSection = QStringLiteral("indexes");
const QString kDDLSection = QStringLiteral("ddl");

} // namespace

QCoro::Task<void> TabModel::loadSelectedSection()
{
    cancelSectionLoad();
    // Read after the cancel, so that it names this load; if it differs at the end, a newer load
    // owns the stored token and it must not be cleared.
    const QUuid loadID = m_sectionLoadID;
    const CancelToken token = CancelToken::create();
    setSectionLoad(token);

    const QPointer<TabModel> self(this);
    co_await runSectionLoad(token);
    if (self && m_sectionLoadID == loadID)
        setSectionLoad(std::nullopt);
}

QCoro::Task<void> TabModel::runSectionLoad(CancelToken cancel)
{
    const QPointer<TabModel> self(this);
    const QString section = m_state.segment;
    co_await sleepWhileAlive(this, kSectionPause);
    // The section is compared with the one seen before the pause, so a user who has moved on in
    // these 300 ms triggers no query.
    if (!self || cancel.isCancelled() || m_state.segment != section)
        co_return;

    setPresentedSection(section);
    if (section == kDataSection) {
        // loadPage would only leave a reload request while another load is running, so this waits
        // for it first and then skips the query if that load has filled the page.
        co_await waitForPageLoad(cancel);
        if (!self || cancel.isCancelled() || m_hasLoaded)
            co_return;
        co_await loadPage(true, cancel);
        co_return;
    }
    co_await loadStructure(section, cancel);
}

QCoro::Task<void> TabModel::waitForPageLoad(CancelToken cancel)
{
    const QPointer<TabModel> self(this);
    // Polls every 20 ms and ends on cancellation or when the model is gone, so callers must check
    // both afterwards.
    while (self && m_loading && !cancel.isCancelled())
        co_await sleepWhileAlive(this, kPageLoadPoll);
}

QCoro::Task<void> TabModel::loadStructure(QString section, CancelToken cancel)
{
    if (m_state.kind.kind != TabKind::table)
        co_return;
    const TableRef table = m_state.kind.tableRef;
    // The shared pointer keeps this connection alive across the awaits, even if the session
    // replaces its own.
    const std::shared_ptr<DatabaseConnection> connection = m_session->connection();
    if (!connection)
        co_return;

    const QUuid generation = m_session->connectionGeneration();
    // Sections loaded over an earlier connection are forgotten, as the schema may differ on the
    // new one.
    if (m_structureGeneration != generation) {
        setLoadedStructureSections({});
        setStructureGeneration(generation);
    }
    const QUuid request = QUuid::createUuid();
    setStructureRequest(request);
    // An earlier request no longer matches the new id and will not clear the flag, so it is
    // cleared here, before the return for sections already loaded.
    setStructureLoading(false);
    if (m_loadedStructureSections.contains(section))
        co_return;

    setStructureLoading(true);
    const QPointer<TabModel> self(this);
    const QPointer<Session> session(m_session);
    const auto current = [&] {
        return self && session && m_structureRequest == request && m_session->connectionGeneration() == generation;
    };

    std::optional<QList<IndexInfo>> indexes;
    std::optional<QString> ddl;
    try {
        // The structure section shows the column metadata that paging also uses, so it queries
        // only if a page load has not brought it yet.
        if (section == kStructureSection && m_columnsInfo.isEmpty()) {
            co_await loadMetadata(cancel);
            if (!self)
                co_return;
        }
        cancel.throwIfCancelled();
        if (section == kIndexesSection) {
            indexes = co_await connection->indexes(table, cancel);
            cancel.throwIfCancelled();
        }
        if (section == kDDLSection) {
            ddl = co_await connection->tableDDL(table, cancel);
            cancel.throwIfCancelled();
        }
        if (current()) {
            if (indexes)
                setIndexesInfo(*indexes);
            if (ddl)
                setDdl(*ddl);
            // The section is marked as loaded only after its data is stored; a failed or cancelled
            // load leaves it unmarked and the next visit tries again.
            QSet<QString> loaded = m_loadedStructureSections;
            loaded.insert(section);
            setLoadedStructureSections(loaded);
        }
    } catch (const TaskCancelled &) {
    } catch (const DatabaseError &error) {
        if (current() && !cancel.isCancelled()) {
            setError(error);
            // The session is given the connection that failed, not whichever one it holds by now.
            m_session->handleConnectionFailure(error, connection.get());
        }
    } catch (const std::exception &error) {
        if (current() && !cancel.isCancelled())
            setError(DatabaseError(QString::fromUtf8(error.what())));
    }
    // Runs after success, failure and cancellation alike, but leaves the flag to a newer request
    // if there is one.
    if (self && m_structureRequest == request)
        setStructureLoading(false);
}

} // namespace marlox
