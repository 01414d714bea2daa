/*
 * Presents a query result as a table of server sessions. setResult() replaces the rows under a
 * reset, while setCurrent() only changes their colours. Reads of single values go through cell(),
 * which checks the row and translates the shown column into a position in the result; data(),
 * pidAt() and stateAt() build on it.
 */
#include "views/bottom/ServerSessionsModel.h"

#include "model/TextPreview.h"
#include "views/shared/Fonts.h"
#include "views/shared/SystemColors.h"
#include "views/shared/PlainText.h"

#include <QApplication>
#include <QBrush>
#include <QPalette>

namespace marlox {

namespace {

// Where each shown column reads its cell; position 3 (the client) is not shown.
constexpr int kPosition[] = {0, 1, 2, 4, 5, 6, 7};

// The grey of less important text, dark (or light) enough to read on either shade of the
// alternating rows.
QColor secondaryOnRows()
{
    const QPalette palette = QApplication::palette();
    return SystemColors::readableOn(SystemColors::readableOn(SystemColors::secondaryText(nullptr), palette.color(QPalette::AlternateBase)),
                                    palette.color(QPalette::Base));
}

} // namespace

void ServerSessionsModel::setResult(const QueryResult &result)
{
    beginResetModel();
    m_result = result;
    endResetModel();
}

void ServerSessionsModel::setCurrent(bool current)
{
    if (m_current == current)
        return;
    m_current = current;
    // An empty table has no last row to name in the signal. The range stops before the buttons'
    // column, which has no colour of its own, and only the colour role is announced because the
    // texts are unchanged.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, actions - 1), {Qt::ForegroundRole});
}

std::optional<QString> ServerSessionsModel::cell(int row, Column column) const
{
    // kPosition has one entry for each column before `actions`, so that column must be turned away
    // before the lookup.
    if (row < 0 || row >= m_result.rows.size() || column >= actions)
        return std::nullopt;
    // The skipped position shifts the later columns by one: state is column 3 but is read from
    // position 4.
    return m_result.rows.value(row, kPosition[column]);
}

std::optional<QString> ServerSessionsModel::pidAt(int row) const
{
    return cell(row, pid);
}

int ServerSessionsModel::rowOf(const QString &pid) const
{
    // The first match wins. A NULL PID is an empty optional and equals no string, not even an
    // empty one.
    for (int row = 0; row < rowCount(); ++row) {
        if (pidAt(row) == pid)
            return row;
    }
    return -1;
}

std::optional<QString> ServerSessionsModel::stateAt(int row) const
{
    return cell(row, state);
}

int ServerSessionsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_result.rows.size());
}

int ServerSessionsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(Column::columnTotal);
}

QVariant ServerSessionsModel::data(const QModelIndex &index, int role) const
{
    // The buttons' column answers nothing for any role.
    if (!index.isValid() || index.column() == actions)
        return {};
    const auto column = Column(index.column());
    // From here on a NULL cell and an empty one look the same; callers that must tell them apart
    // use pidAt() or stateAt().
    const QString text = cell(index.row(), column).value_or(QString());
    switch (role) {
    case Qt::DisplayRole: return column == query ? TextPreview::oneLine(text) : text;
    // Whole on hover: a narrow pane cuts the other columns for the query's sake.
    case Qt::ToolTipRole: return text.isEmpty() ? QVariant() : QVariant(plainToolTip(text));
    case Qt::ForegroundRole:
        // Tested before the column, so an outdated list is grey throughout, its state column
        // included.
        if (!m_current)
            return QBrush(secondaryOnRows());
        // No value here lets the view draw the text in its palette's ordinary colour.
        if (column != state)
            return {};
        // Exactly "active": any other spelling is some other state.
        return QBrush(text == QStringLiteral("active") ? SystemColors::readableOn(SystemColors::green(), QApplication::palette().color(QPalette::Base))
                                                       : secondaryOnRows());
    case Qt::FontRole:
        if (column == query)
            return Fonts::fixed(12);
        if (column == duration) {
            QFont digits = Fonts::callout();
            digits.setStyleHint(QFont::Monospace);
            return digits;
        }
        return Fonts::callout();
    default: return {};
    }
}

QVariant ServerSessionsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (Column(section)) {
    case pid: return tr("PID");
    case user: return tr("User");
    case app: return tr("App");
    case state: return tr("State");
    case duration: return tr("Duration");
    case wait: return tr("Wait");
    case query: return tr("Query");
    // The buttons' column gets an empty title; the base class would show its number.
    default: return QString();
    }
}

} // namespace marlox
