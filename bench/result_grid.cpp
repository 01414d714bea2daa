// The result grid over 1,000,000 rows of 5 columns: the memory it adds to the result, the
// longest stall of the window while scrolling from top to bottom, sorting (time until the
// new order shows, and the longest stall meanwhile), and Ctrl+A followed by a copy and the
// context menu. Goals: Ctrl+A, "copy all" and opening the context menu over every row stall
// the window no more than 50 ms each (the least stall of three tries).
#include "model/QueryResult.h"
#include "model/TabState.h"
#include "session/TabModel.h"
#include "support/BenchSupport.h"
#include "support/StallMeter.h"
#include "views/results/DataGridView.h"
#include "views/results/GridTable.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>

namespace {

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

template <typename Done>
qint64 waitFor(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return clock.elapsed();
}

template <typename Try>
qint64 leastStall(Try attempt, int tries = 3)
{
    qint64 least = std::numeric_limits<qint64>::max();
    for (int i = 0; i < tries; ++i)
        least = std::min(least, attempt());
    return least;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    using namespace marlox;

    constexpr int kRows = 1'000'000;
    constexpr qint64 kStallGoalMs = 50;
    constexpr int kColumns = 5;
    QueryResult result;
    for (int column = 0; column < kColumns; ++column)
        result.columns.append(ColumnMeta{column, QStringLiteral("c%1").arg(column), QStringLiteral("text")});
    char cell[32];
    for (int row = 0; row < kRows; ++row) {
        result.rows.beginRow(row);
        for (int column = 0; column < kColumns; ++column) {
            // Column 0 holds numbers in shuffled order; the others short texts.
            const int length = column == 0 ? std::snprintf(cell, sizeof cell, "%d", (row * 7919) % kRows)
                                           : std::snprintf(cell, sizeof cell, "v%d-%d", column, row);
            result.rows.appendCell(QByteArrayView(cell, length));
        }
    }
    TabState state;
    state.kind = TabKind::forQuery();
    TabModel tab(state, nullptr);

    const double before = residentMiB();
    QElapsedTimer clock;
    clock.start();
    DataGridView grid(&tab, result);
    grid.resize(1200, 800);
    grid.show();
    QCoreApplication::processEvents();
    const qint64 buildMs = clock.elapsed();
    std::printf("grid over %d x %d: built and shown in %lld ms, memory added %.1f MiB\n", kRows, kColumns,
                (long long)buildMs, residentMiB() - before);

    bench::StallMeter meter;
    QScrollBar *bar = grid.table()->verticalScrollBar();
    meter.start();
    clock.restart();
    qint64 longestStep = 0;
    for (int position = 0; position <= bar->maximum(); position += std::max(1, bar->maximum() / 400)) {
        QElapsedTimer step;
        step.start();
        bar->setValue(position);
        grid.table()->viewport()->repaint();
        longestStep = std::max(longestStep, step.elapsed());
        QCoreApplication::processEvents();
    }
    meter.account(longestStep);
    std::printf("scroll top to bottom in 400 steps: %lld ms, longest stall %lld ms\n", (long long)clock.elapsed(),
                (long long)meter.stop());

    for (const auto &[section, label] : {std::pair{0, "numbers"}, std::pair{1, "texts"}}) {
        bool sorted = false;
        auto connection = QObject::connect(&grid, &DataGridView::sortApplied, [&] { sorted = true; });
        meter.start();
        clock.restart();
        QHeaderView *header = grid.table()->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(section) + 10, header->height() / 2);
        QElapsedTimer click;
        click.start();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at, QApplication::doubleClickInterval() + 10);
        meter.account(click.elapsed() - QApplication::doubleClickInterval() - 10);
        const qint64 ms = waitFor([&] { return sorted; });
        QObject::disconnect(connection);
        std::printf("sort by %s: %lld ms until shown, longest stall %lld ms\n", label, (long long)ms,
                    (long long)meter.stop());
    }

    // Each stall below is the least of a few tries: what else the machine runs can only
    // lengthen a stall, so the least one is the steadiest figure of the grid's own.
    const qint64 selectAllStall = leastStall([&] {
        grid.table()->clearSelection();
        QTest::qWait(50);
        meter.start();
        QElapsedTimer selectAll;
        selectAll.start();
        grid.table()->setFocus();
        QTest::keyClick(grid.table(), Qt::Key_A, Qt::ControlModifier);
        meter.account(selectAll.elapsed());
        // The window repaints the rows it now shows selected.
        QTest::qWait(200);
        return meter.stop();
    });
    std::printf("Ctrl+A: %lld rows selected\n", (long long)tab.selection().size());
    bench::reportFigure("grid of 1,000,000 rows: Ctrl+A, longest stall", double(selectAllStall), "ms", "<= 50",
                        selectAllStall <= kStallGoalMs && tab.selection().size() == kRows);

    bool copied = false;
    QObject::connect(&grid, &DataGridView::copied, [&] { copied = true; });
    const qint64 copyStall = leastStall([&] {
        copied = false;
        meter.start();
        clock.restart();
        QElapsedTimer start;
        start.start();
        grid.copy();
        meter.account(start.elapsed());
        const qint64 copyMs = waitFor([&] { return copied; });
        const qint64 stall = meter.stop();
        std::printf("copy of all rows: %lld ms until on the clipboard (%.1f MiB of text)\n", (long long)copyMs,
                    double(QGuiApplication::clipboard()->text().size()) * 2 / 1048576.0);
        return stall;
    });
    bench::reportFigure("grid of 1,000,000 rows: copy all, longest stall", double(copyStall), "ms", "<= 50",
                        copyStall <= kStallGoalMs);

    const qint64 menuStall = leastStall([&] {
        meter.start();
        QElapsedTimer menuClock;
        menuClock.start();
        std::unique_ptr<QMenu> menu(grid.createContextMenu(&grid));
        meter.account(menuClock.elapsed());
        return meter.stop();
    });
    bench::reportFigure("grid of 1,000,000 rows: context menu over all, longest stall", double(menuStall), "ms",
                        "<= 50", menuStall <= kStallGoalMs);
    return 0;
}
