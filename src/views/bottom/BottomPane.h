#pragma once

#include "app/PanelModes.h"

#include <QWidget>

class QAbstractButton;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace marlox {

class AppModel;
class FittedScroll;
class SegmentedControl;
class ToolbarRow;
class Session;

// The switchboard under a connection's tabs: a header choosing one of four views (the
// message log, server activity, query history, saved queries), Clear for the log and
// Hide; under it the chosen view, built afresh on every switch so that its state starts
// over. The mode is the application model's, so it is the same for every connection.
class BottomPane : public QWidget {
    Q_OBJECT

public:
    BottomPane(AppModel &app, Session &session, QWidget *parent = nullptr);

    // The segment of a mode, in the order messages, activity, history, saved.
    QAbstractButton *modeButton(int index) const;
    QWidget *modeView() const { return m_view; }
    // Tall enough for the tallest mode: the height it opens with.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int headerHeight() const;
    QWidget *viewOf(BottomMode mode);
    void showMode();
    void refreshActivityLabel();
    void refreshClear();

    AppModel &m_app;
    Session &m_session;
    ToolbarRow *m_header;
    SegmentedControl *m_modes;
    QPushButton *m_clear;
    QToolButton *m_hide;
    QVBoxLayout *m_stack;
    FittedScroll *m_scroll = nullptr;
    QWidget *m_view = nullptr;
    // The largest least height of the modes' views, each measured once on a view built
    // for it and never shown.
    int m_tallestModeLeast = 0;
};

} // namespace marlox
