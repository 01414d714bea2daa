/*
 * Shows the statements that a tab's staged edits will run, and runs them when the user confirms.
 * Two paths keep it current: refresh() sets the notes, the undo choice and the button text from
 * the tab and its session, while buildPreview() makes the statement text, if need be on another
 * thread. Signals of the tab and session start either one. apply() hands the work to the tab and
 * closes the sheet on success; on failure the sheet stays open with the error. Both coroutines
 * check that the sheet still exists after waiting.
 */
#include "views/table/ApplySheet.h"

#include "concurrency/TextWork.h"
#include "model/RowUndoEntry.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "views/shared/Divider.h"
#include "views/shared/ErrorRoom.h"
#include "views/shared/ExactTextArea.h"
#include "views/shared/Fonts.h"
#include "views/shared/SheetParts.h"
#include "views/shared/SystemColors.h"
#include "views/shared/WidgetFacts.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace marlox {

namespace {

QLabel *note(const QString &text, const QFont &font, QWidget *parent, const QString &name)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    label->setFont(font);
    label->setWordWrap(true);
    SheetParts::makeSecondary(*label);
    return label;
}

// MongoDB is the one engine that gets its own explanation in refresh(); all others share the SQL
// wording.
bool isSQLEngine(DatabaseKind kind) { return kind != DatabaseKind::mongo; }

} // namespace

QString ApplySheet::previewText(const QStringList &statements)
{
    // The separator goes between statements and the last semicolon is added by hand: "A" and "B"
    // become "A;", a line break and "B;".
    return statements.join(QStringLiteral(";\n")) + u';';
}

// Estimates the height from line breaks alone, which works because the preview does not wrap. Up
// to 4 lines give the minimum (4 × 18 + 24 = 96), 5 lines give 114, 10 give 204, and from 11 lines
// on (222) the height stays at 220 and the text scrolls.
int ApplySheet::previewHeight(const QString &preview)
{
    const qsizetype lines = preview.count(u'\n') + 1;
    return int(std::clamp<qsizetype>(lines * 18 + 24, 96, 220));
}

// Can run on a worker thread, called from buildPreview(), so it and the two functions it uses must
// not touch widgets. Counting the lines of a very long text is part of that work.
ApplySheet::Preview ApplySheet::previewOf(const QStringList &statements)
{
    Preview preview{statements.size(), previewText(statements), 0};
    preview.height = previewHeight(preview.text);
    return preview;
}

QString ApplySheet::title(qsizetype changes, const QString &tableLabel)
{
    // One change gives "Apply 1 change to users", three give "Apply 3 changes to users".
    return QStringLiteral("Apply %1 change%2 to %3").arg(changes).arg(changes == 1 ? "" : "s", tableLabel);
}

ApplySheet::ApplySheet(TabModel *tab, QWidget *parent) : BusySheet(parent), m_tab(tab)
{
    setObjectName(QStringLiteral("applySheet"));
    setWindowTitle(tr("Apply Changes"));
    QVBoxLayout *stack = SheetParts::setUp(*this, 640, 16);
    stack->setContentsMargins(20, 20, 20, 20);

    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(Fonts::ui(17, QFont::DemiBold));
    stack->addWidget(m_title);
    m_engineNote = note(QString(), Fonts::callout(), this, QStringLiteral("engineNote"));
    stack->addWidget(m_engineNote);
    m_warning = note(QString(), Fonts::callout(), this, QStringLiteral("applyWarning"));
    SheetParts::tintText(*m_warning, SystemColors::orange());
    stack->addWidget(m_warning);

    m_undoBox = new QFrame(this);
    m_undoBox->setObjectName(QStringLiteral("undoChoice"));
    m_undoBox->setAutoFillBackground(true);
    m_undoBox->setBackgroundRole(QPalette::AlternateBase);
    auto *undoStack = new QVBoxLayout(m_undoBox);
    undoStack->setContentsMargins(12, 12, 12, 12);
    undoStack->setSpacing(6);
    m_keepUndo = new QCheckBox(tr("Keep undo history"), m_undoBox);
    m_keepUndo->setObjectName(QStringLiteral("keepUndo"));
    // Ticked before the toggled handler is connected: that handler calls refresh(), which needs
    // widgets created further down.
    m_keepUndo->setChecked(true);
    undoStack->addWidget(m_keepUndo);
    // Both notes stand in one place as tall as the longer: ticking the box moves nothing
    // under it.
    m_undoNotes = new QStackedWidget(m_undoBox);
    m_undoNotes->addWidget(note(tr("Keeps up to 50 actions until you disconnect. Tables with triggers or cascading "
                                   "changes require a SQL transaction instead."),
                                Fonts::caption(), m_undoNotes, QStringLiteral("undoNote")));
    m_undoNotes->addWidget(note(tr("These changes will not have an undo step. Use a SQL transaction and Rollback if "
                                   "you need to reverse them."),
                                Fonts::caption(), m_undoNotes, QStringLiteral("noUndoStepNote")));
    undoStack->addWidget(m_undoNotes);
    stack->addWidget(m_undoBox);
    m_noUndoNote = note(tr("Saved undo is available for PostgreSQL and SQLite in auto-commit mode. In a manual "
                           "transaction, use Rollback."),
                        Fonts::caption(), this, QStringLiteral("savedUndoNote"));
    stack->addWidget(m_noUndoNote);
    // An error from an earlier attempt is dropped, since the next one will run with a different
    // choice. refresh() then switches the note and the button text.
    connect(m_keepUndo, &QCheckBox::toggled, this, [this](bool on) {
        m_recordUndo = on;
        m_error.reset();
        showError();
        refresh();
    });

    auto *previewLabel = new QLabel(tr("SQL preview"), this);
    previewLabel->setFont(Fonts::ui(12, QFont::DemiBold));
    SheetParts::makeSecondary(*previewLabel);
    stack->addWidget(previewLabel);
    // A staged value may be megabytes long: the preview shows it without holding the window.
    m_preview = new ExactTextArea(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setReadOnly(true);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Each statement keeps its one line, as it runs; a long one scrolls sideways.
    WidgetFacts::keepLinesWhole(*m_preview);
    m_preview->setFont(Fonts::fixed(12));
    m_preview->document()->setDocumentMargin(12);
    m_preview->setBackgroundRole(QPalette::Base);
    stack->addWidget(m_preview);

    // Kept for an error whether one shows or not: the box above and the buttons below stay
    // where the user aims as one comes and goes.
    m_errorRoom = new ErrorRoom(QStringLiteral("applyError"), this);
    stack->addWidget(m_errorRoom);
    auto *line = new Divider(this);
    stack->addWidget(line);

    auto *buttons = new QHBoxLayout;
    // The text is read at the moment of copying, so the button gives out the latest finished
    // preview.
    m_copy = SheetParts::copySQLButton([this] { return m_previewText; }, this);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &ApplySheet::reject);
    m_apply = new QPushButton(this);
    m_apply->setObjectName(QStringLiteral("apply"));
    SheetParts::makeProminent(*m_apply);
    connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });
    buttons->addWidget(m_copy);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    stack->addLayout(buttons);

    // The preview always matches what is staged now.
    for (auto changed : {&TabModel::pendingChanged, &TabModel::stateChanged, &TabModel::rowIdentifierChanged,
                         &TabModel::resultChanged, &TabModel::columnsInfoChanged})
        connect(tab, changed, this, [this] { buildPreview(); });
    connect(tab, &TabModel::nonTransactionalEngineChanged, this, &ApplySheet::refresh);
    Session *session = tab->session();
    connect(session, &Session::configChanged, this, [this] { buildPreview(); });
    // Whether saved undo and a transaction are on offer depends on the session's mode and engine,
    // so the notes follow these signals as well.
    for (auto changed : {&Session::autoCommitChanged, &Session::inTransactionChanged, &Session::configChanged})
        connect(session, changed, this, &ApplySheet::refresh);
    refresh();
    buildPreview();
}

void ApplySheet::refresh()
{
    if (!m_tab)
        return;
    const TabModel &tab = *m_tab;
    const bool sql = isSQLEngine(tab.session()->config().kind);
    // A table that cannot roll back is promised no transaction: its warning says what a
    // failure leaves behind.
    const std::optional<QString> warning = tab.applyWarning();
    if (!sql)
        m_engineNote->setText(tr("MongoDB applies these one by one; there is no transaction on a standalone server, "
                                 "so a failure stops at that command and earlier ones stay applied."));
    else if (warning)
        m_engineNote->setText(tr("Runs these statements one by one, and each one that succeeds stays saved."));
    else
        m_engineNote->setText(tr("Runs inside one transaction. If any statement fails, nothing is changed and your "
                                 "edits are kept."));
    // Set apart from the engine note: the warning shows whenever the tab gives one, for MongoDB
    // too.
    m_warning->setVisible(warning.has_value());
    m_warning->setText(warning.value_or(QString()));

    const bool savedUndo = tab.supportsSavedUndo();
    m_undoBox->setVisible(savedUndo);
    m_noUndoNote->setVisible(!savedUndo);
    m_undoNotes->setCurrentIndex(m_recordUndo ? 0 : 1);

    // Being busy goes before the undo wording. "Apply Without Undo" appears only where saved undo
    // is possible and was declined; where it is not possible, the note below says so.
    if (isBusy())
        m_apply->setText(tr("Applying…"));
    else if (savedUndo && !m_recordUndo)
        m_apply->setText(tr("Apply Without Undo"));
    else
        m_apply->setText(tr("Apply Changes"));
}

QCoro::Task<void> ApplySheet::buildPreview()
{
    // Each run takes a new number. If a slow build for number 4 finishes after run 5 has started,
    // it finds 5 here and gives up, so an older text cannot replace a newer one.
    const quint64 generation = ++m_previewGeneration;
    const std::optional<ApplyStatements> source = m_tab ? m_tab->applyStatements() : std::nullopt;
    // A staged value may be megabytes long: its statement is built and measured beside
    // the window, and the preview shows what it showed until then.
    std::optional<Preview> built;
    if (!source || source->buildsInPlace()) {
        built = previewOf(source ? source->build() : QStringList());
    } else {
        // Until the new text arrives m_previewText still holds the old statements, which must not
        // be copied as the current ones. The run that finishes with the latest number enables the
        // button again.
        m_copy->setEnabled(false);
        const QPointer<ApplySheet> self(this);
        // The lambda takes its own copy of the statements' source and does not capture the sheet,
        // so the worker needs nothing that closing the window destroys.
        auto building = offGuiThread([source] { return previewOf(source->build()); });
        built = co_await std::move(building);
        // The sheet may have been deleted during the wait, so no member, not even the generation,
        // may be read before this check.
        if (!self)
            co_return;
    }
    if (generation != m_previewGeneration || !m_tab)
        co_return;
    const TabKind &kind = m_tab->state().kind;
    m_title->setText(title(built->statements, kind.kind == TabKind::table ? plainTableName(kind.tableRef) : QString()));
    // Signals often arrive without a change to the statements. Skipping the equal text keeps the
    // user's selection and scroll position and spares laying out a long text again.
    if (built->text != m_previewText) {
        m_previewText = built->text;
        m_preview->setValue(built->text);
    }
    m_preview->setFixedHeight(built->height);
    m_copy->setEnabled(true);
}

void ApplySheet::busyChanged()
{
    // While the statements run, neither the choice of undo nor the buttons can be used; refresh()
    // then puts the matching text on the apply button.
    m_cancel->setEnabled(!isBusy());
    m_keepUndo->setEnabled(!isBusy());
    m_apply->setEnabled(!isBusy());
    refresh();
}

void ApplySheet::showError()
{
    m_errorRoom->showError(m_error);
}

QCoro::Task<void> ApplySheet::apply()
{
    // A second click during a run ends here, as setBusy(true) comes before the first wait.
    if (isBusy() || !m_tab)
        co_return;
    setBusy(true);
    const QPointer<ApplySheet> self(this);
    const std::optional<DatabaseError> error = co_await m_tab->apply(m_recordUndo);
    // The tab finishes its work even if the sheet is gone; only the showing of the result is
    // skipped.
    if (!self)
        co_return;
    m_error = error;
    showError();
    setBusy(false);
    // With an error the sheet stays open and usable, so the user can read it, change the undo
    // choice and try again.
    if (!m_error)
        accept();
}

} // namespace marlox
