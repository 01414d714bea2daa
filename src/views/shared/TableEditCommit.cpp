#include "views/shared/TableEditCommit.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace marlox {

std::function<void()> focusedTableEditCommit()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto *committer = dynamic_cast<TableEditCommitter *>(w)) {
            // The action may run after the editor is gone (the apply sheet opens later).
            QPointer<QWidget> guard(w);
            return [guard, committer] {
                if (guard)
                    committer->commitTableEdit();
            };
        }
    }
    return {};
}

} // namespace marlox
