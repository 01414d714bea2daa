#pragma once

#include <QAbstractListModel>
#include <QUuid>

namespace marlox {

class Session;
struct SessionMessage;

// The session's message log as list rows, read from the log itself: nothing is copied.
// Lines added at the end arrive as inserted rows and lines the log let go of at the
// front as removed rows, so a selection stays on its lines.
class MessageLogModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { timeRole = Qt::UserRole + 1, errorRole, wholeTextRole };

    explicit MessageLogModel(Session &session, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const SessionMessage *message(int row) const;

Q_SIGNALS:
    // Lines were appended to the log.
    void linesAdded();

private:
    void follow();

    Session &m_session;
    // What the views were last told: the row count, and where the log's current lines
    // begin relative to those rows while rows are being removed.
    int m_count = 0;
    int m_shift = 0;
    QUuid m_lastID;
};

} // namespace marlox
