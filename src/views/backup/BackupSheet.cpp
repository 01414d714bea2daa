/*
 * Shows the dialog that backs up a connection's database or restores it, with a BackupModel doing
 * the work. The constructor builds the widgets once; after that the model's change signals drive
 * the sheet, through refresh() for its state and showLog() for the output. User input goes the
 * other way: the chosen path, the confirmation, run and stop are passed to the model, and the
 * widgets follow when it reports a change. Closing the sheet stops the run, and the destructor
 * also releases the model.
 */
#include "views/backup/BackupSheet.h"

#include "backup/BackupModel.h"
#include "session/Session.h"
#include "views/shared/ElidedLabel.h"
#include "views/shared/FilePanel.h"
#include "views/shared/Fonts.h"
#include "views/shared/SheetParts.h"
#include "views/shared/Spinner.h"
#include "views/shared/SystemColors.h"
#include "views/shared/PlainText.h"
#include "views/shared/WidgetFacts.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace marlox {

namespace {

// Also sets the log's minimum width, 620 - 32 = 588, so the two change together.
constexpr int kWidth = 620;

} // namespace

// Looks for the tools in the default folders; the other constructor takes the folders from its
// caller.
BackupSheet::BackupSheet(Session &session, bool restore, QWidget *parent)
    : BackupSheet(session, restore, BackupTools::defaultFolders(), parent)
{
}

// The model is created before the body runs, since statusLine() already reads it. It isn't given
// the sheet as its parent; the destructor lets go of it through release().
BackupSheet::BackupSheet(Session &session, bool restore, const QStringList &toolFolders, QWidget *parent)
    : QDialog(parent), m_model(new BackupModel(session, restore, toolFolders))
{
    setObjectName(QStringLiteral("backupSheet"));
    setWindowTitle(restore ? tr("Restore") : tr("Back Up"));
    QVBoxLayout *stack = SheetParts::setUp(*this, kWidth, 12);

    auto *headline = new QLabel((restore ? tr("Restore") : tr("Back up")) + QLatin1Char(' ')
                                    + session.config().displayName(),
                                this);
    headline->setTextFormat(Qt::PlainText);
    headline->setObjectName(QStringLiteral("headline"));
    headline->setFont(Fonts::headline());
    stack->addWidget(headline);

    // This first line holds the place in the layout; refresh() swaps a new one into it, already at
    // the end of this constructor.
    m_status = statusLine();
    stack->addWidget(m_status);

    // The path has a line of its own, as wide as the sheet: beside the button a usual path
    // lost its middle.
    auto *choose = new QPushButton(restore ? tr("Choose Backup File…") : tr("Choose Destination…"), this);
    choose->setObjectName(QStringLiteral("chooseFile"));
    // Push buttons in a QDialog are auto-default, so Return could press this one while it has the
    // focus. Stop and Cancel turn that off as well.
    choose->setAutoDefault(false);
    stack->addWidget(choose, 0, Qt::AlignLeft);
    auto *path = new ElidedLabel(Qt::ElideMiddle, this);
    path->setObjectName(QStringLiteral("filePath"));
    path->setShowsPath(true);
    path->setFont(Fonts::fixed(12));
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An explicit minimum overrides the label's own size hint in the layout, so a long path can't
    // widen the sheet. Zero would count as not set.
    path->setMinimumWidth(1);
    m_path = path;
    stack->addWidget(m_path);

    // The check box exists only when restoring; a backup sheet has none, so code that uses
    // m_confirm must allow for that.
    if (restore) {
        const QString database = session.config().database;
        // Names the database at stake, or falls back to a general wording when the connection has
        // no database name.
        m_confirm = new QCheckBox(tr("I understand this overwrites objects in ")
                                      + (database.isEmpty() ? tr("the database") : database),
                                  this);
        m_confirm->setObjectName(QStringLiteral("confirm"));
        stack->addWidget(m_confirm);
        connect(m_confirm, &QCheckBox::toggled, m_model, &BackupModel::setConfirmed);
    }

    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("log"));
    m_log->setReadOnly(true);
    m_log->setFont(Fonts::fixed(10));
    m_log->setPlaceholderText(tr("Output appears here."));
    m_log->setFixedHeight(220);
    // Lines stay as the tool and the command line have them: wrapped, a command broke
    // inside its options. A long line scrolls sideways.
    WidgetFacts::keepLinesWhole(*m_log);
    // The sheet's width comes from its content: the log spans the width of the sheet.
    m_log->setMinimumWidth(kWidth - 32);
    m_log->setStyleSheet(QStringLiteral("QPlainTextEdit { border-radius: 6px; padding: 6px; }"));
    stack->addWidget(m_log);

    auto *buttons = new QHBoxLayout;
    m_spinner = new Spinner(Spinner::Size::small, this);
    buttons->addWidget(m_spinner);
    m_stop = new QPushButton(tr("Stop"), this);
    m_stop->setObjectName(QStringLiteral("stop"));
    m_stop->setAutoDefault(false);
    buttons->addWidget(m_stop);
    m_done = SheetParts::symbolLabel(QStringLiteral("checkmark.circle.fill"), tr("Done"), Fonts::ui(),
                                     SystemColors::green(), this);
    m_done->setObjectName(QStringLiteral("done"));
    buttons->addWidget(m_done);
    m_doneNote = new QLabel(this);
    m_doneNote->setObjectName(QStringLiteral("doneNote"));
    m_doneNote->setTextFormat(Qt::PlainText);
    m_doneNote->setFont(Fonts::callout());
    SheetParts::makeSecondary(*m_doneNote);
    buttons->addWidget(m_doneNote);
    buttons->addStretch(1);
    // Has no text yet: refresh() labels it Cancel or Close, depending on whether the run has
    // finished.
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    m_action = new QPushButton(restore ? tr("Restore") : tr("Back Up"), this);
    m_action->setObjectName(QStringLiteral("action"));
    // Restoring writes over the database's objects.
    if (restore)
        SheetParts::makeDestructive(*m_action, *m_cancel);
    else
        SheetParts::makeProminent(*m_action);
    buttons->addWidget(m_action);
    stack->addLayout(buttons);

    connect(choose, &QPushButton::clicked, this, &BackupSheet::pick);
    connect(m_stop, &QPushButton::clicked, m_model, &BackupModel::stop);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The model is tested at the moment of the click, not when the connection is made.
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->run();
    });
    // These signals share one signature, so one loop can connect them all to refresh(). The log
    // signal is kept apart: output arrives in many chunks, and each would otherwise rebuild the
    // status line and look up the tool again.
    for (auto signal : {&BackupModel::filePathChanged, &BackupModel::runningChanged, &BackupModel::finishedChanged,
                        &BackupModel::doneNoteChanged, &BackupModel::confirmedChanged})
        connect(m_model, signal, this, &BackupSheet::refresh);
    connect(m_model, &BackupModel::logChanged, this, &BackupSheet::showLog);
    // Has to come last, as it touches the widgets made above and sets which of them show at the
    // start.
    refresh();
}

BackupModel *BackupSheet::model() const
{
    return m_model;
}

// Covers a sheet that is deleted without being closed. The child widgets still exist while this
// body runs, so a refresh set off by stop() finds them.
BackupSheet::~BackupSheet()
{
    if (m_model) {
        m_model->stop();
        m_model->release();
    }
}

// Closing, by a button or by Escape, stops the tool; its run ends in the background.
void BackupSheet::done(int result)
{
    // Cancel goes through QDialog::reject(), as Escape does, and that ends here, so one call
    // covers the ways out. Stopping comes before the base class hides the sheet and reports the
    // result.
    if (m_model)
        m_model->stop();
    QDialog::done(result);
}

// Builds a new line from the model's present state and leaves placing it to the caller. Grey text
// means the work can go ahead or describes it; orange with a triangle names an obstacle.
QWidget *BackupSheet::statusLine()
{
    const bool restore = m_model->isRestore();
    const auto secondary = [this](const QString &text) {
        auto *label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(Fonts::callout());
        label->setWordWrap(true);
        SheetParts::makeSecondary(*label);
        return label;
    };
    QWidget *line = nullptr;
    // SQLite is settled first because its backup needs no tool lookup. For a SQLite restore,
    // restoreRefusal() must hold a value, as its text becomes the line.
    if (m_model->kind() == DatabaseKind::sqlite) {
        line = secondary(restore ? *m_model->restoreRefusal()
                                 : tr("Writes a consistent copy of the database file with VACUUM INTO."));
    } else if (const auto refusal = m_model->restoreRefusal()) {
        // A refusal outranks the tool checks: which program is installed doesn't matter if the
        // restore can't be done at all.
        line = SheetParts::symbolLabel(QStringLiteral("exclamationmark.triangle"), *refusal, Fonts::callout(),
                                       SystemColors::orange(), this);
    } else if (m_model->tool()) {
        // The program that runs for the chosen file, which for a plain SQL restore is psql.
        if (const auto program = m_model->program())
            line = secondary(tr("Using ") + *program);
        else
            line = SheetParts::symbolLabel(QStringLiteral("exclamationmark.triangle"), tr("psql not found"),
                                           Fonts::callout(), SystemColors::orange(), this);
    } else {
        // Reached when no tool was found; the text depends on the kind of database and on the
        // direction.
        line = SheetParts::symbolLabel(QStringLiteral("exclamationmark.triangle"),
                                       BackupTools::missingText(m_model->kind(), restore), Fonts::callout(),
                                       SystemColors::orange(), this);
    }
    line->setObjectName(QStringLiteral("status"));
    return line;
}

// Opens the file panel and returns at once; the choice arrives later through fileSelected.
// Cancelling sends no such signal, so the earlier path stays.
void BackupSheet::pick()
{
    const bool restore = m_model->isRestore();
    QFileDialog *panel = createFilePanel(this, restore ? tr("Choose Backup File") : tr("Choose Destination"), QString());
    panel->setObjectName(QStringLiteral("backupFilePanel"));
    if (restore) {
        panel->setAcceptMode(QFileDialog::AcceptOpen);
        panel->setFileMode(QFileDialog::ExistingFile);
    } else {
        panel->setAcceptMode(QFileDialog::AcceptSave);
        // The date is the UTC one, which can differ from the local day: at 20:00 in a UTC-5 zone
        // it is already tomorrow's.
        panel->selectFile(m_model->proposedFileName(QDateTime::currentDateTimeUtc().date()));
    }
    // Each click makes a new panel, so each must delete itself on closing or they would pile up as
    // children of the sheet.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (m_model && !path.isEmpty())
            m_model->setFilePath(path);
    });
    panel->open();
}

// Output mostly grows at the end: only the new text is added, so a long log costs
// nothing per chunk.
void BackupSheet::showLog()
{
    const QString &log = m_model->log();
    // With "ab" shown and "abcd" in the model, only "cd" is inserted. A log that was cleared or
    // started over no longer begins with the shown text and replaces it whole, as does the first
    // output.
    if (log.startsWith(m_shownLog) && !m_shownLog.isEmpty()) {
        // A cursor of its own on the document leaves the user's selection in the view alone, and
        // it can write although the view is read-only.
        QTextCursor end(m_log->document());
        end.movePosition(QTextCursor::End);
        end.insertText(log.mid(m_shownLog.size()));
    } else {
        m_log->setPlainText(log);
    }
    m_shownLog = log;
    // Brings the newest output into view after every change.
    m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
}

void BackupSheet::refresh()
{
    // The tool is looked up again on every change, as it may have been installed since.
    QWidget *status = statusLine();
    // The swap keeps the line's place in the layout and must come before the delete, because the
    // layout is reached through the old line. replaceWidget() hands back the old layout item but
    // doesn't delete the old widget.
    delete m_status->parentWidget()->layout()->replaceWidget(m_status, status); // the old item is ours
    delete m_status;
    m_status = status;

    // The cast relies on m_path holding the ElidedLabel made in the constructor.
    static_cast<ElidedLabel *>(m_path)->setFullText(m_model->filePath());
    const bool running = m_model->running();
    const bool finished = m_model->finished();
    m_spinner->setVisible(running);
    m_stop->setVisible(running);
    m_done->setVisible(finished);
    m_doneNote->setText(m_model->doneNote());
    // An empty note stays hidden even after a finished run.
    m_doneNote->setVisible(finished && !m_model->doneNote().isEmpty());
    m_cancel->setText(finished ? tr("Close") : tr("Cancel"));
    // Once the run has finished the action button goes away and Close is what remains; until then
    // canRun() decides whether it can be pressed.
    m_action->setVisible(!finished);
    m_action->setEnabled(m_model->canRun());
}

} // namespace marlox
