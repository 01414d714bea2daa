#pragma once

#include "model/DatabaseError.h"
#include "views/table/BusySheet.h"

#include <QPointer>
#include <QUuid>

#include <QCoroTask>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace marlox {

class ErrorBanner;
class ExactTextArea;
class Session;

// Shows the connection's newest saved row change and restores it. The session checks
// the rows and keeps the change on any failure; the sheet shows that failure and stays.
class RowUndoSheet : public BusySheet {
    Q_OBJECT

public:
    explicit RowUndoSheet(Session *session, QWidget *parent = nullptr);

    QPushButton *undoButton() const { return m_undo; }
    QLabel *headline() const { return m_headline; }
    QLabel *summary() const { return m_summary; }
    ExactTextArea *sql() const { return m_sql; }
    const std::optional<DatabaseError> &error() const { return m_error; }

private:
    void refresh();
    void busyChanged() override;
    QCoro::Task<void> undo();

    QPointer<Session> m_session;
    std::optional<DatabaseError> m_error;
    QWidget *m_entry;
    QLabel *m_headline;
    QLabel *m_summary;
    // The reversing statements carry the old values, of any length: the area shows them
    // while the window keeps answering, and they are written again only for another entry.
    ExactTextArea *m_sql;
    QUuid m_shownEntry;
    QVBoxLayout *m_errorSlot;
    ErrorBanner *m_banner = nullptr;
    QPushButton *m_cancel;
    QPushButton *m_undo;
};

} // namespace marlox
