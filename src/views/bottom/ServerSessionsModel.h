#pragma once

#include "model/QueryResult.h"

#include <QAbstractTableModel>

#include <optional>

namespace marlox {

// The server's sessions as the activity query lists them, read by position: PID, User,
// App, State, Duration, Wait, Query, and a last column for the row's buttons. A NULL
// cell reads as empty text.
class ServerSessionsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { pid, user, app, state, duration, wait, query, actions, columnTotal };

    using QAbstractTableModel::QAbstractTableModel;

    void setResult(const QueryResult &result);
    // Whether the rows are the server's sessions as they are now. A list the view waits to
    // read again draws every cell in the secondary colour, "active" too, so that no
    // state reads as current that may have ended meanwhile.
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    // The row's PID cell; nothing when it is NULL or the row does not exist.
    std::optional<QString> pidAt(int row) const;
    // The row of the session with that PID, or -1.
    int rowOf(const QString &pid) const;
    // The row's State cell; nothing when it is NULL or the row does not exist.
    std::optional<QString> stateAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::optional<QString> cell(int row, Column column) const;

    QueryResult m_result;
    bool m_current = true;
};

} // namespace marlox
