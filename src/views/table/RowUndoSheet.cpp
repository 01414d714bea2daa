/*
 * Asks the user to confirm the undoing of the newest saved row change, showing what it touches and
 * the SQL that reverses it. Session signals and changes of the busy state both lead to refresh(),
 * which redraws the text and the buttons from the session's history. A click marks the sheet busy
 * and starts undo(), a coroutine that waits for the session, then either closes the sheet or puts
 * an error banner in it. The session and the sheet can each go away on their own, so both are held
 * through guarded pointers.
 */
#include "views/table/RowUndoSheet.h"

#include "model/RowUndoEntry.h"
#include "session/Session.h"
#include "views/shared/ErrorBanner.h"
#include "views/shared/ExactTextArea.h"
#include "views/shared/Fonts.h"
#include "views/shared/SheetParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace marlox {

namespace {
// Adds a plain "s" for every count but 1: "1 saved action", "3 saved actions", "0 saved actions".
// It suits only words with a regular plural.
QString plural(qsizetype count, const QString &word)
{
    return QString::number(count) + u' ' + word + (count == 1 ? QString() : QStringLiteral("s"));
}
} // namespace

RowUndoSheet::RowUndoSheet(Session *session, QWidget *parent) : BusySheet(parent), m_session(session)
{
    setObjectName(QStringLiteral("rowUndoSheet"));
    setWindowTitle(tr("Undo Row Change"));
    QVBoxLayout *stack = SheetParts::setUp(*this, 600, 12);
    stack->setContentsMargins(18, 18, 18, 18);

    m_entry = new QWidget(this);
    auto *entry = new QVBoxLayout(m_entry);
    entry->setContentsMargins(0, 0, 0, 0);
    entry->setSpacing(12);
    m_headline = new QLabel(m_entry);
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setObjectName(QStringLiteral("headline"));
    m_headline->setFont(Fonts::headline());
    m_summary = new QLabel(m_entry);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setFont(Fonts::callout());
    m_summary->setWordWrap(true);
    auto *check = new QLabel(tr("Tovarin checks the saved row values first. If a row has changed since, the entire "
                                "undo is cancelled."),
                             m_entry);
    check->setFont(Fonts::callout());
    check->setWordWrap(true);
    SheetParts::makeSecondary(*check);
    m_sql = new ExactTextArea(m_entry);
    m_sql->setObjectName(QStringLiteral("undoSQL"));
    m_sql->setReadOnly(true);
    // The SQL cannot be edited, but it can still be selected and copied with the mouse or the
    // keyboard.
    m_sql->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_sql->setFont(Fonts::fixed(12));
    m_sql->document()->setDocumentMargin(10);
    m_sql->setFixedHeight(180);
    for (QWidget *item : {static_cast<QWidget *>(m_headline), static_cast<QWidget *>(m_summary),
                          static_cast<QWidget *>(check), static_cast<QWidget *>(m_sql)})
        entry->addWidget(item);
    stack->addWidget(m_entry);

    // An empty place between the entry and the buttons, where undo() puts its banner, so that an
    // error appears there and not below the buttons.
    m_errorSlot = new QVBoxLayout;
    stack->addLayout(m_errorSlot);

    auto *buttons = new QHBoxLayout;
    auto *ends = new QLabel(tr("Undo history ends when you disconnect."), this);
    ends->setFont(Fonts::caption());
    SheetParts::makeSecondary(*ends);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    // Keeps Cancel from becoming the dialog's default button when it gets the focus.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &RowUndoSheet::reject);
    m_undo = new QPushButton(this);
    m_undo->setObjectName(QStringLiteral("undo"));
    SheetParts::makeProminent(*m_undo);
    connect(m_undo, &QPushButton::clicked, this, [this] {
        // Busy at once, before the task starts.
        setBusy(true);
        undo();
    });
    buttons->addWidget(ends);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_undo);
    stack->addLayout(buttons);

    // The history decides the text; the other signals report session changes that can bear on
    // whether an undo is possible now, so the button is judged again on each.
    for (auto changed : {&Session::rowUndoHistoryChanged, &Session::stateChanged, &Session::connectionChanged,
                         &Session::autoCommitChanged, &Session::inTransactionChanged, &Session::changingRowsChanged,
                         &Session::runningChanged, &Session::configChanged})
        connect(session, changed, this, &RowUndoSheet::refresh);
    refresh();
}

// Does nothing once the session is gone, which leaves the last text standing. The newest entry is
// the last in the history; with an empty history the whole entry block is hidden.
void RowUndoSheet::refresh()
{
    if (!m_session)
        return;
    const QList<RowUndoEntry> &history = m_session->rowUndoHistory();
    m_entry->setVisible(!history.isEmpty());
    if (!history.isEmpty()) {
        const RowUndoEntry &newest = history.last();
        m_headline->setText(tr("Undo changes to %1?").arg(plainTableName(newest.table)));
        // Reads, for example, "Restore 3 row changes from 14:05. 2 saved actions available." The
        // first count is of rows in this entry, the second of entries in the history. The time is
        // turned to local time before it is formatted.
        m_summary->setText(QStringLiteral("Restore %1 from %2. %3 available.")
                               .arg(plural(newest.changes.size(), QStringLiteral("row change")),
                                    QLocale().toString(newest.date.toLocalTime().time(), QLocale::ShortFormat),
                                    plural(history.size(), QStringLiteral("saved action"))));
        // m_shownEntry begins as a null id, so the first entry is seen as new and its SQL is
        // written.
        if (newest.id != m_shownEntry) {
            m_shownEntry = newest.id;
            m_sql->setValue(newest.sql(SQLDialect::forKind(m_session->config().kind)));
        }
    }
    m_undo->setText(isBusy() ? tr("Undoing…") : tr("Undo Change"));
    m_undo->setEnabled(!isBusy() && m_session->canUndoRows());
    m_cancel->setEnabled(!isBusy());
}

// Both buttons depend on isBusy(), so a change of it has to pass through refresh().
void RowUndoSheet::busyChanged() { refresh(); }

QCoro::Task<void> RowUndoSheet::undo()
{
    // Taken before the wait, because the sheet may be deleted during it. No member may be touched
    // after co_await until this pointer has been tested.
    const QPointer<RowUndoSheet> self(this);
    const QPointer<Session> session = m_session;
    if (!session)
        co_return;
    const std::optional<DatabaseError> error = co_await session->undoLastRowChange();
    if (!self)
        co_return;
    m_error = error;
    // The banner of an earlier try goes first, so repeated failures show one banner and a success
    // shows none. Deleting a null pointer does nothing, and the reset keeps the next run from
    // deleting the same banner twice.
    delete m_banner;
    m_banner = nullptr;
    if (m_error) {
        m_banner = new ErrorBanner(*m_error, {}, {}, this);
        m_banner->setObjectName(QStringLiteral("undoError"));
        m_errorSlot->addWidget(m_banner);
    }
    // Busy ends on either outcome. With an error the sheet stays open, so the user can read it and
    // try again or cancel.
    setBusy(false);
    if (!m_error)
        accept();
}

} // namespace marlox
