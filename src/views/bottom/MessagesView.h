#pragma once

#include <QWidget>

class QListView;
class QStackedLayout;

namespace marlox {

class MessageLogModel;
class Session;

// The connection's message log, oldest first. It opens at the oldest line and follows
// the lines added while it is shown. Rows can be selected and copied (Ctrl+C, or Copy in
// the context menu).
class MessagesView : public QWidget {
    Q_OBJECT

public:
    explicit MessagesView(Session &session, QWidget *parent = nullptr);

    QListView *list() const { return m_list; }
    // The texts of the selected lines, oldest first, one per line.
    QString selectedText() const;
    void copySelection() const;

private:
    void showEmptyOrList();

    Session &m_session;
    MessageLogModel *m_model;
    QListView *m_list;
    QStackedLayout *m_pages;
};

} // namespace marlox
