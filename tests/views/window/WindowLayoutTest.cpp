#include "WindowHarness.h"

#include "support/EventWait.h"
#include "support/RunTask.h"
#include "views/ViewTestSupport.h"
#include "layoutcheck/LayoutCheck.h"
#include "views/shared/SystemColors.h"
#include "views/results/GridTable.h"
#include "views/sidebar/SchemaTreeView.h"
#include "views/sidebar/SidebarView.h"
#include "views/shared/ElidedLabel.h"
#include "views/table/TableInfoView.h"
#include "views/window/ConnectionOverlay.h"
#include "views/window/DetailView.h"
#include "views/window/MainToolbar.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTreeView>

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

QCoro::Task<OpenedConnection> refuse(QString message)
{
    throw DatabaseError(std::move(message));
    co_return OpenedConnection{};
}

// The lines that part a screen's regions: 1 px across, at least 40 px long.
QList<QWidget *> dividingLines(QWidget *window)
{
    QList<QWidget *> lines;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisible())
            continue;
        const auto *frame = qobject_cast<QFrame *>(widget);
        const bool frameLine = frame && (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine);
        const bool hairline = (widget->height() == 1 && widget->width() >= 40) || (widget->width() == 1 && widget->height() >= 40);
        if (frameLine || hairline)
            lines.append(widget);
    }
    return lines;
}

} // namespace

// The sidebar took the width of its connection's name, so the whole work area moved
// sideways with every switch of connection. It keeps one width, the one the user dragged
// it to once they have, and a name longer than its header's line is shortened in its
// middle, on that one line.
TEST(WindowLayout, TheSidebarKeepsOneWidthWhateverItsConnectionsName)
{
    WindowHarness h;
    h.window->resize(1280, 820);
    QTemporaryDir folder;
    const QString file = makeSqliteFile(folder);
    const auto sidebarFor = [&](const QString &name, EnvironmentColor color) -> SidebarView * {
        ConnectionConfig config = sqliteConfig(file);
        config.name = name;
        config.color = color;
        h.select(config);
        SidebarView *sidebar = nullptr;
        const bool shown = waitUntil([&] {
            sidebar = h.window->findChild<SidebarView *>();
            return sidebar && sidebar->isVisible() && sidebar->nameLabel()->isVisible()
                && static_cast<ElidedLabel *>(sidebar->nameLabel())->fullText() == name;
        });
        return shown ? sidebar : nullptr;
    };

    SidebarView *sidebar = sidebarFor(QStringLiteral("CRM"), EnvironmentColor::none);
    ASSERT_NE(sidebar, nullptr);
    const int width = sidebar->width();
    EXPECT_EQ(sidebar->nameLabel()->text(), QStringLiteral("CRM"));

    const QString longName = QStringLiteral("Warehouse analytics replica (eu-central, read only)");
    sidebar = sidebarFor(longName, EnvironmentColor::red);
    ASSERT_NE(sidebar, nullptr);
    EXPECT_TRUE(waitUntil([&] { return sidebar->width() == width; })) << sidebar->width() << " vs " << width;
    EXPECT_FALSE(sidebar->nameLabel()->text().contains(u'\n'));
    EXPECT_TRUE(sidebar->nameLabel()->text().contains(QChar(0x2026))) << sidebar->nameLabel()->text().toStdString();
    EXPECT_EQ(sidebar->nameLabel()->toolTip(), longName);

    // Dragged 60 px wider, it keeps that width for the next connection.
    // The handle between the sidebar and the detail area (a sidebar just replaced may
    // still wait for its deletion between them).
    QSplitter *split = h.window->split();
    QSplitterHandle *handle = split->handle(split->indexOf(&h.window->detail()));
    // On the screen, where the handle moves from under the pointer as it is dragged.
    const QPoint grip = handle->mapToGlobal(handle->rect().center());
    const auto mouse = [handle](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(handle->mapFromGlobal(at)), QPointF(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    mouse(QEvent::MouseMove, grip + QPoint(30, 0), Qt::LeftButton);
    mouse(QEvent::MouseMove, grip + QPoint(60, 0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, grip + QPoint(60, 0), Qt::NoButton);
    ASSERT_TRUE(waitUntil([&] { return sidebar->width() == width + 60; })) << sidebar->width();
    sidebar = sidebarFor(QStringLiteral("Orders (staging)"), EnvironmentColor::yellow);
    ASSERT_NE(sidebar, nullptr);
    EXPECT_TRUE(waitUntil([&] { return sidebar->width() == width + 60; })) << sidebar->width() << " vs " << width + 60;
    EXPECT_EQ(sidebar->nameLabel()->text(), QStringLiteral("Orders (staging)"));
}

namespace {

// The overlay's failure text once `session` failed with `message`, and the view that
// scrolls it; nothing when the overlay does not show it.
std::pair<QLabel *, QScrollArea *> failureShown(WindowHarness &h, Session *session, const QString &message)
{
    session->setOpener([message](ConnectionConfig, std::optional<QString>, std::optional<QString>) {
        return refuse(message);
    });
    [[maybe_unused]] auto connecting = session->connect();
    QLabel *text = nullptr;
    const bool shown = waitUntil([&] {
        text = h.overlay() ? h.overlay()->findChild<QLabel *>(QStringLiteral("failureMessage")) : nullptr;
        return session->state().is(SessionState::failed) && text && text->isVisible();
    });
    if (!shown)
        return {};
    return {text, qobject_cast<QScrollArea *>(text->parentWidget()->parentWidget())};
}

} // namespace

// A failure of a few lines reads whole: the text takes up to 560 px of the overlay's
// width instead of wrapping into a narrow column that scrolls.
TEST(WindowLayout, TheOverlaysFailureTextUsesItsWidthSoFiveLinesShowWhole)
{
    WindowHarness h;
    QTemporaryDir folder;
    Session *session = h.select(sqliteConfig(makeSqliteFile(folder)));
    const QString message = QStringLiteral(
        "connection to server at \"db.example\" (10.0.0.5), port 5432 failed\n"
        "FATAL:  password authentication failed for user \"reporting\"\n"
        "connection to server at \"db.example\" (10.0.0.6), port 5432 failed\n"
        "FATAL:  no pg_hba.conf entry for host \"10.1.2.3\", SSL off\n"
        "Check the user name, the password and the server's rules.");
    const auto [text, scroll] = failureShown(h, session, message);
    ASSERT_TRUE(text && scroll);
    int longest = 0;
    for (const QString &line : message.split(u'\n'))
        longest = std::max(longest, text->fontMetrics().horizontalAdvance(line));
    ASSERT_LT(longest, 560) << "the lines fit the overlay's width";
    EXPECT_TRUE(QTest::qWaitFor([&] { return text->width() >= longest; }, 5000))
        << "the text is " << text->width() << " px wide for a line of " << longest << " px";
    EXPECT_LE(scroll->width(), 560);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "five lines need no scrolling";
    EXPECT_GE(text->height(), 5 * text->fontMetrics().lineSpacing());
}

// In a small window the overlay is narrower than the text's 560 px: the text wraps into
// more lines, and the view grows to hold them while the overlay has the height, rather
// than scrolling three lines of a refused SSH login.
TEST(WindowLayout, TheOverlaysFailureTextGrowsForItsLinesInANarrowOverlay)
{
    WindowHarness h;
    QTemporaryDir folder;
    Session *session = h.select(sqliteConfig(makeSqliteFile(folder)));
    const QString message = QStringLiteral(
        "No SSH agent is running (SSH_AUTH_SOCK is not set), so ssh offered only the keys in ~/.ssh.\n\n"
        "ops@bastion.example.com: Permission denied (publickey,password).\n\n"
        "Authentication: SSH agent / ~/.ssh/config");
    h.window->resize(900, 600);
    ASSERT_TRUE(waitUntil([&] { return h.window->width() == 900; }));
    const auto [text, scroll] = failureShown(h, session, message);
    ASSERT_TRUE(text && scroll);
    ASSERT_TRUE(waitForSettledLayout(h.window.get()));
    ASSERT_LT(scroll->width(), 500) << "the overlay is narrower than the text's lines";
    ASSERT_GT(h.overlay()->height(), 300) << "the overlay has room for every line";
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0)
        << "a view " << scroll->height() << " px high scrolls a text " << text->heightForWidth(text->width())
        << " px high";
}

// At the window's smallest width every item of the toolbar stays on the bar: none goes
// into an overflow menu behind "»".
TEST(WindowLayout, EveryToolbarItemStaysOnTheBarDownToTheSmallestWindow)
{
    WindowHarness h;
    QTemporaryDir folder;
    ConnectionConfig config = sqliteConfig(makeSqliteFile(folder));
    config.name = QStringLiteral("Orders (staging)");
    config.color = EnvironmentColor::yellow;
    h.select(config);
    for (const int width : {1280, 1000, 900}) {
        SCOPED_TRACE(width);
        h.window->resize(width, 820);
        ASSERT_TRUE(waitUntil([&] { return h.window->width() == width; }));
        MainToolbar &bar = h.window->toolbar();
        for (const QString &title : {QStringLiteral("Connections"), QStringLiteral("Tables"), QStringLiteral("Query"),
                                     QStringLiteral("Panel"), QStringLiteral("AI"), QStringLiteral("Inspector")}) {
            QWidget *button = bar.button(title);
            ASSERT_TRUE(button) << title.toStdString();
            EXPECT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }, 5000)) << title.toStdString();
            EXPECT_TRUE(bar.rect().contains(QRect(button->mapTo(&bar, QPoint(0, 0)), button->size()))) << title.toStdString();
        }
        for (QWidget *child : bar.findChildren<QWidget *>(QStringLiteral("qt_toolbar_ext_button")))
            EXPECT_FALSE(child->isVisible()) << "the overflow button shows";
    }
}

// At the smallest window, with a pinned query tab, a query tab and a table tab open, every
// part of the window fits: the tab strip needs no scroll bar, the bottom pane's mode
// switch leaves its Clear button room, and the paging footer's "Page" and "of 1" read
// whole beside the page field.
TEST(WindowLayout, TheSmallestWindowWithThreeTabsShowsEveryPartWhole)
{
    WindowHarness h;
    QTemporaryDir folder;
    ConnectionConfig config = sqliteConfig(makeSqliteFile(folder, QStringLiteral("CREATE TABLE settings (key TEXT, value TEXT);")));
    config.name = QStringLiteral("Bookshop (SQLite)");
    config.color = EnvironmentColor::green;
    Session *session = h.select(config);
    connectOrFail(session);
    session->newQueryTab(QStringLiteral("SELECT key, value\n  FROM settings\n ORDER BY key;"));
    TabModel *pinned = session->newQueryTab(QStringLiteral("SELECT 1;"), QStringLiteral("Scratch"));
    session->togglePin(pinned->id());
    TabModel *table = session->openTable(TableRef{std::nullopt, QStringLiteral("settings"), false});
    runTask(table->loadPage(true));
    runTask(table->count());
    h.window->resize(900, 600);
    ASSERT_TRUE(waitUntil([&] { return h.window->width() == 900 && h.window->height() == 600; }));

    QStringList problems;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        problems = layoutProblems(h.window.get());
        return problems.isEmpty();
    }, 5000)) << problems.join(u'\n').toStdString();
}

// At the smallest window the results come first: the bottom pane keeps only its least,
// the table toolbar's row buttons keep one line by showing their symbols alone, and on the
// window's toolbar Export Diagnostics gives its word up before the commands lose theirs.
// Back at the default window every button has its words again.
TEST(WindowLayout, AtTheSmallestWindowTheResultsComeFirst)
{
    WindowHarness h;
    QTemporaryDir folder;
    QString setup = QStringLiteral("CREATE TABLE books (id INTEGER PRIMARY KEY, title TEXT, price REAL);");
    for (int book = 1; book <= 12; ++book)
        setup += QStringLiteral("INSERT INTO books (title, price) VALUES ('Book %1', %1.5);").arg(book);
    ConnectionConfig config = sqliteConfig(makeSqliteFile(folder, setup));
    config.name = QStringLiteral("Bookshop (SQLite)");
    Session *session = h.select(config);
    connectOrFail(session);
    h.app->setShowBottom(true);
    h.app->setBottomMode(BottomMode::messages);
    TabModel *table = session->openTable(TableRef{std::nullopt, QStringLiteral("books"), false});
    runTask(table->loadPage(true));

    const auto buttonStyle = [&](const QString &title) {
        return h.window->toolbar().button(title)->toolButtonStyle();
    };
    const QStringList commands = {QStringLiteral("Connections"), QStringLiteral("Tables"), QStringLiteral("Disconnect"),
                                  QStringLiteral("Query"), QStringLiteral("Panel"), QStringLiteral("AI"),
                                  QStringLiteral("Inspector")};
    h.window->resize(900, 600);
    ASSERT_TRUE(waitUntil([&] { return h.window->width() == 900 && h.window->height() == 600; }));
    pumpEvents(100);
    GridTable *grid = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (GridTable *table : h.window->findChildren<GridTable *>()) {
            if (table->isVisible() && table->model() && table->model()->rowCount() > 0)
                grid = table;
        }
        return grid != nullptr;
    }));
    int rowsInView = 0;
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        if (grid->viewport()->rect().contains(grid->visualRect(grid->model()->index(row, 0))))
            ++rowsInView;
    }
    EXPECT_GE(rowsInView, 4);
    QWidget *bottom = h.workspace()->bottomPane();
    ASSERT_NE(bottom, nullptr);
    EXPECT_LE(bottom->height(), std::max(bottom->minimumHeight(), bottom->sizeHint().height()));

    auto *addRow = h.window->findChild<QPushButton *>(QStringLiteral("addRow"));
    auto *exportMenu = h.window->findChild<QToolButton *>(QStringLiteral("exportMenu"));
    ASSERT_TRUE(addRow && exportMenu);
    EXPECT_EQ(addRow->mapToGlobal(addRow->rect().center()).y(), exportMenu->mapToGlobal(exportMenu->rect().center()).y())
        << "the row's buttons on one line";
    EXPECT_TRUE(addRow->text().isEmpty());
    EXPECT_EQ(addRow->toolTip(), QStringLiteral("Add Row"));
    EXPECT_EQ(exportMenu->toolButtonStyle(), Qt::ToolButtonIconOnly);
    for (const QString &title : commands)
        EXPECT_EQ(buttonStyle(title), Qt::ToolButtonTextBesideIcon) << title.toStdString();
    EXPECT_EQ(buttonStyle(QStringLiteral("Export Diagnostics")), Qt::ToolButtonIconOnly);
    QStringList problems;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (problems = layoutProblems(h.window.get())).isEmpty(); }, 5000))
        << problems.join(u'\n').toStdString();

    h.window->resize(1280, 820);
    ASSERT_TRUE(waitUntil([&] { return h.window->width() == 1280; }));
    pumpEvents(100);
    EXPECT_EQ(addRow->text(), QStringLiteral("Add Row"));
    EXPECT_TRUE(addRow->toolTip().isEmpty());
    EXPECT_EQ(exportMenu->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(buttonStyle(QStringLiteral("Export Diagnostics")), Qt::ToolButtonTextOnly);
}

// Every text of a table tab with rows, its row numbers and footer included, reads at
// 4.5:1 and 11 px in the light and the dark palette; the row numbers once faded to 2:1.
TEST(WindowLayout, ATableTabsTextsAreReadableInBothPalettes)
{
    viewtest::TourDesktop desktop;
    for (const auto &[appearance, palette] : viewtest::tourPalettes()) {
        SCOPED_TRACE(appearance);
        desktop.use(palette);
        {
            WindowHarness h;
            QTemporaryDir folder;
            ConnectionConfig config = sqliteConfig(makeSqliteFile(
                folder, QStringLiteral("CREATE TABLE books (title TEXT, price REAL);"
                                       "INSERT INTO books VALUES ('Dune', 9.5), ('Emma', NULL), ('Ulysses', 12);")));
            Session *session = h.select(config);
            connectOrFail(session);
            TabModel *table = session->openTable(TableRef{std::nullopt, QStringLiteral("books"), false});
            runTask(table->loadPage(true));
            runTask(table->count());
            QStringList problems;
            EXPECT_TRUE(QTest::qWaitFor([&] {
                problems = layoutProblems(h.window.get());
                return problems.isEmpty();
            }, 5000)) << problems.join(u'\n').toStdString();
        }
    }
}

// The lines between a tab's toolbar, editor, grid and footer are quiet hairlines in both
// palettes: drawn in the full text colour they were black rules on light and white ones
// on dark, the brightest thing on the screen.
TEST(WindowLayout, DividingLinesAreQuietInBothPalettes)
{
    viewtest::TourDesktop desktop;
    for (const auto &[appearance, palette] : viewtest::tourPalettes()) {
        SCOPED_TRACE(appearance);
        desktop.use(palette);
        {
            WindowHarness h;
            h.window->resize(1280, 820);
            QTemporaryDir folder;
            Session *session = h.select(sqliteConfig(makeSqliteFile(
                folder, QStringLiteral("CREATE TABLE books (title TEXT); INSERT INTO books VALUES ('Dune');"))));
            connectOrFail(session);
            for (TabModel *tab : {session->newQueryTab(QStringLiteral("SELECT 1;")),
                                  session->openTable(TableRef{std::nullopt, QStringLiteral("books"), false})}) {
                session->setSelectedTabID(tab->id());
                if (tab->state().kind.kind == TabKind::table)
                    runTask(tab->loadPage(true));
                ASSERT_TRUE(waitUntil([&] { return !tab->loading(); }));
                pumpEvents(50);
                const QImage shot = h.window->grab().toImage();
                const QList<QWidget *> lines = dividingLines(h.window.get());
                EXPECT_FALSE(lines.isEmpty());
                for (QWidget *line : lines) {
                    const QRect area(line->mapTo(h.window.get(), QPoint(0, 0)), line->size());
                    const bool across = area.width() > area.height();
                    const QPoint middle = area.center();
                    // The darkest or brightest pixel across the line against what lies beside it.
                    const QPoint beside = across ? QPoint(middle.x(), area.top() - 2) : QPoint(area.left() - 2, middle.y());
                    if (!shot.rect().contains(beside))
                        continue;
                    double strongest = 1.0;
                    for (int step = 0; step < (across ? area.height() : area.width()); ++step) {
                        const QPoint at = across ? QPoint(middle.x(), area.top() + step) : QPoint(area.left() + step, middle.y());
                        strongest = std::max(strongest, SystemColors::contrastRatio(shot.pixelColor(at), shot.pixelColor(beside)));
                    }
                    EXPECT_LT(strongest, 3.0) << line->metaObject()->className() << " in "
                                              << line->parentWidget()->metaObject()->className();
                }
            }
        }
    }
}

// Opened from a table's row in the sidebar, the table information showed without a frame
// over the open table's row numbers, as if it were part of the grid.
TEST(WindowLayout, TableInfoOpensFramedBesideItsRowLeavingTheTablesListInView)
{
    WindowHarness h;
    h.window->resize(1280, 820);
    QTemporaryDir folder;
    ConnectionConfig config = sqliteConfig(makeSqliteFile(folder, QStringLiteral("CREATE TABLE books (id INTEGER PRIMARY KEY, title TEXT);"
                                                                                 "INSERT INTO books (title) VALUES ('Emma'), ('Kim');")));
    Session *session = h.select(config);
    connectOrFail(session);
    const TableRef books{std::nullopt, QStringLiteral("books"), false};
    TabModel *tab = session->openTable(books);
    runTask(tab->loadPage(true));
    GridTable *grid = nullptr;
    SchemaTreeView *tree = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        grid = nullptr;
        for (GridTable *table : h.window->findChildren<GridTable *>()) {
            if (table->isVisible() && table->model() && table->model()->rowCount() == 2)
                grid = table;
        }
        tree = h.window->findChild<SchemaTreeView *>();
        return grid && tree && tree->isVisible() && grid->verticalHeader()->isVisible();
    }));
    QModelIndex row;
    ASSERT_TRUE(waitUntil([&] {
        const QAbstractItemModel *rows = tree->tree()->model();
        const QModelIndexList found = rows->match(rows->index(0, 0), Qt::DisplayRole, QStringLiteral("books"), 1,
                                                  Qt::MatchRecursive | Qt::MatchExactly);
        row = found.value(0);
        return row.isValid();
    }));
    QMenu *menu = tree->tableMenu(books);
    menu->move(tree->tree()->viewport()->mapToGlobal(tree->tree()->visualRect(row).center()));
    QAction *entry = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == QStringLiteral("Table Info…"))
            entry = action;
    }
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    TableInfoView *info = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (info = tree->findChild<TableInfoView *>()) && info->isVisible(); }));

    const auto *frame = qobject_cast<const QFrame *>(info);
    ASSERT_NE(frame, nullptr) << "a popover draws its edge";
    EXPECT_NE(frame->frameShape(), QFrame::NoFrame);
    EXPECT_GT(frame->frameWidth(), 0);
    const QRect opened = tree->tree()->visualRect(row).translated(tree->tree()->viewport()->mapToGlobal(QPoint(0, 0)));
    const QRect list(tree->tree()->viewport()->mapToGlobal(QPoint(0, 0)), tree->tree()->viewport()->size());
    EXPECT_GT(info->frameGeometry().left(), list.right()) << "the tables list stays in view";
    EXPECT_EQ(info->frameGeometry().top(), opened.top()) << "beside the row it was opened on";
    EXPECT_TRUE(h.window->frameGeometry().contains(info->frameGeometry())) << "inside the window";
    info->close();
    delete menu;
}

// The query pad at the smallest window, beside the tables list: its toolbar's commands
// keep one line by giving up words, Format, Save and Queries first, Run never; each
// wordless button keeps its name for screen readers and a tool tip. Back at the default window the words return.
TEST(WindowLayout, AtTheSmallestWindowThePadsToolbarKeepsItsCommandsOnOneLine)
{
    WindowHarness h;
    QTemporaryDir folder;
    ConnectionConfig config = sqliteConfig(makeSqliteFile(folder, QStringLiteral("CREATE TABLE authors (name TEXT);")));
    config.name = QStringLiteral("Bookshop (SQLite)");
    Session *session = h.select(config);
    connectOrFail(session);
    session->openPad();
    h.window->resize(900, 600);
    ASSERT_TRUE(waitUntil([&] { return h.window->width() == 900 && h.window->height() == 600; }));
    pumpEvents(100);

    const auto button = [&](const QString &name) {
        for (auto *found : h.window->findChildren<QPushButton *>(name)) {
            if (found->isVisible())
                return found;
        }
        return static_cast<QPushButton *>(nullptr);
    };
    QPushButton *run = button(QStringLiteral("run"));
    QPushButton *queries = button(QStringLiteral("queries"));
    ASSERT_TRUE(run && queries);
    const auto middle = [](QWidget *widget) { return widget->mapToGlobal(widget->rect().center()).y(); };
    EXPECT_TRUE(waitUntil([&] { return middle(run) == middle(queries); })) << "the commands on one line";
    EXPECT_EQ(run->text(), QStringLiteral("Run"));
    for (const auto &[name, word] : {std::pair{"format", "Format"}, std::pair{"save", "Save"}, std::pair{"queries", "Queries"}}) {
        QPushButton *wordless = button(QString::fromLatin1(name));
        ASSERT_TRUE(wordless) << name;
        EXPECT_TRUE(wordless->text().isEmpty()) << name;
        EXPECT_EQ(wordless->accessibleName(), QString::fromLatin1(word));
        EXPECT_FALSE(wordless->toolTip().isEmpty()) << name;
    }
    EXPECT_EQ(settledLayoutProblems(h.window.get()), QStringList());

    h.window->resize(1280, 820);
    ASSERT_TRUE(waitUntil([&] { return h.window->width() == 1280; }));
    pumpEvents(100);
    EXPECT_EQ(button(QStringLiteral("format"))->text(), QStringLiteral("Format"));
    EXPECT_EQ(queries->text(), QStringLiteral("Queries"));
    EXPECT_EQ(queries->toolTip(), QStringLiteral("Show or hide the query list"));
}
