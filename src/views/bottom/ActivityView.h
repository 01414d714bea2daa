#pragma once

#include "concurrency/CancelToken.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QCheckBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QTableView;

namespace marlox {

class ElidedLabel;
class ServerSessionsModel;
class Session;
struct QueryResult;

// What the connection runs for the user now, and, on every engine but SQLite, which
// sessions its server has open: loaded when shown, on Refresh and, while "Auto-refresh"
// is ticked, 5 seconds after each load ends. A server session's query can be cancelled,
// or the session terminated after a confirmation; neither reaches the query history.
class ActivityView : public QWidget {
    Q_OBJECT

public:
    explicit ActivityView(Session &session, QWidget *parent = nullptr);
    ~ActivityView() override;

    static constexpr int kAutoRefreshSeconds = 5;
    // After a Cancel or Terminate the list is loaded again until the session's row shows
    // the request took effect, this often at most, 200 ms apart: the server acts on a
    // request a moment after it answers it.
    static constexpr int kFollowLooks = 10;

    QTableView *serverTable() const { return m_table; }
    ServerSessionsModel *serverModel() const { return m_model; }
    // The dialog asking to terminate a session, while it is open.
    QMessageBox *terminateDialog() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The server is first asked when the view first shows: one built only to be measured
    // asks it nothing.
    void showEvent(QShowEvent *event) override;

private:
    // Held by each load and each Cancel or Terminate request while it is under way: it
    // goes through the session's one connection, behind the statements that connection
    // was running when it was asked for, and the view says so while they run.
    class ConnectionUse {
    public:
        explicit ConnectionUse(ActivityView *view);
        ~ConnectionUse();
        ConnectionUse(const ConnectionUse &) = delete;
        ConnectionUse &operator=(const ConnectionUse &) = delete;

    private:
        QPointer<ActivityView> m_view;
    };

    // Each refresh owns what it needs: the Refresh, Cancel and Terminate tasks may end
    // after the view is gone, and then change nothing.
    static QCoro::Task<void> refresh(QPointer<ActivityView> view);
    static QCoro::Task<void> refreshLoop(QPointer<ActivityView> view, CancelToken stop);
    static QCoro::Task<void> stopServerSession(QPointer<ActivityView> view, QPointer<Session> session, QString pid,
                                               bool terminate);
    void restartRefreshLoop();
    void showServer(const std::optional<QueryResult> &result);
    void showServerError(const std::optional<QString> &message);
    // Shows the waiting line, and the list as an earlier one, while a load or request
    // waits behind a statement of the session.
    void showWaiting();
    void placeRowButtons();
    // Fits the columns to the pane's width: the query keeps a few words where the others
    // can give way for it, narrowed or left out, and where they cannot, the row's buttons
    // stand first.
    void placeColumns();
    // A column's title or its widest text, whichever is wider.
    int contentWidth(int column) const;
    // The list takes whole rows of the room it has, at least a few, the rest staying empty
    // under it, and a sideways scroll bar's room only while it scrolls sideways: a row cut
    // at the pane's bottom cut its buttons in half.
    void fitListToWholeRows();
    void askToTerminate(const QString &pid);

    Session &m_session;
    QCheckBox *m_autoRefresh = nullptr;
    QPushButton *m_refresh = nullptr;
    QLabel *m_serverError = nullptr;
    QWidget *m_waitingLine = nullptr;
    ElidedLabel *m_waiting = nullptr;
    int m_connectionUses = 0;
    // The statements the loads and requests under way wait behind.
    QSet<QUuid> m_waitingBehind;
    QDateTime m_readAt; // when the list shown was read
    QWidget *m_content = nullptr;
    QTableView *m_table = nullptr;
    ServerSessionsModel *m_model = nullptr;
    QPointer<QMessageBox> m_confirm;
    CancelToken m_loop;
};

} // namespace marlox
