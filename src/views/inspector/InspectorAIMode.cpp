#include "views/inspector/InspectorAIMode.h"

#include "views/shared/ContentUnavailableView.h"

namespace marlox {

QWidget *makeAIModeBody(AppModel &, Session *, QWidget *parent)
{
    // No local language model layer exists in this build, so the assistant is never
    // available.
    return new ContentUnavailableView(
        QStringLiteral("AI assistant unavailable"), QStringLiteral("sparkles"),
        QStringLiteral("The optional on-device assistant needs a local language model. Database connections, "
                       "queries and editing work on this computer."),
        parent);
}

} // namespace marlox
