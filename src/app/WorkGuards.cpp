/*
 * Words the losses that closing tabs, changing a table or disconnecting would bring. Everything
 * about edits rests on one test, holdsUnappliedEdits: tabsWithEdits applies it to the session's
 * tabs and quotedTitles names those found. The functions only read the session, so an answer holds
 * for the moment of the call.
 */
#include "app/WorkGuards.h"

#include "session/Session.h"
#include "session/TabModel.h"

#include <QStringList>

namespace marlox {

namespace {

QString quotedTitles(const QList<const TabModel *> &tabs)
{
    QStringList titles;
    for (const TabModel *tab : tabs)
        titles.append(QStringLiteral("“") + tab->state().title + QStringLiteral("”"));
    return titles.join(QStringLiteral(", "));
}

// The result follows the order of the session's tabs, not that of `ids`; an id without a tab in
// the session is passed over.
QList<const TabModel *> tabsWithEdits(const Session &session, const QList<QUuid> &ids)
{
    QList<const TabModel *> found;
    for (const TabModel *tab : session.tabs()) {
        if (ids.contains(tab->id()) && holdsUnappliedEdits(*tab))
            found.append(tab);
    }
    return found;
}

QList<QUuid> allTabIDs(const Session &session)
{
    QList<QUuid> ids;
    for (const TabModel *tab : session.tabs())
        ids.append(tab->id());
    return ids;
}

} // namespace

bool holdsUnappliedEdits(const TabModel &tab)
{
    // An open cell editor counts even when nothing is staged yet.
    return !tab.pending().isEmpty() || tab.editingCell().has_value();
}

std::optional<QString> disconnectLoss(const Session &session)
{
    QStringList losses;
    // A bulk write (an import, a copied table) holds a transaction of its own.
    if (session.inTransaction() || session.bulkWriter())
        losses.append(QStringLiteral("The open transaction will be rolled back by the server."));
    const QList<const TabModel *> edited = tabsWithEdits(session, allTabIDs(session));
    if (!edited.isEmpty())
        losses.append(QStringLiteral("Unapplied edits in ") + quotedTitles(edited) + QStringLiteral(" will be discarded."));
    if (losses.isEmpty())
        return std::nullopt;
    // With both losses the text is two sentences, the transaction first.
    return losses.join(u' ');
}

std::optional<QString> tabCloseLoss(const Session &session, const QList<QUuid> &tabs)
{
    const QList<const TabModel *> edited = tabsWithEdits(session, tabs);
    if (edited.isEmpty())
        return std::nullopt;
    return QStringLiteral("Unapplied edits in ") + quotedTitles(edited) + QStringLiteral(" will be discarded.");
}

std::optional<QString> tableChangeLoss(const Session &session, const TableRef &table)
{
    return tabCloseLoss(session, session.tableTabs(table));
}

QList<QUuid> otherClosableTabs(const Session &session, const QUuid &except)
{
    QList<QUuid> ids;
    for (const TabModel *tab : session.tabs()) {
        // An `except` that names no tab of the session spares nothing, so all unpinned tabs are
        // returned.
        if (tab->id() != except && !tab->state().isPinned)
            ids.append(tab->id());
    }
    return ids;
}

} // namespace marlox
