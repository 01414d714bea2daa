#pragma once

#include "session/Session.h"
#include "session/TabModel.h"
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QDialog;
class QWidget;

namespace marlox {

class ActiveSelection;
class AppModel;

// Presents the sheets of the main window, one at a time: each request field of the
// application model and the active table tab's apply and undo requests open their sheet
// (window-modal, with open()); a sheet that finishes clears its field, and a field
// cleared elsewhere closes its sheet. A request for a connection whose session is gone
// is cleared without showing anything.
class SheetHost : public QObject {
    Q_OBJECT

public:
    SheetHost(ActiveSelection &selection, QWidget *window);

    // The sheet on screen, if any.
    QDialog *currentSheet() const { return m_sheet; }

private:
    // What a sheet works on: the model, and the session and tab of its request.
    struct Target {
        AppModel *app = nullptr;
        QPointer<Session> session;
        QPointer<TabModel> tab;
    };
    struct Entry {
        std::function<bool(const Target &)> requested;
        std::function<void(const Target &)> clear;
        // Nothing when the request's session is gone.
        std::function<QDialog *(const Target &, QWidget *parent)> create;
    };

    void update();
    void finished();
    Target currentTarget() const;
    static QList<Entry> entries();

    ActiveSelection &m_selection;
    QWidget *m_window;
    QList<Entry> m_entries;
    QPointer<QDialog> m_sheet;
    qsizetype m_open = -1;
    Target m_openTarget;
    bool m_updating = false;
};

} // namespace marlox
