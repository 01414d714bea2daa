#pragma once

#include "session/Session.h"
#include "session/TabModel.h"
#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace marlox {

class CapsuleBadge;
class ElidedLabel;
class Spinner;

// One open tab in the tab bar: kind symbol, title cut in the middle, count of staged
// changes, a spinner while it works, and the close (or unpin) button; a secondary click
// opens the pin, close, close others and duplicate menu.
class TabChip : public QWidget {
    Q_OBJECT

public:
    TabChip(TabModel &tab, Session &session, QWidget *parent = nullptr);

    TabModel *tab() const { return m_tab; }
    bool isSelectedChip() const;
    // The count badge, the select area and the close button, for the bar and for tests.
    CapsuleBadge *countBadge() const { return m_count; }
    QWidget *selectArea() const { return m_select; }
    QToolButton *closeButton() const { return m_close; }
    // The context menu's actions, in order, as a secondary click shows them.
    QList<QAction *> menuActions();
    // Tints the chip as the one under the pointer, or not: the bar follows the pointer,
    // which the chips also move under.
    void setHovered(bool hovered);

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void record(const QString &action);
    void select();
    void closeClicked();

    QPointer<TabModel> m_tab;
    QPointer<Session> m_session;
    QWidget *m_select;
    QLabel *m_symbol;
    ElidedLabel *m_title;
    CapsuleBadge *m_count;
    Spinner *m_spinner;
    QToolButton *m_close;
    bool m_hovering = false;
};

} // namespace marlox
