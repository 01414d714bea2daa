#pragma once

#include "store/HistoryEntry.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QUuid>

namespace marlox {

// The history rows as last loaded: outcome, query on one line (the stored text as its
// tooltip), connection, time, duration and row count or error.
class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { outcome, query, connection, when, duration, rows, columnTotal };

    using QAbstractTableModel::QAbstractTableModel;

    // `connectionNames` gives each saved connection's display name.
    void setEntries(QList<HistoryEntry> entries, QHash<QUuid, QString> connectionNames);
    const QList<HistoryEntry> &entries() const { return m_entries; }
    const HistoryEntry *entry(int row) const;

    // Abbreviated month, day and time with seconds, in the user's locale and zone.
    static QString whenText(const QDateTime &at);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString connectionName(const HistoryEntry &entry) const;

    QList<HistoryEntry> m_entries;
    QHash<QUuid, QString> m_connectionNames;
};

} // namespace marlox
