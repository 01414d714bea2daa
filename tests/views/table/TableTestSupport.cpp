/*
 * Sets up and drives a table tab against a real database for the table view tests. A setup text
 * names its tables as @name; opening a screen connects a session to the chosen engine, rewrites
 * those names to ones made for this screen, runs the setup and refreshes the schema. After that a
 * table is shown, its page is waited for, and cells and controls are worked through the view. The
 * tab belongs to the session and outlives each view, so a view can be replaced while paging,
 * filters and staged edits stay. Destroying the screen drops what the setup created on the
 * servers.
 */
#include "views/table/TableTestSupport.h"

#include "drivers/sqlite/SQLiteDB.h"
#include "model/ConnectionString.h"
#include "support/RunTask.h"
#include "views/ViewTestSupport.h"
#include "views/results/DataGridView.h"
#include "views/results/GridCellEditor.h"
#include "views/results/GridTable.h"
#include "views/results/GridTestSupport.h"
#include "views/table/PagingFooter.h"

#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace marlox::tabletest {

namespace {
// Captures the name without its @. The same pattern collects the tables to drop and rewrites the
// names, so the two agree on what counts as a table.
const QRegularExpression kTableName(QStringLiteral("@(\\w+)"));
}

// Builds 25 rows whose label is null on each fifth one (5, 10, 15, 20, 25). The tests count on
// these numbers: pages of ten begin at 1, 11 and 21, and a filter on a null label matches five
// rows.
QString numbersSetup(Engine engine)
{
    if (engine == Engine::mongo) {
        QString documents;
        for (int i = 1; i <= 25; ++i)
            documents += i % 5 == 0 ? QStringLiteral("{\"_id\": %1, \"n\": %1, \"label\": null},").arg(i)
                                    : QStringLiteral("{\"_id\": %1, \"n\": %1, \"label\": \"row %1\"},").arg(i);
        documents.chop(1);
        // Kept on one line, because open() splits a Mongo setup at line breaks and runs each line
        // as its own command.
        return QStringLiteral("@numbers.insertMany([%1])").arg(documents);
    }
    QString values;
    for (int i = 1; i <= 25; ++i)
        values += i % 5 == 0 ? QStringLiteral("(%1, NULL),").arg(i) : QStringLiteral("(%1, 'row %1'),").arg(i);
    values.chop(1);
    return QStringLiteral("CREATE TABLE @numbers (n integer PRIMARY KEY, label varchar(20));"
                          "INSERT INTO @numbers VALUES %1")
        .arg(values);
}

const char *engineName(Engine engine)
{
    switch (engine) {
    case Engine::postgres:
        return "postgres";
    case Engine::mariadb:
        return "mariadb";
    case Engine::sqlite:
        return "sqlite";
    case Engine::mongo:
        return "mongo";
    }
    return "";
}

// Returns null in two ways: silently when no server is available for the engine, and with a
// recorded test failure when there is one but the connection does not come up.
std::unique_ptr<TableScreen> TableScreen::open(Engine engine, const QString &setup)
{
    std::unique_ptr<TableScreen> screen(new TableScreen);
    screen->engine = engine;
    // Collects each name once for the destructor; numbersSetup() mentions @numbers twice in its
    // SQL but gives one entry.
    for (const QRegularExpressionMatch &match : kTableName.globalMatch(setup))
        if (!screen->tables.contains(match.captured(1)))
            screen->tables.append(match.captured(1));

    switch (engine) {
    case Engine::postgres: {
        const std::optional<test::PostgresServer> server = test::postgresServer();
        if (!server)
            return nullptr;
        screen->session = screen->harness.postgres(*server);
        screen->schema = test::uniqueName(QStringLiteral("tt_"));
        // A missing session is not reported here; the check after the switch covers every engine.
        if (screen->session)
            screen->exec(QStringLiteral("CREATE SCHEMA \"%1\"").arg(*screen->schema));
        break;
    }
    case Engine::mariadb: {
        const std::optional<test::MySQLServer> server = test::mysqlServer();
        if (!server)
            return nullptr;
        screen->session = screen->harness.mariaDB(*server);
        // The tables go into the server's existing database, so a unique prefix, not a schema,
        // keeps this screen's tables apart from others.
        screen->schema = server->database;
        screen->prefix = test::uniqueName(QStringLiteral("tt")) + u'_';
        break;
    }
    case Engine::sqlite:
        screen->sqlitePath = screen->harness.folder.filePath(QUuid::createUuid().toString(QUuid::Id128)
                                                             + QStringLiteral(".sqlite"));
        {
            // The scope closes this handle before the session connects to the same path.
            SQLiteDB db(screen->sqlitePath, false, true);
        }
        {
            ConnectionConfig config(QStringLiteral("file"), DatabaseKind::sqlite);
            config.filePath = screen->sqlitePath;
            test::runTask(screen->harness.app->save(config, std::nullopt, std::nullopt));
            screen->harness.app->setSelectedConnectionID(config.id);
            screen->session = screen->harness.app->session(config.id);
            test::runTask(screen->session->connect());
        }
        break;
    case Engine::mongo: {
        const std::optional<QString> uri = test::mongoUri();
        // Empty both when there is no URI and when it does not parse, so one check handles both.
        const std::optional<ParsedConnection> parsed = uri ? ConnectionString::parse(*uri) : std::nullopt;
        if (!parsed)
            return nullptr;
        ConnectionConfig config = parsed->config;
        config.name = QStringLiteral("mongo");
        test::runTask(screen->harness.app->save(config, parsed->password, std::nullopt));
        screen->harness.app->setSelectedConnectionID(config.id);
        screen->session = screen->harness.app->session(config.id);
        test::runTask(screen->session->connect());
        screen->schema = test::uniqueName(QStringLiteral("tt"));
        break;
    }
    }
    if (!screen->session || !screen->session->state().is(SessionState::connected)) {
        ADD_FAILURE() << "could not connect to " << engineName(engine);
        return nullptr;
    }
    if (!setup.isEmpty()) {
        if (engine == Engine::mongo) {
            for (const QString &command : screen->resolve(setup).split(u'\n', Qt::SkipEmptyParts))
                screen->exec(command);
        } else {
            screen->exec(screen->resolve(setup));
        }
    }
    // Must follow the setup: show() looks through the session's table list to learn whether a name
    // is a view.
    test::runTask(screen->session->refreshSchema());
    return screen;
}

TableScreen::~TableScreen()
{
    // The view goes first, while its tab and session still exist. The early return below covers
    // screens that never got a session or have lost their connection.
    view.reset();
    if (!session || !session->connection())
        return;
    switch (engine) {
    case Engine::postgres:
        exec(QStringLiteral("DROP SCHEMA \"%1\" CASCADE").arg(*schema));
        break;
    case Engine::mariadb: {
        // With the checks off, tables that refer to each other can be dropped in any order. The
        // list holds bare names, not whether each is a table or a view, so both kinds of drop are
        // sent.
        QString drops = QStringLiteral("SET FOREIGN_KEY_CHECKS = 0;");
        for (const QString &table : tables)
            drops += QStringLiteral(" DROP VIEW IF EXISTS %1; DROP TABLE IF EXISTS %1;").arg(resolve(u'@' + table));
        drops += QStringLiteral(" SET FOREIGN_KEY_CHECKS = 1");
        test::runTask(session->run(drops, std::nullopt, nullptr, false));
        break;
    }
    case Engine::mongo:
        for (const QString &table : tables)
            test::runTask(session->run(resolve(u'@' + table) + QStringLiteral(".drop()"), std::nullopt, nullptr, false));
        break;
    case Engine::sqlite:
        break;
    }
}

TableRef TableScreen::ref(const QString &name, bool isView) const
{
    return TableRef{schema, prefix + name, isView};
}

// Copies the text between matches and puts the engine's full name in place of each match. In
// "SELECT n FROM @numbers WHERE" the first 14 characters are copied, the name is replaced, and
// copying resumes at 22. Needs a session, whose dialect does the quoting.
QString TableScreen::resolve(const QString &text) const
{
    QString resolved;
    qsizetype from = 0;
    const SQLDialect dialect = session->dialect();
    for (const QRegularExpressionMatch &match : kTableName.globalMatch(text)) {
        resolved += text.mid(from, match.capturedStart() - from);
        const TableRef table = ref(match.captured(1));
        resolved += engine == Engine::mongo ? SQLDialect::mongoCollection(table) : dialect.qualifiedName(table);
        from = match.capturedEnd();
    }
    return resolved + text.mid(from);
}

TableTabView *TableScreen::show(const QString &table, qint64 pageSize, TableTabView::ExportSheetFactory exportSheet)
{
    TableRef reference = ref(table);
    // A view is listed as one in the tree; the tab takes the tree's reference.
    for (const TableInfo &info : session->allTables())
        if (info.ref.schema == reference.schema && info.ref.name == reference.name)
            reference = info.ref;
    // The page size is set on the tab before a view is built on it.
    tab = session->openTable(reference);
    TabState state = tab->state();
    state.pageSize = pageSize;
    tab->setState(state);
    return showAgain(std::move(exportSheet));
}

// Builds a new view on the same tab, so only what the tab itself holds comes back. Pointers to the
// former view or its widgets are invalid afterwards.
TableTabView *TableScreen::showAgain(TableTabView::ExportSheetFactory exportSheet)
{
    view.reset();
    view = std::make_unique<TableTabView>(tab, std::move(exportSheet));
    view->resize(1000, 700);
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return view.get();
}

void TableScreen::hostSheets()
{
    if (!m_selection)
        m_selection = std::make_unique<ActiveSelection>(*harness.app);
    // The host is made for the current view, so a view must be shown first; showAgain() replaces
    // the view without making a new host.
    m_sheets = new SheetHost(*m_selection, view.get());
}

// Leaves the editor open with the text uncommitted: no Return follows the typing, so nothing is
// staged. The id is compared with the page's first column, and the row must be on the loaded page.
// A failed assertion ends only this method, and the caller runs on.
void TableScreen::typeIntoCell(const QString &id, const QString &column, const QString &text)
{
    DataGridView *grid = view->grid();
    ASSERT_NE(grid, nullptr);
    const QueryResult &page = *tab->result();
    qsizetype rowIndex = -1;
    for (qsizetype i = 0; i < page.rows.size(); ++i)
        if (page.rows.value(i, 0) == id)
            rowIndex = i;
    ASSERT_GE(rowIndex, 0) << "no row " << id.toStdString();
    qint64 columnIndex = -1;
    for (const ColumnMeta &meta : page.columns)
        if (meta.name == column)
            columnIndex = meta.index;
    ASSERT_GE(columnIndex, 0) << "no column " << column.toStdString();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // The grid's row and column positions are asked from its model, not assumed to equal those of
    // the result.
    const int row = grid->model()->displayRow(page.rows.at(rowIndex).id);
    test::clickCell(*grid, row, grid->model()->modelColumn(columnIndex));
    QTest::keyClick(grid->table(), Qt::Key_Return);
    // Waits for the focus as well as the tab's state, since the keys below go to the focused line
    // edit.
    ASSERT_TRUE(viewtest::settle([this] {
        return tab->editingCell().has_value() && qobject_cast<QLineEdit *>(QApplication::focusWidget());
    }));
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, text);
}

// Can hold at once if a load just asked for has not begun, so callers let events run first, as
// reloaded() does.
bool TableScreen::waitForPage() const
{
    return viewtest::settle([this] {
        return tab->presentedSection() == QStringLiteral("data") && tab->hasLoaded() && !tab->loading();
    });
}

QList<QueryResult> TableScreen::exec(const QString &sql) const
{
    const QList<QueryResult> results = test::runTask(session->run(sql, std::nullopt, nullptr, false));
    // A failed statement marks the test as failed but does not stop it; the results are returned
    // either way.
    for (const QueryResult &result : results)
        EXPECT_FALSE(result.error) << result.error->message.toStdString() << " in " << sql.toStdString();
    return results;
}

// A second connection beside the session's, opened at the first call and then reused. For SQL
// engines only: the Mongo case opens none, so there would be nothing to return.
test::SqlEngine &TableScreen::outside()
{
    if (!m_outside) {
        switch (engine) {
        case Engine::postgres:
            m_outside = test::openPostgresEngine();
            break;
        case Engine::mariadb:
            m_outside = test::openMariaDBEngine();
            break;
        case Engine::sqlite:
            m_outside = test::openSqliteEngine(sqlitePath);
            break;
        case Engine::mongo:
            break;
        }
    }
    return *m_outside;
}

void NumbersScreenTest::SetUp()
{
    // Fixes number formatting before any widget is built, so texts such as the record summary do
    // not depend on the machine's locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const Engine engine = GetParam();
    screen = TableScreen::open(engine, numbersSetup(engine));
    MARLOX_REQUIRE_TABLE_SCREEN(screen, engine);
}

void NumbersScreenTest::TearDown()
{
    QLocale::setDefault(QLocale::c());
}

// Reads the tab's loaded result in its own order, not the painted grid. A null would come out as
// 0.
QList<qint64> NumbersScreenTest::shownNumbers() const
{
    QList<qint64> numbers;
    const QueryResult &page = *screen->tab->result();
    for (const ColumnMeta &column : page.columns)
        if (column.name == QLatin1String("n"))
            for (qsizetype row = 0; row < page.rows.size(); ++row)
                numbers.append(page.rows.value(row, column.index).value_or(QString()).toLongLong());
    return numbers;
}

QString NumbersScreenTest::summary() const
{
    return screen->find<QLabel>(QStringLiteral("recordSummary"))->text();
}

QLineEdit *NumbersScreenTest::pageField() const
{
    return screen->view->footer()->pageField();
}

// Finds a paging button by its exact tooltip, so rewording a tooltip makes this return null.
QToolButton *NumbersScreenTest::step(const char *help) const
{
    for (QToolButton *button : screen->view->footer()->findChildren<QToolButton *>())
        if (button->toolTip() == QLatin1String(help))
            return button;
    return nullptr;
}

} // namespace marlox::tabletest
