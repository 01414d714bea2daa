#include "views/bottom/MessageLogModel.h"

#include "model/TextPreview.h"
#include "session/Session.h"
#include "views/shared/PlainText.h"

namespace marlox {

MessageLogModel::MessageLogModel(Session &session, QObject *parent)
    : QAbstractListModel(parent), m_session(session), m_count(int(session.messages().size()))
{
    if (m_count > 0)
        m_lastID = session.messages().last().id;
    connect(&session, &Session::messagesChanged, this, &MessageLogModel::follow);
}

int MessageLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

const SessionMessage *MessageLogModel::message(int row) const
{
    const QList<SessionMessage> &messages = m_session.messages();
    const qsizetype at = qsizetype(row) + m_shift;
    return at >= 0 && at < messages.size() ? &messages[at] : nullptr;
}

QVariant MessageLogModel::data(const QModelIndex &index, int role) const
{
    const SessionMessage *line = index.isValid() ? message(index.row()) : nullptr;
    if (!line)
        return {};
    switch (role) {
    // A line may carry a statement or a value of any length: the row lays out its start,
    // a copy takes the whole line (wholeTextRole).
    case Qt::DisplayRole: return TextPreview::of(line->text);
    case wholeTextRole: return line->text;
    case Qt::ToolTipRole: return plainToolTip(line->text);
    case timeRole: return line->at;
    case errorRole: return line->isError;
    default: return {};
    }
}

void MessageLogModel::follow()
{
    const QList<SessionMessage> &messages = m_session.messages();
    const int now = int(messages.size());

    // Where the last line the views know about sits in the log now; the lines before it
    // that the views still show were dropped at the front.
    qsizetype lastAt = -1;
    if (m_count > 0) {
        for (qsizetype at = messages.size() - 1; at >= 0; --at) {
            if (messages[at].id == m_lastID) {
                lastAt = at;
                break;
            }
        }
    }
    if (m_count > 0 && lastAt < 0) {
        // Cleared or replaced: nothing the views show is still there.
        beginResetModel();
        m_count = now;
        m_shift = 0;
        m_lastID = now > 0 ? messages.last().id : QUuid();
        endResetModel();
        return;
    }

    const int dropped = m_count > 0 ? m_count - int(lastAt) - 1 : 0;
    if (dropped > 0) {
        m_shift = -dropped;
        beginRemoveRows({}, 0, dropped - 1);
        m_count -= dropped;
        m_shift = 0;
        endRemoveRows();
    }
    if (now > m_count) {
        beginInsertRows({}, m_count, now - 1);
        m_count = now;
        endInsertRows();
        m_lastID = messages.last().id;
        Q_EMIT linesAdded();
    }
}

} // namespace marlox
