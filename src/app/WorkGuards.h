#pragma once

#include "model/Schema.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace marlox {

class Session;
class TabModel;

// What the user would lose by an action, in words for the question that asks first.
// Nothing means the action loses nothing and needs no question.

// A tab holds staged row edits or a cell being edited.
bool holdsUnappliedEdits(const TabModel &tab);

// Disconnecting lets the server roll back an open transaction and drops every staged
// edit of the session's tabs.
std::optional<QString> disconnectLoss(const Session &session);

// Closing these tabs drops their staged edits and cell edits in progress.
std::optional<QString> tabCloseLoss(const Session &session, const QList<QUuid> &tabs);

// Renaming a table or changing its structure closes the tabs that show it, dropping
// their staged edits.
std::optional<QString> tableChangeLoss(const Session &session, const TableRef &table);

// The tabs "Close Others" would close: every unpinned tab but `except`.
QList<QUuid> otherClosableTabs(const Session &session, const QUuid &except);

} // namespace marlox
