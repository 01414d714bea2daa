#pragma once

#include "session/Session.h"
#include "views/shared/SwapClickGuard.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace marlox {

class AppModel;
class ContentUnavailableView;
class EnvironmentTag;
class SchemaTreeView;
class StatusDot;

// The pane of the selected connection: a header with its status, name, a menu to switch
// connections, its environment and Connect or Disconnect; below it the schema tree while
// connecting or connected, else an empty state. Qt clips children to their parent, so
// nothing of it draws over or takes clicks from the neighbouring panes.
class SidebarView : public QWidget {
    Q_OBJECT

public:
    explicit SidebarView(AppModel &app, QWidget *parent = nullptr);

    // The session shown, or nothing in the no-connection state.
    Session *session() const { return m_session; }
    SchemaTreeView *schemaTree() const { return m_tree; }
    QToolButton *connectButton() const { return m_connect; }
    QToolButton *switchButton() const { return m_switch; }
    QLabel *nameLabel() const { return m_name; }
    StatusDot *statusDot() const { return m_dot; }
    EnvironmentTag *environmentTag() const { return m_tag; }
    // The empty state showing now, or nothing while the tree shows.
    ContentUnavailableView *emptyState() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followSelection();
    void refresh();
    void fitHeader();
    void fillSwitchMenu();

    AppModel &m_app;
    QPointer<Session> m_session;
    QStackedWidget *m_pages;
    ContentUnavailableView *m_noConnection;
    QWidget *m_connectionPage;
    QWidget *m_header;
    StatusDot *m_dot;
    QLabel *m_name;
    QToolButton *m_switch;
    QMenu *m_switchMenu;
    EnvironmentTag *m_tag;
    QToolButton *m_connect;
    // Connect turns into Disconnect under the pointer and back: the rest of a burst of
    // clicks is dropped.
    SwapClickGuard m_connectPresses;
    // The session whose Connect or Disconnect the button shows, and which of the two.
    QPointer<Session> m_connectSession;
    bool m_disconnectShown = false;
    // Whether the button's last press came from the pointer, not from a key.
    bool m_connectByPointer = true;
    QHBoxLayout *m_headerRow = nullptr;
    QStackedWidget *m_body;
    ContentUnavailableView *m_notConnected;
    SchemaTreeView *m_tree = nullptr;
};

// A small filled circle in the colour of the session's state.
class StatusDot : public QWidget {
    Q_OBJECT

public:
    explicit StatusDot(QWidget *parent = nullptr);
    void setColor(const QColor &color);
    const QColor &color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

} // namespace marlox
