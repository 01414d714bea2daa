#pragma once

#include <QUuid>
#include <QWidget>

class QStackedLayout;
class QTableView;

namespace marlox {

class AppModel;
class SavedQueriesModel;
class Session;
struct SavedQuery;

// The saved queries of this connection and of all connections, by name regardless of
// case; reloaded whenever the application's saved-queries counter changes. A query opens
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

    // The context menu's actions on the query it was opened for.
    void open(const SavedQuery &query);
    void deleteQuery(const QUuid &id);

private:
    void reload();
    void showContextMenu(const QPoint &at);

    AppModel &m_app;
    Session &m_session;
    SavedQueriesModel *m_model;
    QTableView *m_table;
    QStackedLayout *m_pages;
};

} // namespace marlox
