/*
 * Turns a possibly null session into a widget for the caller to place: the pointer is dereferenced
 * only when set, and null gives the placeholder.
 */
#include "views/inspector/InspectorAIMode.h"

#include "views/assistant/AIPanel.h"
#include "views/shared/ContentUnavailableView.h"

namespace marlox {

QWidget *makeAIModeBody(AppModel &app, Session *session, QWidget *parent)
{
    if (session)
        return new AIPanel(app, *session, parent);
    return new ContentUnavailableView(QStringLiteral("No connection"), QStringLiteral("sparkles"),
                                      QStringLiteral("Select a connection to chat about its data."), parent);
}

} // namespace marlox
