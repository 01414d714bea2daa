#include "views/query/QueryTabView.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "views/query/FindBar.h"
#include "views/query/ParameterSheet.h"
#include "views/query/QueryToolbar.h"
#include "views/query/SQLCompletion.h"
#include "views/query/SQLEditor.h"
#include "views/query/UnsafeConfirmationSheet.h"
#include "views/shared/Divider.h"
#include "views/shared/SheetPresenter.h"

#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace marlox {

namespace {

// The results' height when they first show, and the editor's where the window has room.
constexpr int kResultsOpening = 280;
constexpr int kEditorComfort = 160;

} // namespace

QueryTabView::QueryTabView(AppModel &app, TabModel *tab, std::function<void()> onToggleQueries,
                           ResultsFactory results, QWidget *parent)
    : QWidget(parent), m_app(app), m_tab(tab)
{
    setObjectName(QStringLiteral("queryTab"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_toolbar = new QueryToolbar(app, tab, std::move(onToggleQueries), this);
    stack->addWidget(m_toolbar);
    auto *divider = new Divider(this);
    stack->addWidget(divider);

    auto *editorPane = new QWidget(this);
    auto *editorStack = new QVBoxLayout(editorPane);
    editorStack->setContentsMargins(0, 0, 0, 0);
    editorStack->setSpacing(0);
    m_editor = new SQLEditor(editorPane);
    m_findBar = new FindBar(m_editor, editorPane);
    editorStack->addWidget(m_findBar);
    editorStack->addWidget(m_editor, 1);
    connect(m_editor, &SQLEditor::findRequested, m_findBar, &FindBar::showFind);

    m_results = results ? results(tab, this) : new QWidget(this);
    if (!results)
        m_results->setObjectName(QStringLiteral("resultsPlaceholder"));
    m_split = new QSplitter(Qt::Vertical, this);
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(editorPane);
    m_split->addWidget(m_results);
    m_results->installEventFilter(this);
    m_split->setStretchFactor(0, 1);
    stack->addWidget(m_split, 1);

    // The text: the editor writes the tab's state on every user edit, the tab pushes text
    // back only when it differs from the editor's.
    connect(m_editor, &SQLEditor::sqlEdited, this, &QueryTabView::takeEditedText);
    connect(tab, &TabModel::stateChanged, this, &QueryTabView::pushText);
    m_shownSQL = tab->state().sql;
    m_editor->setSQL(m_shownSQL);
    connect(m_editor, &SQLEditor::caretMoved, this, [tab](qint64 cursor, const std::optional<TextRange> &selection) {
        tab->setCursorUTF16(cursor);
        tab->setSelectedRangeUTF16(selection);
    });
    const auto applyRequest = [this] {
        m_editor->applySelectionRequest(m_tab->editorSelectionRequest(), m_tab->editorSelectionToken());
    };
    connect(tab, &TabModel::editorSelectionTokenChanged, this, applyRequest);
    connect(tab, &TabModel::editorSelectionRequestChanged, this, applyRequest);
    applyRequest();
    // The view is built anew each time its tab shows: the caret and the scroll position
    // come back from the tab, and go to it as they change.
    m_editor->restorePlace(tab->cursorUTF16(), tab->selectedRangeUTF16(), tab->editorScroll());
    // The scroll bar tells only of its own moves: the editor scrolls it quietly when the
    // caret leaves the view, and tells that through its update requests.
    const auto keepScroll = [this] { m_tab->setEditorScroll(m_editor->verticalScrollBar()->value()); };
    connect(m_editor->verticalScrollBar(), &QScrollBar::valueChanged, this, keepScroll);
    connect(m_editor, &QPlainTextEdit::updateRequest, this, [keepScroll](const QRect &, int dy) {
        if (dy != 0)
            keepScroll();
    });

    for (auto changed : {&TabModel::resultsChanged, &TabModel::selectedResultIndexChanged,
                         &TabModel::lastRunOffsetChanged})
        connect(tab, changed, this, &QueryTabView::refreshErrorMark);
    connect(tab, &TabModel::resultsChanged, this, &QueryTabView::refreshResultsHeight);
    connect(tab, &TabModel::showExplainChanged, this, &QueryTabView::refreshResultsHeight);
    // A run takes the statement as it stands: a list still offering words for it would
    // insert one into text that has already run. The key that started the run is still on
    // its way through the list, which keeps it open: close it once that key is done.
    connect(tab, &TabModel::isRunningChanged, this, [this] {
        if (m_tab->isRunning())
            QTimer::singleShot(0, m_editor, &SQLEditor::closeCompletion);
    });

    Session *session = tab->session();
    connect(session, &Session::schemasChanged, this, &QueryTabView::refreshCompletionLists);
    connect(session, &Session::columnsCacheChanged, this, &QueryTabView::refreshCompletionLists);
    connect(session, &Session::configChanged, this, &QueryTabView::refreshCompletionLists);
    connect(session, &Session::connectionChanged, this, &QueryTabView::refreshCompletionLists);
    connect(&app, &AppModel::settingsChanged, this, &QueryTabView::refreshEditorSettings);
    refreshCompletionLists();
    refreshEditorSettings();
    refreshErrorMark();
    refreshResultsHeight();

    m_parameterSheet = new SheetPresenter(
        this, [tab] { return tab->parameterPrompt().has_value(); },
        [tab](QWidget *host) -> QDialog * { return new ParameterSheet(tab, tab->parameterPrompt()->names, host); },
        [tab] { tab->setParameterPrompt(std::nullopt); });
    connect(tab, &TabModel::parameterPromptChanged, m_parameterSheet, &SheetPresenter::sync);
    m_unsafeSheet = new SheetPresenter(
        this, [tab] { return tab->unsafeConfirmation().has_value(); },
        [tab](QWidget *host) -> QDialog * {
            return new UnsafeConfirmationSheet(tab, *tab->unsafeConfirmation(),
                                               tab->session()->config().displayName(), host);
        },
        [tab] { tab->setUnsafeConfirmation(std::nullopt); });
    connect(tab, &TabModel::unsafeConfirmationChanged, m_unsafeSheet, &SheetPresenter::sync);

    setFocusProxy(m_editor);
}

QueryTabView::~QueryTabView()
{
    // The editor's teardown moves its caret and scroll bar; the tab keeps where the user left them.
    disconnect(m_editor, nullptr, this, nullptr);
    disconnect(m_editor->verticalScrollBar(), nullptr, this, nullptr);
}

void QueryTabView::setQueriesVisible(bool visible)
{
    m_toolbar->setQueriesVisible(visible);
}

void QueryTabView::takeEditedText(const QString &text)
{
    if (text == m_tab->state().sql)
        return;
    m_shownSQL = text;
    TabState state = m_tab->state();
    state.sql = text;
    m_tab->setState(state);
    m_tab->session()->schedulePersist();
}

void QueryTabView::pushText()
{
    const QString &sql = m_tab->state().sql;
    if (sql == m_shownSQL) {
        refreshErrorMark();
        return;
    }
    m_shownSQL = sql;
    m_editor->setSQL(sql);
    m_tab->session()->schedulePersist();
    refreshErrorMark();
}

void QueryTabView::refreshCompletionLists()
{
    Session *session = m_tab->session();
    QList<TableRef> tables;
    for (const TableInfo &info : session->allTables())
        tables.append(info.ref);
    const SQLDialect dialect = session->dialect();
    m_editor->setFlavour(dialect.textFlavour());
    m_editor->setCompletionLists(std::make_shared<const CompletionLists>(
        session->completionWords(), session->tableColumns(), std::move(tables), dialect));
}

void QueryTabView::refreshEditorSettings()
{
    const AppSettings &settings = m_app.settings();
    if (settings.editorFontSize != m_editor->fontSize())
        m_editor->setFontSize(settings.editorFontSize);
    m_editor->setAutocomplete(settings.autocomplete);
}

void QueryTabView::refreshErrorMark()
{
    m_editor->setErrorPosition(m_tab->editorErrorPosition());
}

bool QueryTabView::hasResults() const
{
    return !m_tab->results().isEmpty() || m_tab->showExplain();
}

void QueryTabView::refreshResultsHeight()
{
    const bool hasContent = hasResults();
    const bool grew = hasContent && m_results->maximumHeight() != QWIDGETSIZE_MAX;
    m_results->setMaximumHeight(hasContent ? QWIDGETSIZE_MAX : 100);
    refreshResultsLeast();
    if (!grew && hasContent)
        return;
    // The split's own height once it is laid out; before that, a default window's.
    const int total = m_split->height() > 0 ? m_split->height() - m_split->handleWidth() : 600;
    // In a low window the editor keeps the room of its lines, up to half the room or that
    // of several lines: the results' own least still comes first.
    const int editor = std::clamp(m_editor->linesHeight(), m_editor->minimumSizeHint().height(),
                                  std::max(m_editor->minimumSizeHint().height(), std::min(kEditorComfort, total / 2)));
    const int ideal = hasContent ? std::min(kResultsOpening, total - editor) : 88;
    m_split->setSizes({total - ideal, ideal});
}

void QueryTabView::refreshResultsLeast()
{
    // What the results show may need more than a few rows (a chart its plot and names):
    // the editor gives way.
    const int least = hasResults() ? std::max(120, m_results->minimumSizeHint().height()) : 72;
    if (m_results->minimumHeight() != least)
        m_results->setMinimumHeight(least);
}

bool QueryTabView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_results && event->type() == QEvent::LayoutRequest)
        refreshResultsLeast();
    return QWidget::eventFilter(watched, event);
}

} // namespace marlox
