/*
 * Flattens the saved connections into the rows a list view shows, with a header row before the
 * connections of each named folder. Signals from the application model and from the watched
 * sessions lead to rebuild(), which filters and groups the configs and replaces the rows within
 * one model reset. data() takes names and ids from those rows but asks the application model for
 * the selection and session state at the moment of the call. The session watch has to be renewed
 * whenever the set of sessions changes.
 */
#include "views/sidebar/ConnectionRailModel.h"

#include "app/AppModel.h"
#include "app/ConnectionNavigation.h"
#include "session/Session.h"
#include "views/sidebar/RailRow.h"
#include "views/shared/PlainText.h"

#include <algorithm>

namespace marlox {

ConnectionRailModel::ConnectionRailModel(AppModel &app, QObject *parent) : QAbstractListModel(parent), m_app(app)
{
    connect(&app, &AppModel::configsChanged, this, &ConnectionRailModel::rebuild);
    connect(&app, &AppModel::selectedConnectionIDChanged, this, &ConnectionRailModel::rebuild);
    // The watch is renewed before the rows, so that a session which has just appeared also reports
    // its later state changes.
    connect(&app, &AppModel::sessionsChanged, this, [this] {
        watchSessions();
        rebuild();
    });
    watchSessions();
    rebuild();
}

QList<RailGroup> ConnectionRailModel::groups(const QList<ConnectionConfig> &configs, const QString &search)
{
    const QString query = search.trimmed();
    QList<RailGroup> groups;
    for (const ConnectionConfig &config : inConnectionOrder(configs)) {
        if (!query.isEmpty()) {
            const bool found = config.displayName().contains(query, Qt::CaseInsensitive)
                || config.host.contains(query, Qt::CaseInsensitive)
                || config.database.contains(query, Qt::CaseInsensitive)
                || config.folder.contains(query, Qt::CaseInsensitive);
            if (!found)
                continue;
        }
        // Groups are created as their folder first turns up, and items are appended in connection
        // order. Configs in folders B, none, B give B with two items and then the no-folder group;
        // the sort below swaps the two.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const RailGroup &g) { return g.folder == config.folder; });
        if (group == groups.end())
            groups.append({config.folder, {config}});
        else
            group->items.append(config);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const RailGroup &a, const RailGroup &b) {
        // When just one of the two folders is empty, that one goes first. Otherwise code points
        // decide, so "Z" (U+005A) stands before "a" (U+0061).
        if (a.folder.isEmpty() != b.folder.isEmpty())
            return a.folder.isEmpty();
        return a.folder.toUcs4() < b.folder.toUcs4();
    });
    return groups;
}

void ConnectionRailModel::setSearch(const QString &search)
{
    if (m_search == search)
        return;
    m_search = search;
    rebuild();
}

void ConnectionRailModel::watchSessions()
{
    // A session destroyed since the last watch has become a null pointer here and is skipped. The
    // others are disconnected first, as a session that remains would otherwise be connected twice
    // and rebuild twice per change.
    for (const QPointer<QObject> &session : std::as_const(m_watched)) {
        if (session)
            disconnect(session, nullptr, this, nullptr);
    }
    m_watched.clear();
    for (Session *session : m_app.sessions()) {
        connect(session, &Session::stateChanged, this, &ConnectionRailModel::rebuild);
        m_watched.append(session);
    }
}

void ConnectionRailModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    for (const RailGroup &group : groups(m_app.configs(), m_search)) {
        // Connections without a folder get no header. Two of them and one in "Work" make four
        // rows: two connections, the header, one connection.
        if (!group.folder.isEmpty())
            m_rows.append({group.folder, std::nullopt});
        for (const ConnectionConfig &config : group.items)
            m_rows.append({QString(), config});
    }
    endResetModel();
}

int ConnectionRailModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

std::optional<ConnectionConfig> ConnectionRailModel::config(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return std::nullopt;
    return m_rows.at(index.row()).config;
}

Qt::ItemFlags ConnectionRailModel::flags(const QModelIndex &index) const
{
    // A header stays enabled but cannot be selected.
    if (config(index))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled;
}

QVariant ConnectionRailModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    if (!row.config) {
        switch (role) {
        case Qt::DisplayRole:
            return row.header;
        case IsHeaderRole:
            return true;
        default:
            return {};
        }
    }
    const ConnectionConfig &config = *row.config;
    const bool selected = m_app.selectedConnectionID() == config.id;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return config.displayName();
    case Qt::AccessibleDescriptionRole:
        return selected ? QStringLiteral("Selected connection") : QStringLiteral("Connection");
    case Qt::ToolTipRole:
        return plainToolTip(RailRow::helpText(config));
    case IsHeaderRole:
        return false;
    case ConnectionIDRole:
        return config.id;
    case SelectedRole:
        return selected;
    case SymbolRole:
        return RailRow::symbol(config);
    case StatusRole: {
        const auto sessions = m_app.sessions();
        const auto found = std::find_if(sessions.cbegin(), sessions.cend(),
                                        [&](const Session *session) { return session->id() == config.id; });
        // The kind is passed as a plain number, and -1 tells "no session" apart from its values.
        return found == sessions.cend() ? -1 : int((*found)->state().kind());
    }
    default:
        return {};
    }
}

} // namespace marlox
