#pragma once

#include "session/Session.h"
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QSplitter;

namespace marlox {

class AppModel;
class ConnectionOverlay;
class TabBarView;

// One session's workspace in the detail area: the tab bar, the active tab's content
// with the connection overlay over it while the session is not live, and the bottom
// pane below in a vertical split.
class WorkspaceView : public QWidget {
    Q_OBJECT

public:
    WorkspaceView(AppModel &app, Session &session, QWidget *parent = nullptr);

    Session *session() const { return m_session; }
    TabBarView *tabBar() const { return m_tabBar; }
    ConnectionOverlay *overlay() const { return m_overlay; }
    // The active tab's content, or the "No open tabs" view.
    QWidget *content() const { return m_content; }
    QWidget *bottomPane() const { return m_bottom; }

    // Whether the session counts as live: connected and holding a connection.
    static bool isLive(const Session &session);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showActiveTab();
    void refreshOverlay();
    void refreshBottom();
    void keepContentsLeast();
    void placeBottom();
    void placeBottomSoon();

    AppModel &m_app;
    QPointer<Session> m_session;
    TabBarView *m_tabBar;
    QSplitter *m_split;
    QWidget *m_upper;
    QWidget *m_content = nullptr;
    std::optional<QUuid> m_contentTab;
    bool m_hasContent = false;
    ConnectionOverlay *m_overlay;
    QWidget *m_bottom = nullptr;
    // Whether the user has dragged the bottom pane's divider since it opened: until then
    // its height follows the window.
    bool m_bottomDragged = false;
    bool m_placementDue = false;
};

} // namespace marlox
