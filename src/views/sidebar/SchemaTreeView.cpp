/*
 * Shows one session's schema browser: a search field, a row of buttons and the tree, with notes
 * laid over the tree when it has nothing to list. Commands go to the session or, as requests, to
 * the AppModel, and changes come back through signals that reset the tree model, after which
 * folds, highlight and notes are restored. The highlight follows the active tab and not the last
 * click. Statements that change the schema pass from startAction, through a prompt where one is
 * needed, to confirm and then runStatement. Work that waits holds the session weakly, as the
 * session may go meanwhile.
 */
#include "views/sidebar/SchemaTreeView.h"

#include "app/AppModel.h"
#include "app/WorkGuards.h"
#include "model/Exporters.h"
#include "session/SchemaExport.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "views/export/ExportSheet.h"
#include "views/query/ConfirmSQLSheet.h"
#include "views/query/PromptSheet.h"
#include "views/shared/PopoverPlacement.h"
#include "views/shared/Divider.h"
#include "views/shared/FilePanel.h"
#include "views/shared/FieldFrame.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SearchField.h"
#include "views/sidebar/DatabaseChooser.h"
#include "views/sidebar/OpenDatabaseSheet.h"
#include "views/sidebar/SchemaTreeDelegate.h"
#include "views/sidebar/SchemaTreeModel.h"
#include "views/table/TableInfoView.h"
#include "views/shared/PlainText.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace marlox {

namespace {

// Gives null when the session's app object is not an AppModel, so callers test the result before
// they send a request.
AppModel *appOf(const Session &session)
{
    return qobject_cast<AppModel *>(session.app());
}

QString shortcutText(const QKeySequence &keys)
{
    return keys.toString(QKeySequence::NativeText);
}

// The parameters are taken by value because a coroutine may outlive its caller's variables; the
// copies live in its frame until it ends. A session that is already gone is reported as an error
// for the sheet to handle.
QCoro::Task<std::optional<DatabaseError>> runStatement(QPointer<Session> session, QString sql,
                                                       std::optional<TableRef> affecting)
{
    if (!session)
        co_return DatabaseError(QStringLiteral("Not connected"));
    co_return co_await session->runDDL(sql, affecting);
}

QCoro::Task<void> copyDefinition(QPointer<Session> session, DBObject object)
{
    if (!session || !session->connection())
        co_return;
    // The shared pointer keeps the connection object alive across the wait, even if the session
    // lets go of it.
    const std::shared_ptr<DatabaseConnection> connection = session->connection();
    try {
        const QString text = co_await connection->objectDDL(object);
        // Reached only after a successful read, so a failure leaves the clipboard's content as it
        // was.
        QGuiApplication::clipboard()->setText(text);
    } catch (const std::exception &) {
    }
}

QCoro::Task<void> copyTableDefinition(QPointer<Session> session, TableRef table)
{
    if (!session || !session->connection())
        co_return;
    // Held for the length of the wait, as in copyDefinition.
    const std::shared_ptr<DatabaseConnection> connection = session->connection();
    try {
        const QString text = co_await connection->tableDDL(table);
        QGuiApplication::clipboard()->setText(text);
    } catch (const std::exception &) {
    }
}

// Opens a query tab with the object's definition. A missing connection, a failed read and an empty
// answer end alike: the tab opens with an SQL comment saying that there is no definition.
QCoro::Task<void> openDefinition(QPointer<Session> session, DBObject object)
{
    QString text;
    if (session && session->connection()) {
        const std::shared_ptr<DatabaseConnection> connection = session->connection();
        try {
            text = co_await connection->objectDDL(object);
        } catch (const std::exception &) {
            text.clear();
        }
    }
    // Tested again because the session may have been destroyed during the wait above.
    if (!session)
        co_return;
    if (text.isEmpty())
        text = QStringLiteral("-- no definition available for ") + object.displayName();
    session->newQueryTab(text, object.name);
}

QCoro::Task<void> refreshTable(QPointer<Session> session, TableRef table)
{
    if (!session)
        co_return;
    // Reloading is a tab's work, so the table is opened first and the tab it yields is reloaded.
    // The tab is held weakly, like the session.
    QPointer<TabModel> tab = session->openTable(table);
    if (tab)
        co_await tab->reload();
}

} // namespace

// Builds the widgets, connects them, then runs the refresh steps once by hand. That last part is
// needed because the model filled itself in its own constructor, before this view listened for its
// reset.
SchemaTreeView::SchemaTreeView(Session &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_model(new SchemaTreeModel(session, this)), m_searchField(new SearchField(QStringLiteral("Search tables"), QStringLiteral("Clear table search"), 12, this)),
      m_search(m_searchField->lineEdit()), m_searchProgress(new QProgressBar(this)), m_create(new QToolButton(this)),
      m_createMenu(new QMenu(this)), m_tree(new QTreeView(this)), m_mysqlEmpty(new QWidget(this)),
      m_openDatabase(new QPushButton(QStringLiteral("Open Database…"), m_mysqlEmpty)),
      m_noTables(new QLabel(this)), m_loading(new QLabel(QStringLiteral("Loading tables…"), this)),
      m_dropIndicator(new QLabel(QStringLiteral("Drop CSV to import as a new table"), this))
{
    setObjectName(QStringLiteral("schemaTree"));
    setAcceptDrops(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Only a MySQL connection gets the chooser; refreshChrome tests the pointer before using it.
    if (session.config().kind == DatabaseKind::mysql) {
        m_database = new DatabaseChooser(this);
        // The button merely raises a flag in the session. The sheet is opened by
        // showDatabasePicker, which listens to that flag, so other code can ask for it in the same
        // way.
        connect(m_database, &QAbstractButton::clicked, this, [this] { m_session.setShowDatabasePicker(true); });
        auto *row = new QHBoxLayout;
        row->setContentsMargins(10, 10, 10, 0);
        row->addWidget(m_database);
        layout->addLayout(row);
    }

    // The field's box on the text background fills its frame, which takes the accent
    // colour while the field has the keys.
    auto *searchBox = new FieldFrame(this);
    searchBox->setObjectName(QStringLiteral("searchBox"));
    // An empty range turns the bar into a busy indicator without a percentage.
    m_searchProgress->setRange(0, 0);
    m_searchProgress->setTextVisible(false);
    m_searchProgress->setFixedSize(int(Fonts::scaled(24)), int(Fonts::scaled(6)));
    m_searchField->addTrailing(m_searchProgress);
    searchBox->setContent(m_searchField, 8, 4);
    auto *searchPad = new QHBoxLayout;
    searchPad->setContentsMargins(10, 10, 10, 8);
    searchPad->addWidget(searchBox);
    layout->addLayout(searchPad);

    auto *sql = new QPushButton(QStringLiteral("SQL"), this);
    sql->setFont(Fonts::ui(11, QFont::Medium));
    // The shortcuts in these tooltips are text only; no key is bound here.
    sql->setToolTip(QStringLiteral("New query tab (") + shortcutText(QKeySequence(Qt::CTRL | Qt::Key_T)) + u')');
    auto *pad = new QToolButton(this);
    pad->setText(QStringLiteral("Pad"));
    pad->setIcon(Icons::symbol(QStringLiteral("note.text")));
    pad->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pad->setToolTip(QStringLiteral("Query Pad: your notepad of queries, the same for every connection (")
                    + shortcutText(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)) + u')');
    auto *refresh = new QToolButton(this);
    refresh->setIcon(Icons::symbol(QStringLiteral("arrow.clockwise")));
    refresh->setToolTip(QStringLiteral("Refresh schema (") + shortcutText(QKeySequence(Qt::Key_F5)) + u')');
    refresh->setAccessibleName(QStringLiteral("Refresh schema"));
    m_create->setIcon(Icons::symbol(QStringLiteral("plus")));
    m_create->setPopupMode(QToolButton::InstantPopup);
    // Hides the small arrow that Qt adds to a button with a menu, leaving the plus alone in the
    // narrow button.
    m_create->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    m_create->setToolTip(QStringLiteral("Import or create"));
    m_create->setAccessibleName(QStringLiteral("Import or create"));
    m_create->setFixedWidth(int(Fonts::scaled(26)));
    m_create->setMenu(m_createMenu);
    buildCreateMenu();
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 0, 10, 12);
    buttons->setSpacing(6);
    buttons->addWidget(sql, 1);
    buttons->addWidget(pad);
    buttons->addWidget(refresh);
    buttons->addWidget(m_create);
    layout->addLayout(buttons);

    auto *divider = new Divider(this);
    layout->addWidget(divider);

    m_tree->setModel(m_model);
    m_tree->setItemDelegate(new SchemaTreeDelegate(m_tree));
    m_tree->setHeaderHidden(true);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setFont(Fonts::ui(13));
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setMouseTracking(true);
    layout->addWidget(m_tree, 1);

    auto *emptyLayout = new QVBoxLayout(m_mysqlEmpty);
    auto *emptyText = new QLabel(QStringLiteral("Choose a database to browse its tables."), m_mysqlEmpty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyText->setForegroundRole(QPalette::PlaceholderText);
    emptyLayout->addStretch();
    emptyLayout->addWidget(emptyText);
    emptyLayout->addWidget(m_openDatabase, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    connect(m_openDatabase, &QPushButton::clicked, this, [this] { m_session.setShowDatabasePicker(true); });

    // Over the list's own area, so that a click still reaches the list behind it.
    m_noTables->setObjectName(QStringLiteral("noTablesNote"));
    m_noTables->setTextFormat(Qt::PlainText);
    m_noTables->setAlignment(Qt::AlignCenter);
    m_noTables->setWordWrap(true);
    m_noTables->setMargin(12);
    m_noTables->setForegroundRole(QPalette::PlaceholderText);
    m_noTables->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_noTables->hide();

    // Both labels are laid over the view instead of into its layout, let the mouse through and
    // stay hidden until refreshChrome or a drag shows them.
    for (QLabel *overlay : {m_loading, m_dropIndicator}) {
        overlay->setAlignment(Qt::AlignCenter);
        overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        overlay->setAutoFillBackground(true);
        overlay->setMargin(8);
        overlay->hide();
    }
    m_dropIndicator->setStyleSheet(QStringLiteral("QLabel { border: 2px solid palette(highlight); border-radius: 8px; }"));

    connect(sql, &QPushButton::clicked, this, [this] { m_session.newQueryTab(); });
    connect(pad, &QToolButton::clicked, this, [this] { m_session.openPad(); });
    // A QCoro task starts at once and runs on when its Task object is dropped. The unused variable
    // only takes the return value; nothing here waits for the refresh.
    connect(refresh, &QToolButton::clicked, this, [this] { [[maybe_unused]] auto loading = m_session.refreshSchema(); });
    // Each edit of the search text goes straight to the model, whose reset then runs the handler
    // below.
    connect(m_search, &QLineEdit::textChanged, m_model, &SchemaTreeModel::setFilter);

    // The tree connected itself to the model in setModel, so it has already dropped its folds and
    // selection when this runs. Both are put back here, and the notes are judged by the new row
    // count.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyFolds();
        followActiveTab();
        refreshChrome();
    });
    // Folders are remembered by what is closed and groups by what is open, so an unknown folder
    // starts open and an unknown group starts closed. applyFolds causes these signals too, and
    // they then store the state it has just read.
    connect(m_tree, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        const QString key = index.data(SchemaTreeModel::KeyRole).toString();
        if (index.data(SchemaTreeModel::NodeKindRole).toInt() == SchemaTreeModel::schemaNode)
            m_collapsed.remove(index.data(Qt::DisplayRole).toString());
        else
            m_expandedGroups.insert(key);
    });
    connect(m_tree, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        const QString key = index.data(SchemaTreeModel::KeyRole).toString();
        if (index.data(SchemaTreeModel::NodeKindRole).toInt() == SchemaTreeModel::schemaNode)
            m_collapsed.insert(index.data(Qt::DisplayRole).toString());
        else
            m_expandedGroups.remove(key);
    });
    // Only the user's own choice opens a row: a click or Return/Enter. The tree's current
    // row also moves when it gets the focus or follows the active tab, which opens nothing.
    connect(m_tree, &QTreeView::clicked, this, &SchemaTreeView::openRow);
    m_tree->installEventFilter(this);
    // From the search, Down goes to the matches and Return opens the first of them.
    m_search->installEventFilter(this);
    m_tree->viewport()->installEventFilter(this);
    connect(m_tree, &QTreeView::customContextMenuRequested, this, [this](const QPoint &at) {
        // Over empty space the index is invalid and its kind reads as 0, which is schemaNode; like
        // folders and groups, that gets no menu.
        const QModelIndex index = m_tree->indexAt(at);
        QMenu *menu = nullptr;
        switch (index.data(SchemaTreeModel::NodeKindRole).toInt()) {
        case SchemaTreeModel::tableNode:
            if (index.isValid())
                menu = tableMenu(index.data(SchemaTreeModel::TableRefRole).value<TableRef>());
            break;
        case SchemaTreeModel::objectNode:
            if (index.isValid())
                menu = objectMenu(index.data(SchemaTreeModel::ObjectRole).value<DBObject>());
            break;
        default:
            break;
        }
        if (!menu)
            return;
        // The menu acts on its row: that row is the highlighted one while the menu shows,
        // and the highlight goes back to the active tab's table when it closes.
        m_tree->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        connect(menu, &QMenu::aboutToHide, this, &SchemaTreeView::followActiveTab);
        // popup() returns while the menu is still showing, so the menu lives on the heap and
        // deletes itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(menuOrigin(menu->sizeHint(), m_tree->viewport()->mapToGlobal(at), roomOf(*window())));
    });

    connect(&m_session, &Session::selectedTabIDChanged, this, &SchemaTreeView::followActiveTab);
    connect(&m_session, &Session::tabsChanged, this, &SchemaTreeView::followActiveTab);
    // A search typed for one database is dropped when another is selected, so that it does not
    // hide the new tables.
    connect(&m_session, &Session::selectedDatabaseChanged, m_search, &QLineEdit::clear);
    // These signals touch what the chrome shows without necessarily resetting the model, so they
    // call it directly.
    for (auto signal : {&Session::schemaLoadingChanged, &Session::switchingDatabaseChanged, &Session::schemasChanged,
                        &Session::selectedDatabaseChanged})
        connect(&m_session, signal, this, &SchemaTreeView::refreshChrome);
    connect(&m_session, &Session::showDatabasePickerChanged, this, &SchemaTreeView::showDatabasePicker);

    applyFolds();
    followActiveTab();
    refreshChrome();
    showDatabasePicker();
}

// Fills the menu once, from the connection's engine. Requests to the AppModel capture a weak
// session pointer and do nothing when the session or the AppModel is not there.
void SchemaTreeView::buildCreateMenu()
{
    const DatabaseKind kind = m_session.config().kind;
    const QPointer<Session> session(&m_session);
    // The designer writes SQL DDL, which a MongoDB connection cannot run.
    if (kind != DatabaseKind::mongo) {
        m_createMenu->addAction(QStringLiteral("New Table…"), this, [session] {
            // The request carries no table, which sets it apart from Design Table in tableMenu,
            // where the same request names one.
            if (AppModel *app = session ? appOf(*session) : nullptr)
                app->setDesignRequest(DesignRequest{QUuid::createUuid(), session->id(), std::nullopt});
        });
    }
    m_createMenu->addAction(QStringLiteral("New Table from SQL Template…"), this,
                            [this] { startAction(SchemaAction{SchemaAction::newTable, {}, {}}); });
    // Both engines use the same action and only the label differs; SQLite and MongoDB connections
    // get no such entry.
    if (kind == DatabaseKind::postgres || kind == DatabaseKind::mysql) {
        m_createMenu->addAction(kind == DatabaseKind::mysql ? QStringLiteral("New Database…")
                                                            : QStringLiteral("New Schema…"),
                                this, [this] { startAction(SchemaAction{SchemaAction::newSchema, {}, {}}); });
    }
    m_createMenu->addAction(QStringLiteral("Import CSV as New Table…"), this, [session] {
        // Neither a file nor a target table is given. A dropped file fills in the first, and the
        // table menu's import the second.
        if (AppModel *app = session ? appOf(*session) : nullptr)
            app->setImportRequest(ImportRequest{QUuid::createUuid(), session->id(), std::nullopt, std::nullopt});
    });
    m_createMenu->addSeparator();
    m_createMenu->addAction(QStringLiteral("Export Schema DDL…"), this, &SchemaTreeView::exportDDL);
    if (kind != DatabaseKind::mongo) {
        m_createMenu->addAction(QStringLiteral("ER Diagram…"), this, [session] {
            if (AppModel *app = session ? appOf(*session) : nullptr)
                app->setShowERDiagram(true);
        });
    }
    m_createMenu->addAction(QStringLiteral("New Query Tab"), this, [this] { m_session.newQueryTab(); });
}

// Handles keys in the search field, keys in the tree and mouse buttons on the tree's viewport.
// Returning true swallows the event, so the watched widget does not see it.
bool SchemaTreeView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool down = key == Qt::Key_Down;
        if (down || key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Looked up at the time of the key press, so it reflects the filter as typed up to
            // now.
            const QModelIndex match = firstMatch();
            // With nothing listed, the key goes on to the line edit as usual.
            if (!match.isValid())
                return false;
            if (down) {
                m_tree->scrollTo(match); // unfolds its schema or group
                // Moving the current row opens nothing, since only a click or Return leads to
                // openRow; the user can walk on through the matches with the arrow keys.
                m_tree->selectionModel()->setCurrentIndex(match, QItemSelectionModel::ClearAndSelect);
                m_tree->setFocus(Qt::OtherFocusReason);
            } else {
                // Return opens the match without moving the focus into the tree.
                openRow(match);
            }
            return true;
        }
    }
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Without a current row the key is left to the tree. followActiveTab clears the current
        // row when it has no table to show, so Return then opens nothing.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_tree->currentIndex().isValid()) {
            openRow(m_tree->currentIndex());
            return true;
        }
    }
    // The highlight marks the active tab's table: a right press asks for a row's menu
    // (from the context-menu event, which is not a mouse event), which highlights its row
    // only while it shows.
    if (watched == m_tree->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
            || event->type() == QEvent::MouseButtonDblClick))
        return static_cast<QMouseEvent *>(event)->button() == Qt::RightButton;
    return QWidget::eventFilter(watched, event);
}

// Opens a table in the session or an object's definition; folders and groups are ignored. The
// table or object is copied out of the model before the call, so it stays usable even if the rows
// change while the session works.
void SchemaTreeView::openRow(const QModelIndex &index)
{
    switch (index.data(SchemaTreeModel::NodeKindRole).toInt()) {
    case SchemaTreeModel::tableNode:
        m_session.openTable(index.data(SchemaTreeModel::TableRefRole).value<TableRef>());
        break;
    case SchemaTreeModel::objectNode:
        openDDL(index.data(SchemaTreeModel::ObjectRole).value<DBObject>());
        break;
    default:
        break;
    }
}

// Searches depth first for a table or object. Folders and groups are not matches themselves but
// are looked into, closed ones included: if the first folder holds only the table users, the
// result is users and not the folder.
QModelIndex SchemaTreeView::firstMatch(const QModelIndex &parent) const
{
    for (int row = 0; row < m_model->rowCount(parent); ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        const int kind = index.data(SchemaTreeModel::NodeKindRole).toInt();
        if (kind == SchemaTreeModel::tableNode || kind == SchemaTreeModel::objectNode)
            return index;
        if (const QModelIndex inside = firstMatch(index); inside.isValid())
            return inside;
    }
    return {};
}

// Runs each time the view is shown, so folders the user opened or closed fall back to the rule
// below, while opened groups are kept.
void SchemaTreeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Folding happens as the tree comes on screen, not when the list changes later.
    m_collapsed.clear();
    const QList<SchemaInfo> &schemas = m_session.schemas();
    // Up to three schemas all start open. With four, say public, auth, audit and billing, only
    // public does; the names are compared with their case.
    if (schemas.size() > 3) {
        for (const SchemaInfo &schema : schemas) {
            if (schema.name != u"public" && schema.name != u"main")
                m_collapsed.insert(schema.name);
        }
    }
    // The set was changed without a model reset, so the tree has to be told here.
    applyFolds();
    placeOverlays();
}

// Brings the tree in line with the remembered folds. Groups sit below folders when several schemas
// are browsed and at the top level when there is one, so both places are covered.
void SchemaTreeView::applyFolds()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        const int kind = index.data(SchemaTreeModel::NodeKindRole).toInt();
        if (kind == SchemaTreeModel::schemaNode) {
            // The folder's name is the key here, the same text that the expanded and collapsed
            // handlers and showEvent store.
            m_tree->setExpanded(index, !m_collapsed.contains(index.data(Qt::DisplayRole).toString()));
            for (int child = 0; child < m_model->rowCount(index); ++child) {
                const QModelIndex group = m_model->index(child, 0, index);
                // Tables among the children pass through this call as well; having no children,
                // they show no change.
                m_tree->setExpanded(group, m_expandedGroups.contains(group.data(SchemaTreeModel::KeyRole).toString()));
            }
        } else if (kind == SchemaTreeModel::groupNode) {
            m_tree->setExpanded(index, m_expandedGroups.contains(index.data(SchemaTreeModel::KeyRole).toString()));
        }
    }
}

// Highlights the active tab's table. Without an active table tab, or when the filter hides its
// table, the highlight is cleared, so a click on a row that opens no table tab does not keep it.
void SchemaTreeView::followActiveTab()
{
    const TabModel *active = m_session.activeTab();
    QModelIndex target;
    if (active && active->state().kind.kind == TabKind::table)
        target = m_model->indexOf(active->state().kind.tableRef);
    if (target.isValid()) {
        m_tree->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    } else {
        m_tree->selectionModel()->clearSelection();
        // Clearing the selection leaves the current row in place. It is reset as well, because
        // Return in the tree opens the current row whether or not it is highlighted.
        m_tree->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
}

// Works out the state of the buttons and notes afresh from the session and the model. It keeps
// nothing of its own, so the signals that lead here may come in whatever order.
void SchemaTreeView::refreshChrome()
{
    const bool mysql = m_session.config().kind == DatabaseKind::mysql;
    const std::optional<QString> &database = m_session.selectedDatabase();
    if (m_database) {
        m_database->setDatabase(database);
        m_database->setToolTip(plainToolTip(database ? QStringLiteral("Current database: ") + *database
                                                        + QStringLiteral(". Click to change.")
                                                  : QStringLiteral("Choose the database to open")));
        // Blocked while tables load or a switch is under way, so that the button does not start
        // another change in the middle of one.
        m_database->setEnabled(!m_session.schemaLoading() && !m_session.switchingDatabase());
    }
    m_searchProgress->setVisible(m_session.schemaLoading());
    // On MySQL there is nowhere to create or import a table until a database is selected.
    m_create->setEnabled(!(mysql && !database));
    // At most one of the three notes shows. The loading note needs a load in progress, the other
    // two need none, and the "no tables" note also gives way to the MySQL one.
    const bool mysqlEmpty = mysql && m_session.browsedSchemas().isEmpty() && !m_session.schemaLoading();
    m_mysqlEmpty->setVisible(mysqlEmpty);
    // A search made of blanks counts as none and so gets the first of the two texts.
    const QString filter = m_search->text().trimmed();
    m_noTables->setText(filter.isEmpty() ? QStringLiteral("This database has no tables.")
                                         : QStringLiteral("No tables match “") + filter + QStringLiteral("”."));
    // Only top-level rows are counted. With several schemas and an empty search the folders
    // remain, so the note stays away even if they hold no tables.
    m_noTables->setVisible(!mysqlEmpty && !m_session.schemaLoading() && m_model->rowCount() == 0);
    // Until schemas are known there is nothing to choose from, so the button waits for them.
    m_openDatabase->setEnabled(!m_session.schemas().isEmpty());
    // Only a load that starts from an empty list covers the view; a refresh keeps the old rows in
    // sight and shows just the progress bar.
    m_loading->setVisible(m_session.schemaLoading() && m_session.schemas().isEmpty());
    placeOverlays();
}

// The notes are in no layout, so their places are set by hand after a resize, on showing, when the
// chrome changes and when a drag enters. The order of the raise calls matters: the drop frame
// comes last and so lies on top.
void SchemaTreeView::placeOverlays()
{
    const QRect area = m_tree->geometry();
    m_mysqlEmpty->setGeometry(area);
    m_mysqlEmpty->raise();
    // The text wraps, so its height depends on the width. The label takes just that height at the
    // top of the list.
    m_noTables->setGeometry(area.x(), area.y(), area.width(), m_noTables->heightForWidth(area.width()));
    m_noTables->raise();
    m_loading->adjustSize();
    // Centres by taking the label's own middle off the view's: in a view 300 wide, a label 100
    // wide gets x = 149 - 49 = 100.
    m_loading->move(rect().center() - m_loading->rect().center());
    m_loading->raise();
    m_dropIndicator->setGeometry(rect().adjusted(4, 4, -4, -4));
    m_dropIndicator->raise();
}

void SchemaTreeView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

// Runs at construction and whenever the session's flag changes. It does nothing while the flag is
// down or a sheet is already known, so one request does not stack two sheets.
void SchemaTreeView::showDatabasePicker()
{
    if (!m_session.showDatabasePicker() || m_databasePicker)
        return;
    auto *sheet = new OpenDatabaseSheet(m_session, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes for accepting and for cancelling, so the flag goes down however the sheet
    // ends.
    connect(sheet, &QDialog::finished, this, [this] { m_session.setShowDatabasePicker(false); });
    m_databasePicker = sheet;
    sheet->open();
}

// Builds a fresh menu for one table, and the caller arranges its deletion. The actions capture the
// table by value, since the reference and the row behind it may be gone by the time an entry is
// chosen.
QMenu *SchemaTreeView::tableMenu(const TableRef &table)
{
    auto *menu = new QMenu(this);
    const QPointer<Session> session(&m_session);
    const DatabaseKind kind = m_session.config().kind;
    menu->addAction(QStringLiteral("Open"), this, [this, table] { m_session.openTable(table); });
    menu->addAction(QStringLiteral("Open in New Tab"), this,
                    [this, table] { m_session.openTable(table, std::nullopt, true); });
    menu->addAction(QStringLiteral("Query Table"), this,
                    [this, table] { m_session.newQueryTab(queryTableText(m_session, table), table.name); });
    menu->addAction(QStringLiteral("Copy Name"), this, [this, table] {
        const SQLDialect dialect = SQLDialect::forKind(m_session.config().kind);
        // With schema app and table users the text is the two names, each quoted in the engine's
        // dialect, joined by a dot. Without a schema it is the quoted table name alone.
        QGuiApplication::clipboard()->setText(table.schema ? dialect.quoteIdentifier(*table.schema) + u'.'
                                                                 + dialect.quoteIdentifier(table.name)
                                                           : dialect.quoteIdentifier(table.name));
    });
    menu->addAction(QStringLiteral("Refresh"), this,
                    [session, table] { [[maybe_unused]] auto reloading = refreshTable(session, table); });
    menu->addAction(Icons::symbol(QStringLiteral("info.circle")), QStringLiteral("Table Info…"), this, [this, menu, table] {
        // Beside the row the menu was opened on, over the tab area next to the sidebar.
        const QPoint opened = m_tree->viewport()->mapFromGlobal(menu->pos());
        const QModelIndex row = m_tree->indexAt(opened);
        // A row partly scrolled out of view is cut to the visible part; where there is no row, a
        // single pixel at the menu's position serves as the anchor.
        QRect rect = row.isValid() ? m_tree->visualRect(row) & m_tree->viewport()->rect() : QRect(opened, QSize(1, 1));
        rect = QRect(m_tree->viewport()->mapToGlobal(rect.topLeft()), rect.size());
        // Stretches the anchor to this widget's right edge, so that the popover lines up with the
        // sidebar's border and not with the end of the row.
        rect.setRight(mapToGlobal(QPoint(width() - 1, 0)).x());
        auto *info = new TableInfoView(&m_session, table, this);
        info->popUp(rect, window()->findChild<QWidget *>(QStringLiteral("DetailView")));
    });
    menu->addSeparator();
    QMenu *exportMenu = menu->addMenu(QStringLiteral("Export Table As"));
    for (const Exporters::Format format : Exporters::allFormats()) {
        exportMenu->addAction(Exporters::toString(format) + QStringLiteral("…"), this, [this, table, format] {
            // The export sheet works on a tab, so choosing a format opens the table first.
            TabModel *tab = m_session.openTable(table);
            auto *sheet = new ExportSheet(tab, format, std::nullopt, window());
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
        });
    }
    menu->addAction(QStringLiteral("Import CSV into ") + table.name + QStringLiteral("…"), this, [session, table] {
        // The table is named as the target and the file is left open, the reverse of a file
        // dropped on the view.
        if (AppModel *app = session ? appOf(*session) : nullptr)
            app->setImportRequest(ImportRequest{QUuid::createUuid(), session->id(), std::nullopt, table});
    });
    menu->addAction(QStringLiteral("Copy CREATE Statement"), this,
                    [session, table] { [[maybe_unused]] auto copying = copyTableDefinition(session, table); });
    menu->addAction(QStringLiteral("Transfer to Another Connection…"), this, [session, table] {
        if (AppModel *app = session ? appOf(*session) : nullptr)
            app->setTransferRequest(TransferRequest{QUuid::createUuid(), session->id(), table});
    });
    // The entries that alter the table itself are left out for views and for read-only
    // connections.
    if (!table.isView && !m_session.config().readOnly) {
        menu->addSeparator();
        // MongoDB lacks only the designer here; rename, truncate and drop stay available to it.
        if (kind != DatabaseKind::mongo) {
            menu->addAction(QStringLiteral("Design Table…"), this, [session, table] {
                if (AppModel *app = session ? appOf(*session) : nullptr)
                    app->setDesignRequest(DesignRequest{QUuid::createUuid(), session->id(), table});
            });
        }
        menu->addAction(QStringLiteral("Rename…"), this,
                        [this, table] { startAction(SchemaAction::forTable(SchemaAction::rename, table)); });
        menu->addAction(QStringLiteral("Truncate…"), this,
                        [this, table] { startAction(SchemaAction::forTable(SchemaAction::truncate, table)); });
        menu->addAction(QStringLiteral("Drop…"), this,
                        [this, table] { startAction(SchemaAction::forTable(SchemaAction::drop, table)); });
    }
    return menu;
}

QMenu *SchemaTreeView::objectMenu(const DBObject &object)
{
    auto *menu = new QMenu(this);
    const QPointer<Session> session(&m_session);
    menu->addAction(QStringLiteral("Open Definition"), this, [this, object] { openDDL(object); });
    menu->addAction(QStringLiteral("Copy DDL"), this,
                    [session, object] { [[maybe_unused]] auto copying = copyDefinition(session, object); });
    // The order of the tests matters: dropObjectSQL is called only once a connection is known to
    // exist. An object for which it has no statement gets no Drop entry.
    const bool canDrop = !m_session.config().readOnly && m_session.connection()
        && m_session.connection()->dropObjectSQL(object).has_value();
    if (canDrop) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Drop…"), this, [this, object] { startAction(SchemaAction::forObject(object)); });
    }
    return menu;
}

void SchemaTreeView::openDDL(const DBObject &object)
{
    // Runs on by itself after this returns; the coroutine has its own copy of the object and a
    // weak session pointer.
    [[maybe_unused]] auto opening = openDefinition(QPointer<Session>(&m_session), object);
}

// Takes one of two ways to a confirmation. An action that needs a name first shows a prompt and
// goes on from its callback; otherwise the confirmation is made at once. If no confirmation comes
// back, nothing more happens.
void SchemaTreeView::startAction(const SchemaAction &action)
{
    if (const auto prompt = promptFor(m_session, action)) {
        // The callback runs later, from the sheet, so it holds the view weakly and its own copy of
        // the action.
        const QPointer<SchemaTreeView> self(this);
        auto *sheet = new PromptSheet(prompt->title, prompt->placeholder, prompt->initial,
                                      [self, action](const QString &name) {
                                          if (!self)
                                              return;
                                          // submitPrompt may return nothing for the entered name,
                                          // and then no confirmation follows.
                                          if (const auto confirmation = submitPrompt(self->m_session, action, name))
                                              self->confirm(*confirmation);
                                      },
                                      this);
        sheet->setObjectName(QStringLiteral("schemaActionPrompt"));
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        return;
    }
    if (const auto confirmation = confirmationFor(m_session, action))
        confirm(*confirmation);
}

// Fills in the confirmation sheet and shows it. No statement runs here: the sheet receives
// functions to call, which keep copies of the SQL and the table because the confirmation passed in
// may be gone by then.
void SchemaTreeView::confirm(const SchemaConfirmation &confirmation)
{
    const QPointer<Session> session(&m_session);
    ConfirmSQLSheet::Content content;
    content.title = confirmation.title;
    content.message = confirmation.message;
    content.sql = confirmation.sql;
    content.destructive = true;
    content.cascadeSQL = confirmation.cascadeSQL;
    content.cascadeLabel = confirmation.cascadeLabel;
    content.cascadeMessage = confirmation.cascadeMessage;
    const std::optional<TableRef> affecting = confirmation.affecting;
    content.perform = [session, sql = confirmation.sql, affecting] { return runStatement(session, sql, affecting); };
    // The cascading variant is a statement of its own, offered only when the confirmation has one,
    // and it reports the same affected table.
    if (confirmation.cascadeSQL) {
        content.cascadeAction = [session, sql = *confirmation.cascadeSQL, affecting] {
            return runStatement(session, sql, affecting);
        };
    }
    if (affecting) {
        // Passed as a function so that unsaved edits are looked up when the sheet asks, not when
        // it is built. A session that is gone has nothing to lose.
        content.loss = [session, table = *affecting]() -> std::optional<QString> {
            return session ? tableChangeLoss(*session, table) : std::nullopt;
        };
        content.lossQuestion = QStringLiteral("Run the statement and discard the table's edits?");
    }
    // The content is moved into the sheet, so it must be complete before this point.
    auto *sheet = new ConfirmSQLSheet(std::move(content), this);
    sheet->setObjectName(QStringLiteral("schemaActionConfirmation"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

// Asks for a target file without blocking and starts the export when one is picked. Cancelling
// emits no fileSelected, so nothing is written.
void SchemaTreeView::exportDDL()
{
    QFileDialog *panel = createFilePanel(this, QStringLiteral("Export Schema DDL"),
                                         QStringLiteral("The definitions of every browsed schema, as one SQL script."));
    panel->setObjectName(QStringLiteral("exportSchemaPanel"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->selectFile(proposedSchemaFileName(m_session));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<Session> session(&m_session);
    // The session may have closed while the panel was up, hence the weak pointer and the test.
    connect(panel, &QFileDialog::fileSelected, this, [session](const QString &path) {
        if (session && !path.isEmpty())
            [[maybe_unused]] auto exporting = exportSchemaDDL(session, path);
    });
    panel->open();
}

// Accepts a drag that carries URLs; without that Qt would deliver no drop. Whether the first one
// is a local file is tested in dropEvent.
void SchemaTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    m_dropIndicator->show();
    placeOverlays();
}

void SchemaTreeView::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    m_dropIndicator->hide();
}

void SchemaTreeView::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the frame has to be hidden here too, before the
    // early return.
    m_dropIndicator->hide();
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first URL counts: of three dropped files, the first is imported and the others are
    // ignored.
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    if (AppModel *app = appOf(m_session))
        app->setImportRequest(ImportRequest{QUuid::createUuid(), m_session.id(), urls.first(), std::nullopt});
}

} // namespace marlox
