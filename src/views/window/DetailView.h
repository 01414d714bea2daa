#pragma once

#include <QPointer>
#include <QStackedWidget>

#include "views/window/WorkspaceView.h"

namespace marlox {

class ActiveSelection;
class WelcomeView;

// The centre pane: the selected session's workspace, or the welcome screen when no
// connection is selected.
class DetailView : public QStackedWidget {
    Q_OBJECT

public:
    explicit DetailView(ActiveSelection &selection, QWidget *parent = nullptr);

    WelcomeView *welcome() const { return m_welcome; }
    WorkspaceView *workspace() const { return m_workspace; }

private:
    void follow();

    ActiveSelection &m_selection;
    WelcomeView *m_welcome;
    QPointer<WorkspaceView> m_workspace;
};

} // namespace marlox
