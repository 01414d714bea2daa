#pragma once

#include <QWidget>

#include <QCoroTask>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace marlox {

class AppModel;
class HistoryTableModel;
class Session;
struct HistoryEntry;

// The query history, newest first, at most 500 entries: narrowed by a search of the SQL
// and, while the box is ticked, to this connection. Reloaded from the store whenever the
// search, the box or the application's history counter changes; the list shows what it
// showed until the store has answered, which may first be writing a long statement. An entry opens in a new
// query tab (double-click), is copied or deleted; the whole history can be cleared.
class HistoryView : public QWidget {
    Q_OBJECT

public:
    HistoryView(AppModel &app, Session &session, QWidget *parent = nullptr);

    static constexpr qint64 kLimit = 500;

    QLineEdit *searchField() const { return m_search; }
    QCheckBox *onlyThisConnection() const { return m_onlyThisConnection; }
    QTableView *table() const { return m_table; }
    HistoryTableModel *model() const { return m_model; }
    // Whether the store has yet to answer the newest reload.
    bool isLoading() const { return m_loading; }

    // The context menu's actions on the entry it was opened for.
    void openInNewTab(const HistoryEntry &entry);
    void copySQL(const HistoryEntry &entry);
    void deleteEntry(qint64 id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static constexpr int kConnectionWidth = 120;
    static constexpr int kRowsWidth = 160;
    static constexpr int kLeastQueryLetters = 24;

    QCoro::Task<void> reload();
    void fitColumns();
    // The width at which Rows shows its title and every count whole.
    int leastRowsWidth() const;
    // The width that shows every cell of the column whole, or some width past `atMost`.
    int widestText(int column, int atMost) const;
    void clearHistory();
    void showContextMenu(const QPoint &at);

    AppModel &m_app;
    Session &m_session;
    QLineEdit *m_search;
    QCheckBox *m_onlyThisConnection;
    QPushButton *m_clear;
    QTableView *m_table;
    HistoryTableModel *m_model;
    // The newest reload: an older one that answers later is dropped.
    quint64 m_reload = 0;
    bool m_loading = false;
};

} // namespace marlox
