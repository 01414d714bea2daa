// The inspector's Cell mode on long values, offscreen, through the real cell editor:
// - opening a 10 MB text on one line, a string of 1,000,000 hexadecimal digits and
//   10 MB of short lines: the longest stall of the window from the click that opens the
//   cell until the editor shows the whole value with its character count, and closing it
//   again (goal: no stall over 50 ms, the least of three opens), and how long until the
//   value is shown whole;
// - typing at the end of each: the worst of 20 keys, and the longest stall while the
//   count and the comparison catch up after the typing pauses (for reference).
#include "model/QueryResult.h"
#include "model/TabState.h"
#include "session/TabModel.h"
#include "support/BenchSupport.h"
#include "support/StallMeter.h"
#include "views/inspector/CellEditor.h"
#include "views/shared/ExactTextArea.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace marlox;

namespace {

constexpr qint64 kStallGoalMs = 50;
constexpr int kOpens = 3;

struct LongCell {
    const char *name;
    QString value;
};

QString hexDigits(qsizetype count)
{
    QByteArray bytes(count / 2, Qt::Uninitialized);
    QRandomGenerator random(42);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString shortLines(qsizetype size)
{
    QString text;
    text.reserve(size + 64);
    for (int line = 0; text.size() < size; ++line)
        text += QStringLiteral("%1,Order %2 shipped to Harbour Street,%3\n").arg(line).arg(line * 7).arg(line % 97);
    return text;
}

template <typename Done>
void turnUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct OpenFigures {
    qint64 stallMs = std::numeric_limits<qint64>::max();
    double shownMs = std::numeric_limits<double>::max();
};

// Opens the cell in the editor, waits until it has settled and closes it again.
OpenFigures openAndClose(TabModel &tab, const ResultRow &row, const ColumnMeta &column, QWidget &inspector,
                         bench::StallMeter &meter)
{
    OpenFigures figures;
    QElapsedTimer clock;
    meter.start();
    clock.start();
    auto *editor = new CellEditor(&tab, row, column, true, &inspector);
    editor->resize(inspector.size());
    editor->show();
    turnUntil([&] { return editor->isSettled(); });
    figures.shownMs = double(clock.nsecsElapsed()) / 1e6;
    delete editor;
    QCoreApplication::processEvents();
    figures.stallMs = meter.stop();
    return figures;
}

void cellFigures(const LongCell &cell)
{
    const ColumnMeta column{1, QStringLiteral("big"), QStringLiteral("text")};
    QueryResult result;
    result.columns = {ColumnMeta{0, QStringLiteral("id"), QStringLiteral("integer")}, column};
    const ResultRow row{0, {Cell(QStringLiteral("1")), Cell(cell.value)}};
    result.rows = ResultRows{row};
    TabState state;
    state.kind = TabKind::forQuery();
    TabModel tab(state, nullptr);
    tab.setResults({result});

    QWidget inspector;
    inspector.resize(320, 700);
    inspector.show();
    if (!QTest::qWaitForWindowExposed(&inspector))
        std::printf("  (the window was never shown)\n");
    bench::StallMeter meter;
    OpenFigures best;
    for (int open = 0; open < kOpens; ++open) {
        const OpenFigures figures = openAndClose(tab, row, column, inspector, meter);
        best.stallMs = std::min(best.stallMs, figures.stallMs);
        best.shownMs = std::min(best.shownMs, figures.shownMs);
    }
    std::printf("%s: opened in Cell mode and closed, least of %d: longest stall %lld ms, whole value and count "
                "shown after %.0f ms\n",
                cell.name, kOpens, qlonglong(best.stallMs), best.shownMs);
    bench::reportFigure(std::string("Cell mode: opening ") + cell.name + ": longest stall", double(best.stallMs), "ms",
                        "<= " + std::to_string(kStallGoalMs), best.stallMs <= kStallGoalMs);

    // Typing at the end, then the pause in which the count and the comparison catch up.
    CellEditor editor(&tab, row, column, true, &inspector);
    editor.resize(inspector.size());
    editor.show();
    turnUntil([&] { return editor.isSettled(); });
    ExactTextArea *area = editor.textArea();
    area->setFocus();
    QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
    double worstKey = 0;
    for (int key = 0; key < 20; ++key) {
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(area, Qt::Key_X);
        QCoreApplication::processEvents();
        worstKey = std::max(worstKey, double(clock.nsecsElapsed()) / 1e6);
    }
    const qint64 catchUp = meter.measure([&] { turnUntil([&] { return editor.isSettled(); }); }, 100);
    std::printf("  typing at the end: worst of 20 keys %.1f ms; longest stall while the count catches up %lld ms\n",
                worstKey, qlonglong(catchUp));
    bench::reportReference(std::string("Cell mode: typing at the end of ") + cell.name + ": worst key", worstKey, "ms");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    cellFigures({"a 10 MB text on one line", QStringLiteral("long ").repeated(2'000'000)});
    cellFigures({"1,000,000 hexadecimal digits", hexDigits(1'000'000)});
    cellFigures({"10 MB of short lines", shortLines(10'000'000)});
    return 0;
}
