#include "views/table/TableTabView.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "views/results/DataGridView.h"
#include "views/results/GridTable.h"
#include "views/shared/Divider.h"
#include "views/shared/ErrorBanner.h"
#include "views/shared/SheetPresenter.h"
#include "views/table/DDLView.h"
#include "views/table/FilterBar.h"
#include "views/table/IndexesView.h"
#include "views/table/LoadingOverlay.h"
#include "views/table/PagingFooter.h"
#include "views/table/StructureView.h"
#include "views/table/TableToolbar.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace marlox {

namespace {

// The whole rows a short window still leaves the grid under its column titles.
constexpr int kLeastWholeRows = 3;

const QString kData = QStringLiteral("data");

bool hasConditions(const QList<FilterGroup> &groups)
{
    return std::any_of(groups.begin(), groups.end(), [](const FilterGroup &group) { return !group.filters.isEmpty(); });
}

// The condition the filter bar starts with: the first known column, "=", no value.
Filter starterCondition(const TabModel &tab)
{
    Filter filter;
    filter.column = tab.columnsInfo().isEmpty() ? QString() : tab.columnsInfo().first().name;
    filter.op = FilterOp::eq;
    return filter;
}

} // namespace

TableTabView::TableTabView(TabModel *tab, ExportSheetFactory exportSheet, QWidget *parent)
    : QWidget(parent), m_tab(tab), m_exportSheet(std::move(exportSheet))
{
    setObjectName(QStringLiteral("tableTab"));
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);

    m_toolbar = new TableToolbar(tab, this);
    m_stack->addWidget(m_toolbar);
    m_stack->addWidget(new Divider(this));
    connect(m_toolbar, &TableToolbar::filtersToggled, this, &TableTabView::setShowFilters);
    connect(m_toolbar, &TableToolbar::sqlFilterRequested, this, &TableTabView::requestSQLFilter);
    connect(m_toolbar, &TableToolbar::exportRequested, this, &TableTabView::requestExport);
    connect(m_toolbar, &TableToolbar::importRequested, this, &TableTabView::requestImport);

    // The Apply button's own key. It works while the button is hidden too (nothing
    // staged yet but a cell being typed) and from the cell editor, which keeps the focus.
    auto *applyKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), this);
    applyKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(applyKey, &QShortcut::activated, m_toolbar, &TableToolbar::requestApply);

    m_sections = new QStackedWidget(this);
    m_loader = new SectionLoader(m_sections);
    m_sections->addWidget(m_loader);

    m_dataSection = new QWidget(m_sections);
    m_dataSection->setObjectName(QStringLiteral("dataSection"));
    m_dataStack = new QVBoxLayout(m_dataSection);
    m_dataStack->setContentsMargins(0, 0, 0, 0);
    m_dataStack->setSpacing(0);
    m_filterDivider = new Divider(m_dataSection);
    m_filterDivider->hide();
    m_dataStack->addWidget(m_filterDivider);
    m_gridArea = new QWidget(m_dataSection);
    m_gridArea->setObjectName(QStringLiteral("gridArea"));
    // In a tab squeezed below its least the grid gives up rows, never the filter bar its
    // fields: squeezed together, the bar's rows lay over one another.
    m_gridArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto *gridStack = new QVBoxLayout(m_gridArea);
    gridStack->setContentsMargins(0, 0, 0, 0);
    m_dataStack->addWidget(m_gridArea, 1);
    m_overlay = new LoadingOverlay(m_gridArea);
    m_sections->addWidget(m_dataSection);
    // The section takes the height the toolbar, the banner and the footer leave: in a
    // short tab it is the grid that gets shorter, never the toolbar's buttons.
    m_sections->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    m_stack->addWidget(m_sections, 1);

    m_footerArea = new QWidget(this);
    m_footerArea->setAutoFillBackground(true);
    m_footerArea->setBackgroundRole(QPalette::Window);
    auto *footerStack = new QVBoxLayout(m_footerArea);
    footerStack->setContentsMargins(0, 0, 0, 0);
    footerStack->setSpacing(0);
    footerStack->addWidget(new Divider(m_footerArea));
    m_footer = new PagingFooter(tab, m_footerArea);
    footerStack->addWidget(m_footer);
    // The new page is read in the grid, so the keyboard goes there with it.
    connect(m_footer, &PagingFooter::pageSizeChosen, this, [this] {
        if (m_grid)
            m_grid->table()->setFocus(Qt::OtherFocusReason);
    });
    m_stack->addWidget(m_footerArea);

    m_exportPresenter = new SheetPresenter(
        this, [this] { return m_exportFormat.has_value(); },
        [this](QWidget *host) -> QDialog * {
            return m_exportSheet(*m_tab, *m_exportFormat, host);
        },
        [this] { m_exportFormat.reset(); });

    for (auto changed : {&TabModel::stateChanged, &TabModel::presentedSectionChanged, &TabModel::loadingChanged,
                         &TabModel::hasLoadedChanged, &TabModel::structureLoadingChanged, &TabModel::resultChanged,
                         &TabModel::errorChanged, &TabModel::rowIdentifierChanged})
        connect(tab, changed, this, &TableTabView::refreshSection);
    connect(tab, &TabModel::errorChanged, this, &TableTabView::refreshBanner);
    Session *session = tab->session();
    for (auto changed : {&Session::stateChanged, &Session::connectionChanged, &Session::connectionGenerationChanged,
                         &Session::configChanged, &Session::changingRowsChanged})
        connect(session, changed, this, &TableTabView::refreshSection);

    refreshBanner();
    refreshSection();
}

TableTabView::~TableTabView()
{
    // The section task belongs to this view: it ends with it, unless a newer one took over.
    if (m_tab && m_tab->sectionLoad() && m_tab->sectionLoadID() == m_sectionLoadID)
        m_tab->cancelSectionLoad();
}

// A short window takes its room from what lies under the tab, never from the toolbar, the
// open filter bar or the grid's column titles over a few whole rows: squeezed below that,
// the grid's rows slid under the filter bar.
QSize TableTabView::minimumSizeHint() const
{
    QSize least = QWidget::minimumSizeHint();
    if (m_sections->currentWidget() != m_dataSection || !m_grid || m_grid->isHidden())
        return least;
    int data = 0;
    for (const QWidget *part : {static_cast<const QWidget *>(m_filterDivider), static_cast<const QWidget *>(m_filterBar)}) {
        if (part && !part->isHidden())
            data += std::max(part->minimumSizeHint().height(),
                             part->hasHeightForWidth() ? part->heightForWidth(width()) : 0);
    }
    const GridTable *table = m_grid->table();
    data += 2 * table->frameWidth() + table->horizontalHeader()->sizeHint().height()
        + kLeastWholeRows * table->verticalHeader()->defaultSectionSize()
        + table->horizontalScrollBar()->sizeHint().height();
    least.setHeight(least.height() + data);
    return least;
}

QString TableTabView::sectionTaskKey() const
{
    const Session &session = *m_tab->session();
    const bool usable = session.state().is(SessionState::connected) && session.connection();
    return m_tab->state().segment + u'-' + session.connectionGeneration().toString(QUuid::WithoutBraces) + u'-'
        + (usable ? QStringLiteral("true") : QStringLiteral("false"));
}

void TableTabView::restartSectionTaskIfNeeded()
{
    const QString key = sectionTaskKey();
    if (key == m_sectionTask)
        return;
    m_sectionTask = key;
    if (m_sectionTaskQueued)
        return;
    m_sectionTaskQueued = true;
    // Started once the change has run its course: a new segment cancels the section load
    // after it has announced itself, which would take the new load down with the old.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_sectionTaskQueued = false;
            if (!m_tab)
                return;
            // loadSelectedSection cancels the load it replaces and takes a new token and id.
            QCoro::Task<void> load = m_tab->loadSelectedSection();
            m_sectionLoadID = m_tab->sectionLoadID();
            Q_UNUSED(load);
        },
        Qt::QueuedConnection);
}

bool TableTabView::sectionContentShown() const
{
    const TabModel &tab = *m_tab;
    const QString &segment = tab.state().segment;
    return tab.presentedSection() == segment && !(tab.structureLoading() && segment != kData)
        && !(tab.loading() && !tab.hasLoaded());
}

QWidget *TableTabView::sectionWidget(const QString &segment)
{
    const auto made = [this](QWidget *&slot, auto build) {
        if (!slot) {
            slot = build();
            m_sections->addWidget(slot);
        }
        return slot;
    };
    if (segment == QLatin1String("structure"))
        return made(m_structure, [this] { return new StructureView(m_tab, m_sections); });
    if (segment == QLatin1String("indexes"))
        return made(m_indexes, [this] { return new IndexesView(m_tab, m_sections); });
    if (segment == QLatin1String("ddl"))
        return made(m_ddl, [this] { return new DDLView(m_tab, m_sections); });
    return m_dataSection;
}

void TableTabView::refreshSection()
{
    if (!m_tab)
        return;
    restartSectionTaskIfNeeded();
    const QString &segment = m_tab->state().segment;
    if (sectionContentShown()) {
        m_sections->setCurrentWidget(sectionWidget(segment));
    } else {
        static_cast<SectionLoader *>(m_loader)->setText(
            tr("Loading %1…").arg(segment == QLatin1String("ddl") ? QStringLiteral("DDL") : segment));
        m_sections->setCurrentWidget(m_loader);
    }
    m_footerArea->setVisible(segment == kData);
    refreshGrid();
    refreshFilterBar();
}

void TableTabView::refreshGrid()
{
    TabModel *tab = m_tab;
    if (const std::optional<QueryResult> &result = tab->result()) {
        if (!m_grid) {
            DataGridOptions options;
            options.editable = tab->isEditable();
            options.hiddenColumns = tab->hiddenColumnIndexes();
            options.onSort = [tab](qint64 column, bool ascending) { tab->sort(column, ascending); };
            options.onFilter = [this](const QString &column, const Cell &value) { filterByValue(column, value); };
            m_grid = new DataGridView(tab, *result, options, m_gridArea);
            m_gridArea->layout()->addWidget(m_grid);
            // The grid is the tab's main control: the keyboard given to the tab while its
            // first page loaded moves on to it.
            const bool focused = hasFocus();
            setFocusProxy(m_grid->table());
            if (focused)
                m_grid->table()->setFocus(Qt::OtherFocusReason);
        } else {
            if (m_grid->result().id != result->id)
                m_grid->setResult(*result);
            m_grid->setEditable(tab->isEditable());
            m_grid->setHiddenColumns(tab->hiddenColumnIndexes());
        }
        m_grid->show();
        if (window()->focusWidget() == m_sections)
            m_grid->table()->setFocus(Qt::OtherFocusReason);
    } else if (m_grid) {
        // A hidden grid would hand its keyboard to the next control in the window (the
        // sidebar's search field); it waits in the tab and returns with the new rows.
        if (m_grid->isAncestorOf(window()->focusWidget()))
            m_sections->setFocus(Qt::OtherFocusReason);
        m_grid->hide();
    }
    m_overlay->setVisible(tab->loading());
    m_overlay->setOverLoadedPage(tab->result().has_value());
    m_overlay->raise();
}

void TableTabView::refreshBanner()
{
    if (!m_tab)
        return;
    delete m_banner;
    m_banner = nullptr;
    if (const std::optional<DatabaseError> &error = m_tab->error()) {
        TabModel *tab = m_tab;
        m_banner = new ErrorBanner(
            *error, [tab] { tab->setError(std::nullopt); }, [tab] { tab->loadPage(true); }, this);
        m_banner->setObjectName(QStringLiteral("tableError"));
        m_stack->insertWidget(2, m_banner);
    }
}

void TableTabView::refreshFilterBar()
{
    const TabState &state = m_tab->state();
    const bool due = m_showFilters || hasConditions(state.filterGroups) || !state.rawWhere.isEmpty();
    if (due && !m_filterBar) {
        m_filterBar = new FilterBar(m_tab, m_dataSection);
        m_dataStack->insertWidget(0, m_filterBar);
        m_filterBar->show();
    }
    // A bar no longer due goes away whole: the next one starts from the draft as it is
    // then, not from the fields the old one was left with.
    if (!due && m_filterBar) {
        m_filterBar->hide();
        m_filterBar->deleteLater();
        m_filterBar = nullptr;
    }
    m_filterDivider->setVisible(due);
    updateGeometry();
    if (due && m_focusRawWhere) {
        m_focusRawWhere = false;
        m_filterBar->focusRawWhere();
    }
}

void TableTabView::setShowFilters(bool on)
{
    m_toolbar->setFiltersChecked(on);
    if (on == m_showFilters)
        return;
    m_showFilters = on;
    TabState draft = m_tab->filterDraft();
    if (on && !hasConditions(draft.filterGroups)) {
        draft.addFilter(starterCondition(*m_tab));
        m_tab->setFilterDraft(draft);
    } else if (!on && !m_tab->whereClause()) {
        // Conditions that were never applied go with the bar.
        draft.filterGroups.clear();
        m_tab->setFilterDraft(draft);
    }
    refreshFilterBar();
}

void TableTabView::requestSQLFilter()
{
    m_focusRawWhere = true;
    setShowFilters(true);
    refreshFilterBar();
}

void TableTabView::filterByValue(const QString &column, const Cell &value)
{
    Filter filter;
    filter.column = column;
    filter.op = value ? FilterOp::eq : FilterOp::isNull;
    filter.value = value.value_or(QString());
    TabState draft = m_tab->filterDraft();
    draft.addFilter(filter);
    m_tab->setFilterDraft(draft);
    setShowFilters(true);
    m_tab->applyFilterDraft();
    m_tab->loadPage(true);
}

void TableTabView::requestExport(Exporters::Format format)
{
    if (!m_exportSheet)
        return;
    m_exportFormat = format;
    m_exportPresenter->sync();
}

void TableTabView::requestImport()
{
    Session *session = m_tab->session();
    auto *app = qobject_cast<AppModel *>(session->app());
    if (!app)
        return;
    const TabKind &kind = m_tab->state().kind;
    ImportRequest request{QUuid::createUuid(), session->id(), std::nullopt,
                          kind.kind == TabKind::table ? std::optional<TableRef>(kind.tableRef) : std::nullopt};
    app->setImportRequest(request);
}

} // namespace marlox
