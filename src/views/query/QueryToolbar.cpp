/*
 * Builds a query tab's two-row command bar and keeps its controls in step with the tab and its
 * session. Construction fills the command row, then the status row, connects the change signals
 * and ends with a full refresh, which those signals call again later. A click goes to the tab, the
 * session, the app or the host's callback, and what the bar shows afterwards comes back through
 * the signals, or through setQueriesVisible() for the query-list button. Run and Cancel share one
 * click guard, because each appears where the other was.
 */
#include "views/query/QueryToolbar.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "views/shared/ElidedLabel.h"
#include "views/shared/FlipRow.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SheetParts.h"
#include "views/shared/Spinner.h"
#include "views/shared/SwapClickGuard.h"
#include "views/shared/SystemColors.h"
#include "views/shared/ToolbarRow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace marlox {

namespace {

// Short of room, the editing commands give up their words first, then Explain; Run and
// Cancel keep theirs longest.
constexpr int kEditPriority = 0;
constexpr int kExplainPriority = 1;
constexpr int kRunPriority = 2;

// Makes a button without an action: the caller connects its click. The parent may be provisional,
// as naturalRow() moves Commit and Rollback under a row of their own.
QPushButton *labelledButton(const QString &text, const QString &symbol, const QString &help, const QString &name,
                            QWidget *parent)
{
    auto *button = new QPushButton(Icons::symbol(symbol), text, parent);
    button->setObjectName(name);
    // The toolbar row may drop the visible word when short of room; the accessible name still
    // tells a screen reader what the button is.
    button->setAccessibleName(text);
    button->setToolTip(help);
    button->setProperty("symbol", symbol);
    button->setFocusPolicy(Qt::NoFocus); // the editor keeps the keyboard
    return button;
}

// Lays the items side by side at the given spacing and takes them over as children, so that hiding
// the row hides them together and deleting it deletes them.
QWidget *naturalRow(QWidget *parent, int spacing, std::initializer_list<QWidget *> items)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *item : items) {
        item->setParent(row);
        layout->addWidget(item);
    }
    return row;
}

// A control that comes and goes keeps its room while away.
void keepRoomWhenHidden(QWidget &widget)
{
    // sizePolicy() returns a copy, so the changed policy has to be set back on the widget.
    QSizePolicy policy = widget.sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget.setSizePolicy(policy);
}

// Gives the key in the platform's own notation, for tooltips and menu text only: nothing in this
// toolbar registers a shortcut.
QString shortcutText(QKeySequence sequence)
{
    return sequence.toString(QKeySequence::NativeText);
}

} // namespace

// The order matters: most of the widget pointers have no initial value, and refresh() dereferences
// them, so both rows must be built before a signal is connected or refresh() is called.
QueryToolbar::QueryToolbar(AppModel &app, TabModel *tab, std::function<void()> onToggleQueries, QWidget *parent)
    : QWidget(parent), m_app(app), m_tab(tab), m_onToggleQueries(std::move(onToggleQueries))
{
    setObjectName(QStringLiteral("queryToolbar"));
    setFont(Fonts::ui(14, QFont::Medium));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    // With a Maximum vertical policy the bar grows no taller than its size hint, so spare height
    // goes to the widgets under it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(8);
    auto *commands = new QWidget(this);
    commands->setObjectName(QStringLiteral("commands"));
    auto *commandRow = new ToolbarRow(commands, 8);
    buildRunControls(*commandRow);
    buildEditControls(*commandRow);
    commandRow->addStretch();
    rows->addWidget(commands);

    auto *scope = new QLabel(tr("All rows"), this);
    scope->setObjectName(QStringLiteral("rowScope"));
    scope->setFont(Fonts::caption());
    scope->setToolTip(tr("Shows and exports every row returned by the query. A LIMIT in your SQL still applies."));
    SheetParts::makeSecondary(*scope);
    // What the results pane does not say of the last run, in the room between the two:
    // a row of its own would push the editor down each time it showed.
    m_note = new ElidedLabel(Qt::ElideRight, this);
    m_note->setObjectName(QStringLiteral("runNote"));
    m_note->setFont(Fonts::caption());
    SheetParts::makeSecondary(*m_note);
    // The note takes what the line leaves; in a narrow tab the row-scope label goes under
    // the transaction status rather than past the toolbar's edge.
    m_note->setSizePolicy(QSizePolicy::Ignored, m_note->sizePolicy().verticalPolicy());
    auto *status = new FlipRow({buildTransactionStatus(), m_note, scope}, 12, 8, FlipRow::LastItem::atEnd, this);
    status->setObjectName(QStringLiteral("status"));
    rows->addWidget(status);

    Session *session = tab->session();
    // The guard hears of the swap before refresh() exchanges the buttons, so it already knows of
    // it when the next press asks takesPress().
    connect(tab, &TabModel::isRunningChanged, this, [this] {
        m_runPresses.swapped();
        refresh();
    });
    connect(tab, &TabModel::runNoteChanged, this, &QueryToolbar::refresh);
    connect(session, &Session::autoCommitChanged, this, &QueryToolbar::refresh);
    connect(session, &Session::inTransactionChanged, this, &QueryToolbar::refresh);
    connect(session, &Session::configChanged, this, &QueryToolbar::refresh);
    refresh();
}

// Creates Cancel with its spinner and Run with its options menu as two alternatives for one place,
// followed by Explain. Only the Run and Cancel buttons ask the click guard; the menu items and
// Explain call the tab directly.
void QueryToolbar::buildRunControls(ToolbarRow &row)
{
    TabModel *tab = m_tab;
    m_cancel = labelledButton(tr("Cancel"), QStringLiteral("stop.fill"),
                              tr("Cancel (%1)").arg(shortcutText(QKeySequence(Qt::CTRL | Qt::Key_Period))),
                              QStringLiteral("cancel"), this);
    SheetParts::tintText(*m_cancel, SystemColors::red());
    // The second click of a double click on Run can land here once the run has started; without
    // the guard it would cancel that run at once.
    connect(m_cancel, &QPushButton::clicked, this, [this, tab] {
        if (m_runPresses.takesPress())
            tab->session()->cancel(tab);
    });

    m_spinner = new Spinner(Spinner::Size::small, this);
    m_spinner->setObjectName(QStringLiteral("spinner"));

    m_run = labelledButton(tr("Run"), QStringLiteral("play.fill"),
                           tr("Run the statement at the cursor, or the selection (%1)")
                               .arg(shortcutText(QKeySequence(Qt::CTRL | Qt::Key_Return))),
                           QStringLiteral("run"), this);
    SheetParts::makeProminent(*m_run);
    // White as its label on the accent: the theme's dark glyph hardly showed on it.
    m_run->setIcon(Icons::coloured(QStringLiteral("play.fill"), Qt::white));
    // With both flags off, Return in a surrounding dialog does not press Run.
    m_run->setDefault(false);
    m_run->setAutoDefault(false);
    // The reverse case of Cancel: a surplus click meant for Cancel would otherwise start the
    // statement again as soon as Run is back.
    connect(m_run, &QPushButton::clicked, this, [this, tab] {
        if (m_runPresses.takesPress())
            tab->runCurrentStatement();
    });

    m_runOptions = new QToolButton(this);
    m_runOptions->setObjectName(QStringLiteral("runOptions"));
    m_runOptions->setIcon(Icons::symbol(QStringLiteral("chevron.down")));
    m_runOptions->setToolTip(tr("Run options"));
    m_runOptions->setAccessibleName(tr("Run options"));
    m_runOptions->setPopupMode(QToolButton::InstantPopup);
    // The icon is already a chevron, so the style's own menu arrow is removed.
    m_runOptions->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    m_runOptions->setFocusPolicy(Qt::NoFocus);
    // setMenu() does not take ownership, so the button is made the menu's parent to have it
    // deleted along with it.
    auto *menu = new QMenu(m_runOptions);
    // Ctrl+R is the window's one action for the active tab; the item only shows the key,
    // since two live actions on one key would both stay silent.
    menu->addAction(tr("Run Selection or Whole Script") + u'\t' + shortcutText(QKeySequence(Qt::CTRL | Qt::Key_R)),
                    this,
                    [tab] { tab->runSelectionOrScript(); });
    menu->addAction(tr("Run Whole Script"), this, [tab] { tab->runScript(); });
    menu->addSeparator();
    menu->addAction(tr("Explain"), this, [tab] { tab->explainCurrent(false); });
    menu->addAction(tr("Explain Analyze"), this, [tab] { tab->explainCurrent(true); });
    m_runOptions->setMenu(menu);

    m_explain = labelledButton(tr("Explain"), QStringLiteral("point.3.connected.trianglepath.dotted"),
                               tr("EXPLAIN ANALYZE the statement at the cursor (%1)")
                                   .arg(shortcutText(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E))),
                               QStringLiteral("explain"), this);
    // Passes true, like the menu's Explain Analyze. In databases such as PostgreSQL that really
    // executes the statement, while the menu's plain Explain passes false.
    connect(m_explain, &QPushButton::clicked, this, [tab] { tab->explainCurrent(true); });

    // Run and Cancel take each other's place under the pointer.
    row.addAlternatives({{m_cancel, m_spinner}, {m_run, m_runOptions}});
    row.addControl(m_explain);
    row.setWords(m_run, kRunPriority, {tr("Run")});
    row.setWords(m_cancel, kRunPriority, {tr("Cancel")});
    row.setWords(m_explain, kExplainPriority, {tr("Explain")});
}

// Adds Format and Save, and the query-list toggle when the host handles it. They follow the run
// controls because the constructor calls this second.
void QueryToolbar::buildEditControls(ToolbarRow &row)
{
    m_format = labelledButton(tr("Format"), QStringLiteral("text.alignleft"),
                              tr("Format SQL (%1)").arg(shortcutText(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F))),
                              QStringLiteral("format"), this);
    connect(m_format, &QPushButton::clicked, m_tab, &TabModel::formatSQL);
    m_save = labelledButton(tr("Save"), QStringLiteral("bookmark"),
                            tr("Save query (%1)").arg(shortcutText(QKeySequence(Qt::CTRL | Qt::Key_S))),
                            QStringLiteral("save"), this);
    // Nothing is saved here: the click raises a prompt flag on the app, not on this tab.
    connect(m_save, &QPushButton::clicked, this, [this] { m_app.setSaveQueryPrompt(true); });
    row.addControl(m_format);
    row.addControl(m_save);
    row.setWords(m_format, kEditPriority, {tr("Format")});
    row.setWords(m_save, kEditPriority, {tr("Save")});
    // Without a callback there is no list to toggle: m_queries stays null, which
    // setQueriesVisible() checks for.
    if (!m_onToggleQueries)
        return;

    m_queries = labelledButton(tr("Queries"), QStringLiteral("list.bullet"), tr("Show or hide the query list"),
                               QStringLiteral("queries"), this);
    m_queries->setCheckable(true);
    // Qt flips a checkable button before it emits clicked. With the list shown, a click unchecks
    // the button, the handler checks it again, and the host then reports the new state through
    // setQueriesVisible().
    connect(m_queries, &QPushButton::clicked, this, [this] {
        // The host owns the state: put the look back until it says otherwise.
        m_queries->setChecked(!m_queries->isChecked());
        m_onToggleQueries();
    });
    row.addControl(m_queries);
    row.setWords(m_queries, kEditPriority, {tr("Queries")});
}

// Nests two rows so that refresh() can hide them separately: the inner one holds Commit and
// Rollback, the outer one adds the auto-commit box and is the widget returned.
QWidget *QueryToolbar::buildTransactionStatus()
{
    Session *session = m_tab->session();
    m_autoCommit = new QCheckBox(tr("Auto-commit"), this);
    m_autoCommit->setObjectName(QStringLiteral("autoCommit"));
    m_autoCommit->setToolTip(tr("Off: the first statement opens a transaction that stays open until you commit or roll back"));
    m_autoCommit->setFocusPolicy(Qt::NoFocus);
    // toggled also fires when code changes the box, not just on a click, which is why refresh()
    // blocks signals while it sets the state.
    connect(m_autoCommit, &QCheckBox::toggled, this, [session](bool on) { session->setAutoCommit(on); });

    auto *commit = labelledButton(tr("Commit"), QString(), QString(), QStringLiteral("commit"), this);
    // The helper sets an icon on every button it makes; a null icon leaves just the word.
    commit->setIcon(QIcon());
    SheetParts::makeProminent(*commit, SystemColors::green());
    commit->setDefault(false);
    commit->setAutoDefault(false);
    // The click does not hide the buttons; they go when the session announces that its transaction
    // state has changed.
    connect(commit, &QPushButton::clicked, this,
            [session] { session->endTransaction(Session::TransactionKeyword::commit); });
    auto *rollback = labelledButton(tr("Rollback"), QString(), QString(), QStringLiteral("rollback"), this);
    rollback->setIcon(QIcon());
    rollback->setFlat(true);
    SheetParts::tintText(*rollback, SystemColors::orange());
    connect(rollback, &QPushButton::clicked, this,
            [session] { session->endTransaction(Session::TransactionKeyword::rollback); });
    m_transactionControls = naturalRow(this, 8, {commit, rollback});
    // Commit and Rollback come with a transaction: their room is kept, so the line beside
    // them stays where it was.
    keepRoomWhenHidden(*m_transactionControls);

    m_transactionStatus = naturalRow(this, 12, {m_autoCommit, m_transactionControls});
    return m_transactionStatus;
}

// Changes only the button's look. setChecked() does not emit clicked, so the host may call this
// from its own toggle callback without being called back.
void QueryToolbar::setQueriesVisible(bool visible)
{
    if (m_queries)
        m_queries->setChecked(visible);
}

// Reads the whole state afresh instead of tracking what changed, so one slot serves every signal
// and calling it again does no harm.
void QueryToolbar::refresh()
{
    const bool running = m_tab->isRunning();
    m_cancel->setVisible(running);
    m_spinner->setVisible(running);
    m_run->setVisible(!running);
    m_runOptions->setVisible(!running);
    m_explain->setEnabled(!running);
    m_format->setEnabled(m_tab->canFormatSQL());

    Session *session = m_tab->session();
    // On a Mongo connection the whole transaction part is hidden, whatever the session's two
    // transaction flags say. A changed connection config brings this back here.
    const bool mongo = session->config().kind == DatabaseKind::mongo;
    m_transactionStatus->setVisible(!mongo);
    {
        // Without the blocker, showing the session's value would send it back through
        // setAutoCommit() as if the user had clicked.
        const QSignalBlocker quiet(m_autoCommit);
        m_autoCommit->setChecked(session->autoCommit());
    }
    m_transactionControls->setVisible(session->inTransaction());

    const std::optional<QString> &note = m_tab->runNote();
    // The text is cleared along with hiding the label, so an old note does not linger in it.
    m_note->setFullText(note.value_or(QString()));
    m_note->setVisible(note.has_value());
}

} // namespace marlox
