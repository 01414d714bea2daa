#include "views/query/QueryToolbar.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "views/shared/ButtonWords.h"
#include "views/shared/ElidedLabel.h"
#include "views/shared/FlipRow.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SheetParts.h"
#include "views/shared/Spinner.h"
#include "views/shared/SystemColors.h"
#include "views/shared/RunPress.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace marlox {

namespace {

// Groups that no longer fit side by side go one above the other, this far apart.
constexpr int kStackSpacing = 8;

QPushButton *labelledButton(const QString &text, const QString &symbol, const QString &help, const QString &name,
                            QWidget *parent)
{
    auto *button = new QPushButton(Icons::symbol(symbol), text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setToolTip(help);
    button->setProperty("symbol", symbol);
    button->setFocusPolicy(Qt::NoFocus); // the editor keeps the keyboard
    return button;
}

QWidget *naturalRow(QWidget *parent, int spacing, std::initializer_list<QWidget *> items)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    for (QWidget *item : items) {
        item->setParent(row);
        layout->addWidget(item);
    }
    return row;
}

QString shortcutText(QKeySequence sequence)
{
    return sequence.toString(QKeySequence::NativeText);
}

} // namespace

QueryToolbar::QueryToolbar(AppModel &app, TabModel *tab, std::function<void()> onToggleQueries, QWidget *parent)
    : QWidget(parent), m_app(app), m_tab(tab), m_onToggleQueries(std::move(onToggleQueries))
{
    setObjectName(QStringLiteral("queryToolbar"));
    setFont(Fonts::ui(14, QFont::Medium));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(8);
    m_commands = new FlipRow({buildRunControls(), buildEditControls()}, 8, kStackSpacing);
    rows->addWidget(m_commands);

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
    m_note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    SheetParts::makeSecondary(*m_note);
    rows->addWidget(
        new FlipRow({buildTransactionStatus(), m_note, scope}, 12, kStackSpacing, FlipRow::LastItem::atEnd, this));

    Session *session = tab->session();
    connect(tab, &TabModel::isRunningChanged, this, &QueryToolbar::refresh);
    connect(tab, &TabModel::runNoteChanged, this, &QueryToolbar::refresh);
    connect(session, &Session::autoCommitChanged, this, &QueryToolbar::refresh);
    connect(session, &Session::inTransactionChanged, this, &QueryToolbar::refresh);
    connect(session, &Session::configChanged, this, &QueryToolbar::refresh);
    refresh();
}

QWidget *QueryToolbar::buildRunControls()
{
    TabModel *tab = m_tab;
    m_cancel = labelledButton(tr("Cancel"), QStringLiteral("stop.fill"),
                              tr("Cancel (%1)").arg(shortcutText(QKeySequence(Qt::CTRL | Qt::Key_Period))),
                              QStringLiteral("cancel"), this);
    SheetParts::tintText(*m_cancel, SystemColors::red());
    connect(m_cancel, &QPushButton::clicked, this,
            [tab] { pressRunControl(*tab, TabModel::RunPress::cancel, TabModel::PressedBy::pointer); });

    m_spinner = new Spinner(Spinner::Size::small, this);
    m_spinner->setObjectName(QStringLiteral("spinner"));

    m_run = labelledButton(tr("Run"), QStringLiteral("play.fill"),
                           tr("Run the statement at the cursor, or the selection (%1)")
                               .arg(shortcutText(QKeySequence(Qt::CTRL | Qt::Key_Return))),
                           QStringLiteral("run"), this);
    SheetParts::makeProminent(*m_run);
    // White as its label on the accent: the theme's dark glyph hardly showed on it.
    m_run->setIcon(Icons::coloured(QStringLiteral("play.fill"), Qt::white));
    m_run->setDefault(false);
    m_run->setAutoDefault(false);
    connect(m_run, &QPushButton::clicked, this,
            [tab] { pressRunControl(*tab, TabModel::RunPress::currentStatement, TabModel::PressedBy::pointer); });

    m_runOptions = new QToolButton(this);
    m_runOptions->setObjectName(QStringLiteral("runOptions"));
    m_runOptions->setIcon(Icons::symbol(QStringLiteral("chevron.down")));
    m_runOptions->setToolTip(tr("Run options"));
    m_runOptions->setAccessibleName(tr("Run options"));
    m_runOptions->setPopupMode(QToolButton::InstantPopup);
    m_runOptions->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    m_runOptions->setFocusPolicy(Qt::NoFocus);
    auto *menu = new QMenu(m_runOptions);
    // Ctrl+R is the window's one action for the active tab; the item only shows the key,
    // since two live actions on one key would both stay silent.
    menu->addAction(tr("Run Selection or Whole Script") + u'\t' + shortcutText(QKeySequence(Qt::CTRL | Qt::Key_R)),
                    this,
                    [tab] { pressRunControl(*tab, TabModel::RunPress::selectionOrScript, TabModel::PressedBy::key); });
    menu->addAction(tr("Run Whole Script"), this,
                    [tab] { pressRunControl(*tab, TabModel::RunPress::script, TabModel::PressedBy::key); });
    menu->addSeparator();
    menu->addAction(tr("Explain"), this, [tab] { tab->explainCurrent(false); });
    menu->addAction(tr("Explain Analyze"), this, [tab] { tab->explainCurrent(true); });
    m_runOptions->setMenu(menu);

    m_explain = labelledButton(tr("Explain"), QStringLiteral("point.3.connected.trianglepath.dotted"),
                               tr("EXPLAIN ANALYZE the statement at the cursor (%1)")
                                   .arg(shortcutText(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E))),
                               QStringLiteral("explain"), this);
    connect(m_explain, &QPushButton::clicked, this, [tab] { tab->explainCurrent(true); });

    return naturalRow(this, 8, {m_cancel, m_spinner, m_run, m_runOptions, m_explain});
}

QWidget *QueryToolbar::buildEditControls()
{
    m_format = labelledButton(tr("Format"), QStringLiteral("text.alignleft"),
                              tr("Format SQL (%1)").arg(shortcutText(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F))),
                              QStringLiteral("format"), this);
    connect(m_format, &QPushButton::clicked, m_tab, &TabModel::formatSQL);
    m_save = labelledButton(tr("Save"), QStringLiteral("bookmark"),
                            tr("Save query (%1)").arg(shortcutText(QKeySequence(Qt::CTRL | Qt::Key_S))),
                            QStringLiteral("save"), this);
    connect(m_save, &QPushButton::clicked, this, [this] { m_app.setSaveQueryPrompt(true); });
    if (!m_onToggleQueries)
        return naturalRow(this, 8, {m_format, m_save});

    m_queries = labelledButton(tr("Queries"), QStringLiteral("list.bullet"), tr("Show or hide the query list"),
                               QStringLiteral("queries"), this);
    m_queries->setCheckable(true);
    connect(m_queries, &QPushButton::clicked, this, [this] {
        // The host owns the state: put the look back until it says otherwise.
        m_queries->setChecked(!m_queries->isChecked());
        m_onToggleQueries();
    });
    return naturalRow(this, 8, {m_format, m_save, m_queries});
}

QWidget *QueryToolbar::buildTransactionStatus()
{
    Session *session = m_tab->session();
    m_autoCommit = new QCheckBox(tr("Auto-commit"), this);
    m_autoCommit->setObjectName(QStringLiteral("autoCommit"));
    m_autoCommit->setToolTip(tr("Off: the first statement opens a transaction that stays open until you commit or roll back"));
    m_autoCommit->setFocusPolicy(Qt::NoFocus);
    connect(m_autoCommit, &QCheckBox::toggled, this, [session](bool on) { session->setAutoCommit(on); });

    auto *commit = labelledButton(tr("Commit"), QString(), QString(), QStringLiteral("commit"), this);
    commit->setIcon(QIcon());
    SheetParts::makeProminent(*commit, SystemColors::green());
    commit->setDefault(false);
    commit->setAutoDefault(false);
    connect(commit, &QPushButton::clicked, this,
            [session] { session->endTransaction(Session::TransactionKeyword::commit); });
    auto *rollback = labelledButton(tr("Rollback"), QString(), QString(), QStringLiteral("rollback"), this);
    rollback->setIcon(QIcon());
    rollback->setFlat(true);
    SheetParts::tintText(*rollback, SystemColors::orange());
    connect(rollback, &QPushButton::clicked, this,
            [session] { session->endTransaction(Session::TransactionKeyword::rollback); });
    m_transactionControls = naturalRow(this, 8, {commit, rollback});

    auto *status = new FlipRow({m_autoCommit, m_transactionControls}, 12, kStackSpacing);
    m_transactionStatus = status;
    return status;
}

void QueryToolbar::setQueriesVisible(bool visible)
{
    if (m_queries)
        m_queries->setChecked(visible);
}

void QueryToolbar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitCommandWords();
}

// Words beside the symbols while the commands fit on one line with them. Short of room,
// the editing commands give theirs up first, then Explain; Run and Cancel keep theirs, so
// the commands stay on one line before they take a second one from the editor.
void QueryToolbar::fitCommandWords()
{
    const QMargins margins = layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    const QList<QList<QPushButton *>> givingUpInTurn = {{m_format, m_save, m_queries}, {m_explain}};
    for (const QList<QPushButton *> &group : givingUpInTurn) {
        for (QPushButton *button : group) {
            if (button)
                showButtonWords(*button, true);
        }
    }
    for (const QList<QPushButton *> &group : givingUpInTurn) {
        if (m_commands->lineWidth() <= room)
            break;
        for (QPushButton *button : group) {
            if (button)
                showButtonWords(*button, false);
        }
    }
}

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
    const bool mongo = session->config().kind == DatabaseKind::mongo;
    m_transactionStatus->setVisible(!mongo);
    {
        const QSignalBlocker quiet(m_autoCommit);
        m_autoCommit->setChecked(session->autoCommit());
    }
    m_transactionControls->setVisible(session->inTransaction());

    const std::optional<QString> &note = m_tab->runNote();
    m_note->setFullText(note.value_or(QString()));
    m_note->setVisible(note.has_value());
    fitCommandWords();
}

} // namespace marlox
