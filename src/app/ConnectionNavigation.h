#pragma once

#include "model/ConnectionConfig.h"

#include <QList>
#include <QUuid>

namespace marlox {

class AppModel;

// The one order of saved connections wherever they are listed by name: favourites
// first, then the display name lower-cased in plain code-point order (so "db10" comes
// before "db2"); equal names keep their saved order.
QList<ConnectionConfig> inConnectionOrder(QList<ConnectionConfig> configs);

// Makes the connection the selected one and connects its session, without waiting for
// the connection. An id that names no saved connection is selected and nothing connects.
void selectAndConnect(AppModel &app, const QUuid &connectionID);

} // namespace marlox
