/*
 * Puts a question between a command and the work it would discard. Each command computes its
 * possible loss first and hands it over with the action as a callback, which runs immediately
 * without a loss, or later when the user confirms. Because the answer may come much later, the
 * callbacks hold the session through a guarded pointer and do nothing once it is gone.
 */
#include "views/window/LossConfirmation.h"

#include "app/WorkGuards.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "views/shared/PlainText.h"
#include "views/shared/SheetParts.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace marlox {

void proceedUnlessLossRefused(QWidget *parent, const std::optional<QString> &loss, const QString &question,
                              const QString &actionTitle, std::function<void()> proceed)
{
    // An empty optional means nothing to lose. The callback then runs before this function
    // returns, whereas with a question it runs after.
    if (!loss) {
        proceed();
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, question, QString(), QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("lossConfirmation"));
    setPlainTexts(*box, question, *loss);
    SheetParts::fitToTitle(*box);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *confirm = box->addButton(actionTitle, QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    // Escape, or closing the box, counts as Cancel.
    box->setEscapeButton(cancel);
    // The signal comes for either button, so the one clicked is compared with the confirming one.
    // The box is shown without blocking, so the lambda has to own the callback.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [confirm, proceed = std::move(proceed)](QAbstractButton *clicked) {
                         if (clicked == confirm)
                             proceed();
                     });
    box->open();
}

void disconnectAsking(QWidget *parent, Session &session)
{
    QPointer<Session> target(&session);
    proceedUnlessLossRefused(parent, disconnectLoss(session),
                             QStringLiteral("Disconnect from ") + session.config().displayName() + QStringLiteral("?"),
                             QStringLiteral("Disconnect"), [target] {
                                 if (target)
                                     target->disconnect();
                             });
}

void closeTabAsking(QWidget *parent, Session &session, const QUuid &tab, bool force)
{
    const TabModel *model = session.tab(tab);
    // A close that will not happen loses nothing: an unforced close keeps a pinned tab.
    const bool closes = model && (force || !model->state().isPinned);
    QPointer<Session> target(&session);
    proceedUnlessLossRefused(parent, closes ? tabCloseLoss(session, {tab}) : std::nullopt,
                             QStringLiteral("Close the tab and discard its edits?"), QStringLiteral("Close Tab"),
                             [target, tab, force] {
                                 if (target)
                                     target->close(tab, force);
                             });
}

void closeOtherTabsAsking(QWidget *parent, Session &session, const QUuid &except)
{
    QPointer<Session> target(&session);
    // The loss is counted over just the tabs that can be closed, leaving out the excepted one.
    proceedUnlessLossRefused(parent, tabCloseLoss(session, otherClosableTabs(session, except)),
                             QStringLiteral("Close the other tabs and discard their edits?"),
                             QStringLiteral("Close Others"), [target, except] {
                                 if (target)
                                     target->closeOtherTabs(except);
                             });
}

} // namespace marlox
