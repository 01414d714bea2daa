/*
 * Shows saved queries in a table, or a hint when there are none, and lets the user open or delete
 * one. Only reload() fills the model: it asks the store, suspends until the answer comes, then
 * updates the rows and the page shown. Deleting leaves the model alone and raises the
 * application's version counter, whose change signal leads back to reload().
 */
#include "views/bottom/SavedQueriesView.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "store/LocalStore.h"
#include "views/bottom/BottomParts.h"
#include "views/bottom/RowTableSetup.h"
#include "views/bottom/SavedQueriesModel.h"
#include "views/shared/PopoverPlacement.h"

#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStackedLayout>
#include <QTableView>
#include <QWidgetItem>

namespace marlox {

SavedQueriesView::SavedQueriesView(AppModel &app, Session &session, QWidget *parent)
    : QWidget(parent), m_app(app), m_session(session), m_model(new SavedQueriesModel(this)),
      m_pages(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("savedQueriesView"));
    const QString saveKeys = QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText);
    auto *empty = BottomParts::emptyText(tr("Save the current query with %1.").arg(saveKeys), this);
    empty->setObjectName(QStringLiteral("savedEmpty"));
    m_table = RowTableSetup::make(m_model, QStringLiteral("savedQueries"), this);
    setFocusProxy(m_table);
    RowTableSetup::fixColumns(*m_table, {{SavedQueriesModel::name, 200}, {SavedQueriesModel::scope, 120}},
                              SavedQueriesModel::sql);
    m_pages->addWidget(empty);
    m_pages->addWidget(m_table);

    connect(&m_app, &AppModel::savedQueriesVersionChanged, this, &SavedQueriesView::reload);
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (const SavedQuery *query = m_model->query(index.row()))
            open(*query);
    });
    connect(m_table, &QWidget::customContextMenuRequested, this, &SavedQueriesView::showContextMenu);
    // The hint, added first, is the page shown until this load is answered.
    reload();
}

bool SavedQueriesView::showsEmptyText() const
{
    return m_pages->currentIndex() == 0;
}

QSize SavedQueriesView::minimumSizeHint() const
{
    const QMargins margins = m_pages->contentsMargins();
    // QWidgetItem combines the page's minimum size, hint and size policy as a layout would.
    return QWidgetItem(m_pages->currentWidget()).minimumSize().grownBy(margins);
}

bool SavedQueriesView::hasHeightForWidth() const
{
    return m_pages->currentWidget()->hasHeightForWidth();
}

int SavedQueriesView::heightForWidth(int width) const
{
    const QMargins margins = m_pages->contentsMargins();
    const int page = m_pages->currentWidget()->heightForWidth(width - margins.left() - margins.right());
    // A negative height means the page has no height for its width, and must reach the caller
    // without margins added.
    return page < 0 ? page : page + margins.top() + margins.bottom();
}

QCoro::Task<void> SavedQueriesView::reload()
{
    // If reload 5 starts while 4 still waits, 4 resumes to find m_reload at 5 and leaves;
    // m_loading stays true until 5 is answered.
    const quint64 reload = ++m_reload;
    m_loading = true;
    // Only the view's own parts are touched once the store answers: a view dropped by its
    // pane may outlive the application's models for a while.
    const QUuid sessionID = m_session.id();
    const QPointer<SavedQueriesView> self(this);
    auto loading = m_app.store().loadSavedQueries();
    QList<SavedQuery> queries = co_await std::move(loading);
    // `self` is tested first, since reading m_reload goes through a view that may be gone.
    if (!self || reload != m_reload)
        co_return;
    m_loading = false;
    // Queries of other connections are never shown.
    queries.removeIf([&](const SavedQuery &query) { return query.connectionID && *query.connectionID != sessionID; });
    m_model->setQueries(std::move(queries));
    m_pages->setCurrentIndex(m_model->rowCount() == 0 ? 0 : 1);
    // The size hints depend on the page shown, so the parent layout has to ask for them again.
    updateGeometry();
}

void SavedQueriesView::open(const SavedQuery &query)
{
    m_session.newQueryTab(query.sql, query.name);
}

void SavedQueriesView::deleteQuery(const QUuid &id)
{
    // The delete is requested before the counter moves, so the load that the counter sets off
    // comes after it.
    m_app.store().deleteSavedQuery(id);
    m_app.setSavedQueriesVersion(m_app.savedQueriesVersion() + 1);
}

void SavedQueriesView::showContextMenu(const QPoint &at)
{
    // A click below the last row gives an invalid index, so no query and no menu.
    const SavedQuery *clicked = m_model->query(m_table->indexAt(at).row());
    if (!clicked)
        return;
    // The query as the menu found it: a query saved while the menu is open reloads the
    // list, and the row number then names another query.
    const SavedQuery query = *clicked;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("savedQueryMenu"));
    connect(menu.addAction(tr("Open")), &QAction::triggered, this, [this, query] { open(query); });
    menu.addSeparator();
    connect(menu.addAction(tr("Delete")), &QAction::triggered, this, [this, id = query.id] { deleteQuery(id); });
    // The position is in the viewport's coordinates, not the table's, which also include the
    // column titles.
    menu.exec(menuOrigin(menu.sizeHint(), m_table->viewport()->mapToGlobal(at), roomOf(*window())));
}

} // namespace marlox
