#pragma once

#include <QString>
#include <QUuid>

#include <functional>

class QWidget;

namespace marlox {

class Session;

// Runs `proceed` at once when nothing would be lost; otherwise asks first in a
// window-modal box that names the loss, with Cancel as the default answer.
void proceedUnlessLossRefused(QWidget *parent, const std::optional<QString> &loss, const QString &question,
                              const QString &actionTitle, std::function<void()> proceed);

// Disconnect as the toolbar and the Connection menu offer it.
void disconnectAsking(QWidget *parent, Session &session);
// Closes tabs as the tab chips and the Close Tab command offer it.
void closeTabAsking(QWidget *parent, Session &session, const QUuid &tab, bool force);
void closeOtherTabsAsking(QWidget *parent, Session &session, const QUuid &except);

} // namespace marlox
