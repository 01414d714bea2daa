#pragma once

class QWidget;

namespace marlox {

class AppModel;
class Session;

// The body of the inspector column in AI mode, for the selected connection's session
// (none when no connection is selected): the assistant panel, or a placeholder that
// says why there is none. The one place where the AI mode's content is made.
QWidget *makeAIModeBody(AppModel &app, Session *session, QWidget *parent);

} // namespace marlox
