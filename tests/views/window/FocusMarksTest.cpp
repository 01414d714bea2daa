#include "WindowHarness.h"

#include "support/EventWait.h"
#include "support/RunTask.h"
#include "views/ViewTestSupport.h"
#include "views/query/SQLEditor.h"
#include "views/results/GridTable.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// What the window shows around `control`: the control and a ring of a few pixels, where
// a focus frame drawn outside it would show.
QImage around(QWidget *window, QWidget *control)
{
    const QRect area = QRect(control->mapTo(window, QPoint(0, 0)), control->size()).adjusted(-3, -3, 3, 3);
    return window->grab(area.intersected(window->rect())).toImage();
}

QString nameOf(const QWidget *control)
{
    QString name = QString::fromLatin1(control->metaObject()->className());
    for (const QWidget *up = control; up; up = up->parentWidget()) {
        if (!up->objectName().isEmpty() && !up->objectName().startsWith(QLatin1String("qt_"))) {
            name += QLatin1Char(' ') + up->objectName();
            break;
        }
    }
    return name;
}

} // namespace

// Tab walks the window's controls: the rail, the sidebar, the tab bar, the tab's own bar
// and grid or editor, the bottom pane. Each shows that it has the keyboard: what the
// window shows around it changes when the keyboard comes to it.
TEST(FocusMarks, EveryControlTabReachesShowsItsFocusInBothPalettes)
{
    const viewtest::TourDesktop desktop;
    for (const auto &[appearance, palette] : viewtest::tourPalettes()) {
        SCOPED_TRACE(appearance);
        desktop.use(palette);
        WindowHarness h;
        h.window->resize(1280, 820);
        QTemporaryDir folder;
        Session *session = h.select(sqliteConfig(makeSqliteFile(
            folder, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1, 'a');"))));
        connectOrFail(session);
        session->newQueryTab(QStringLiteral("SELECT 1;"));
        TabModel *table = session->openTable(TableRef{std::nullopt, QStringLiteral("t"), false});
        runTask(table->loadPage(false));
        h.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
        GridTable *grid = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            grid = qobject_cast<GridTable *>(QApplication::focusWidget());
            return grid && grid->isVisible() && grid->model()->rowCount() == 1;
        }));

        // Somewhere for the keyboard to wait while a control is pictured without it.
        QLineEdit elsewhere(h.window.get());
        elsewhere.setFocusPolicy(Qt::ClickFocus);
        elsewhere.setGeometry(0, h.window->height() - 2, 1, 1);
        elsewhere.show();

        // Tab keeps to the area it starts in (a tab's own controls, the rail, the bottom
        // pane): a walk from each.
        QStringList unmarked, seen;
        QList<QWidget *> visited;
        const auto walk = [&](QWidget *start) {
            ASSERT_NE(start, nullptr);
            start->setFocus(Qt::TabFocusReason);
            // As after the user's first Tab: the style draws its focus frames from then on.
            h.window->setAttribute(Qt::WA_KeyboardFocusChange);
            for (int step = 0; step < 40; ++step) {
                QWidget *control = QApplication::focusWidget();
                ASSERT_NE(control, nullptr);
                const QString name = nameOf(control);
                if (visited.contains(control))
                    return;
                visited.append(control);
                seen.append(name);
                QCoreApplication::processEvents();
                const QImage focused = around(h.window.get(), control);
                elsewhere.setFocus(Qt::TabFocusReason);
                QCoreApplication::processEvents();
                const QImage unfocused = around(h.window.get(), control);
                control->setFocus(Qt::TabFocusReason);
                QCoreApplication::processEvents();
                if (focused == unfocused)
                    unmarked.append(name);
                QTest::keyClick(control, Qt::Key_Tab);
            }
        };
        walk(grid);
        walk(h.window->findChild<QWidget *>(QStringLiteral("pageSize")));
        h.app->setShowTables(true);
        h.app->setShowInspector(true);
        QCoreApplication::processEvents();
        walk(h.window->findChild<QWidget *>(QStringLiteral("sidebar"))->findChild<QLineEdit *>());
        walk(h.window->findChild<QWidget *>(QStringLiteral("searchBox"))->findChild<QLineEdit *>());
        walk(h.window->findChild<QWidget *>(QStringLiteral("modeMessages")));
        session->setSelectedTabID(session->tabs().first()->id());
        SQLEditor *editor = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (SQLEditor *shown : h.window->findChildren<SQLEditor *>())
                editor = shown->isVisible() ? shown : editor;
            return editor != nullptr;
        }));
        walk(editor);
        EXPECT_GT(seen.size(), 5) << seen.join(u'\n').toStdString();
        EXPECT_TRUE(unmarked.isEmpty()) << "no focus mark: " << unmarked.join(u'\n').toStdString() << "\n\nwalked: "
                                        << seen.join(u'\n').toStdString();
    }
}
