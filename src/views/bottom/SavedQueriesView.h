#pragma once

#include <QUuid>
#include <QWidget>

#include <QCoroTask>

class QStackedLayout;
class QTableView;

namespace marlox {

class AppModel;
class SavedQueriesModel;
class Session;
struct SavedQuery;

// The saved queries of this connection and of all connections, by name regardless of
// case; reloaded whenever the application's saved-queries counter changes (the list shows
// what it showed until the store has answered, which may first be writing a long history
// entry). A query opens
// in a new query tab titled with its name (double-click) or is deleted.
class SavedQueriesView : public QWidget {
    Q_OBJECT

public:
    SavedQueriesView(AppModel &app, Session &session, QWidget *parent = nullptr);

    QTableView *table() const { return m_table; }
    SavedQueriesModel *model() const { return m_model; }
    bool showsEmptyText() const;
    // What the page shown asks for, not the taller of the two: the empty text its lines,
    // the list its rows' room.
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // Whether the store has yet to answer the newest reload.
    bool isLoading() const { return m_loading; }

    // The context menu's actions on the query it was opened for.
    void open(const SavedQuery &query);
    void deleteQuery(const QUuid &id);

private:
    QCoro::Task<void> reload();
    void showContextMenu(const QPoint &at);

    AppModel &m_app;
    Session &m_session;
    SavedQueriesModel *m_model;
    QTableView *m_table;
    QStackedLayout *m_pages;
    // The newest reload: an older one that answers later is dropped.
    quint64 m_reload = 0;
    bool m_loading = false;
};

} // namespace marlox
