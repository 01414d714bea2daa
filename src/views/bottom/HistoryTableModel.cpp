/*
 * Presents a loaded list of history entries to a table view, one row per entry. A loader hands in
 * the entries together with the connection names, and a model reset makes the views read
 * everything again. Each cell request finds its entry by row, then goes through a chain of role
 * checks in which the first match answers, so narrower cases have to stand before wider ones.
 * Texts are built on request from the entry, and nothing is kept per cell.
 */
#include "views/bottom/HistoryTableModel.h"

#include "model/TextPreview.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SystemColors.h"
#include "views/shared/PlainText.h"

#include <QApplication>
#include <QBrush>
#include <QPalette>
#include <QLocale>

namespace marlox {

void HistoryTableModel::setEntries(QList<HistoryEntry> entries, QHash<QUuid, QString> connectionNames)
{
    // Rows and names change inside one reset, so no view pairs new entries with old names.
    // Pointers from entry() end here.
    beginResetModel();
    m_entries = std::move(entries);
    m_connectionNames = std::move(connectionNames);
    endResetModel();
}

// Points into the model's own list, so copy the entry to keep it across a reload. A row outside
// the list, such as the -1 of an invalid index, gives null.
const HistoryEntry *HistoryTableModel::entry(int row) const
{
    return row >= 0 && row < m_entries.size() ? &m_entries[row] : nullptr;
}

QString HistoryTableModel::whenText(const QDateTime &at)
{
    // The locale's own order of day and month and its own clock, with seconds, no year.
    const QLocale locale;
    QString time = locale.timeFormat(QLocale::ShortFormat);
    // A short format without seconds gains them after the minutes: "h:mm AP" becomes "h:mm:ss AP".
    if (!time.contains(QStringLiteral("ss")))
        time.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    // 31 cannot be a month, so the sample starts with it only where the day leads: "31/01/2000"
    // gives "d MMM", while "1/31/00" and "2000-01-31" give "MMM d".
    const QString dayFirstSample = locale.toString(QDate(2000, 1, 31), QLocale::ShortFormat);
    const bool dayFirst = dayFirstSample.startsWith(QStringLiteral("31"));
    const QString date = dayFirst ? QStringLiteral("d MMM") : QStringLiteral("MMM d");
    const QDateTime local = at.toLocalTime();
    return locale.toString(local.date(), date) + QStringLiteral(", ") + locale.toString(local.time(), time);
}

QString HistoryTableModel::connectionName(const HistoryEntry &entry) const
{
    // An entry without a connection and one whose connection has no name in the map both show a
    // dash.
    if (!entry.connectionID)
        return QStringLiteral("—");
    return m_connectionNames.value(*entry.connectionID, QStringLiteral("—"));
}

int HistoryTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int HistoryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(Column::columnTotal);
}

QVariant HistoryTableModel::data(const QModelIndex &index, int role) const
{
    const HistoryEntry *row = index.isValid() ? entry(index.row()) : nullptr;
    if (!row)
        return {};
    const auto column = Column(index.column());
    if (role == Qt::DecorationRole && column == outcome)
        return row->ok ? Icons::colouredInRows(QStringLiteral("checkmark.circle.fill"), SystemColors::green(),
                                               QApplication::palette())
                       : Icons::colouredInRows(QStringLiteral("xmark.circle.fill"), SystemColors::red(),
                                               QApplication::palette());
    if (role == Qt::ForegroundRole) {
        // This has to precede the secondary colour below, which also covers the Rows column and
        // would otherwise grey out a failure.
        if (column == rows && !row->ok)
            return QBrush(SystemColors::readableOn(SystemColors::red(), QApplication::palette().color(QPalette::Base)));
        if (column == connection || column == when || column == duration || column == rows)
            return QBrush(SystemColors::secondaryText(nullptr));
        return {};
    }
    if (role == Qt::FontRole && column == query)
        return Fonts::fixed(12);
    if (role == Qt::ToolTipRole && column == query)
        return plainToolTip(row->sql);
    if (role == Qt::ToolTipRole && column == duration && !row->durationMs)
        return tr("The server answered its whole script at once: this statement has no time of its own.");
    // Its column is narrow for a message and the name of a connection may be long: the
    // tooltip shows what the cell cuts.
    if (role == Qt::ToolTipRole && column == rows && !row->rowCount && row->error)
        return plainToolTip(*row->error);
    if (role == Qt::ToolTipRole && column == connection)
        return plainToolTip(connectionName(*row));
    // Numbers line up on their last digit; an error message reads from the left.
    if (role == Qt::TextAlignmentRole && (column == duration || (column == rows && row->rowCount)))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case query: return TextPreview::oneLine(row->sql);
    case connection: return connectionName(*row);
    case when: return whenText(row->startedAt);
    // The test is for presence, not for zero: a measured 0 shows as "0 ms", and only a missing
    // time as a dash.
    case duration: return row->durationMs ? QString::number(*row->durationMs) + QStringLiteral(" ms") : QStringLiteral("—");
    // A count wins over an error; with neither, the cell is empty.
    case rows: return row->rowCount ? QString::number(*row->rowCount) : TextPreview::oneLine(row->error.value_or(QString()));
    default: return {};
    }
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The title of Rows stays on the right even above error messages, which the cells align left.
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole
        && (section == duration || section == rows))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (Column(section)) {
    case query: return tr("Query");
    case connection: return tr("Connection");
    case when: return tr("When");
    case duration: return tr("Duration");
    case rows: return tr("Rows");
    // The outcome column shows only an icon and has no title.
    default: return QString();
    }
}

} // namespace marlox
