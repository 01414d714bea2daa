/*
 * Keeps a stack of pages in step with the selection: the welcome page stays for the widget's
 * lifetime, while a workspace is built for each newly selected session and discarded when the
 * selection moves on. The constructor and every session switch go through the same function, which
 * tears the old workspace down before it adds the next.
 */
#include "views/window/DetailView.h"

#include "session/Session.h"
#include "views/window/ActiveSelection.h"
#include "views/window/ConnectionOverlay.h"
#include "views/window/WelcomeView.h"
#include "views/window/WorkspaceView.h"

namespace marlox {

DetailView::DetailView(ActiveSelection &selection, QWidget *parent)
    : QStackedWidget(parent), m_selection(selection), m_welcome(new WelcomeView(selection.app(), this))
{
    setObjectName(QStringLiteral("DetailView"));
    setMinimumWidth(320);
    addWidget(m_welcome);
    connect(&selection, &ActiveSelection::sessionSwitched, this, &DetailView::follow);
    follow();
}

void DetailView::follow()
{
    Session *session = m_selection.session();
    // Staying on the same session keeps the existing workspace and its widgets.
    if (m_workspace && m_workspace->session() == session)
        return;
    if (m_workspace) {
        // The countdown stops now, not when the old workspace is finally deleted.
        m_workspace->overlay()->setActive(false);
        removeWidget(m_workspace);
        m_workspace->hide();
        m_workspace->deleteLater();
    }
    if (!session) {
        setCurrentWidget(m_welcome);
        return;
    }
    m_workspace = new WorkspaceView(m_selection.app(), *session, this);
    addWidget(m_workspace);
    setCurrentWidget(m_workspace);
}

} // namespace marlox
