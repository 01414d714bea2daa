#pragma once

#include "model/ConnectionConfig.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>

namespace marlox {

class AppModel;

// One folder of the rail: the folder text ("" for connections without one) and its
// connections in connection order.
struct RailGroup {
    QString folder;
    QList<ConnectionConfig> items;

    friend bool operator==(const RailGroup &, const RailGroup &) = default;
};

// The rail's list: a header line per named folder followed by its connection rows,
// rebuilt from the application model whenever the connections, the selection, a
// session's state or the search change.
class ConnectionRailModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IsHeaderRole = Qt::UserRole + 1,
        ConnectionIDRole,
        SelectedRole,
        SymbolRole, // the leading symbol's name
        StatusRole, // SessionState::Kind, or -1 without a session
    };

    explicit ConnectionRailModel(AppModel &app, QObject *parent = nullptr);

    // The saved connections that match the search (trimmed; the display name, host,
    // database or folder contain it, ignoring case), grouped by folder: the no-folder
    // group first, the others by folder text, case-sensitive.
    static QList<RailGroup> groups(const QList<ConnectionConfig> &configs, const QString &search);

    void setSearch(const QString &search);
    const QString &search() const { return m_search; }
    bool isEmpty() const { return m_rows.isEmpty(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The connection of a row; nothing for a header.
    std::optional<ConnectionConfig> config(const QModelIndex &index) const;

private:
    struct Row {
        QString header; // set for a folder header
        std::optional<ConnectionConfig> config;
    };

    void rebuild();
    void watchSessions();

    AppModel &m_app;
    QString m_search;
    QList<Row> m_rows;
    QList<QPointer<QObject>> m_watched;
};

} // namespace marlox
