// The SQL editor on large texts, offscreen, through the query tab the user types in:
// - per-key time at the start, middle and end of a 5 MB script (typing, highlighting
//   the changed line, writing the tab's text);
// - loading 50,000 lines: the longest stall of the window from the call until the
//   document holds every line, against a plain text widget loading the same text in the
//   same run (goal: at most 50/80 of its stall), the time until it does, and the
//   longest stall of the event loop while they are first highlighted;
// - the stall after "/*" typed at the top, which recolours every line below;
// - the workspace write that follows a pause in typing;
// - completion over 2,000 tables of 20 cached columns in a 5 MB text (goal: < 50 ms);
//   the list after an edit, with the aliases of the whole text brought up to date
//   (goal: <= 5 ms), against what reading them from scratch for every list would cost.
#include "app/AppModel.h"
#include "model/SQLText.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "store/LocalStore.h"
#include "support/BenchSupport.h"
#include "support/StallMeter.h"
#include "views/query/QueryTabView.h"
#include "views/query/SQLCompletion.h"
#include "views/query/SQLEditor.h"
#include "views/query/SQLHighlighter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

using namespace marlox;

namespace {

QString script(qsizetype targetUnits)
{
    const QString statements[] = {
        QStringLiteral("SELECT u.id, u.name, count(*) AS orders FROM public.users u JOIN orders o ON o.user_id = u.id\n"
                       "WHERE u.status IN ('active', 'trial') -- recent ones\nGROUP BY u.id, u.name;\n"),
        QStringLiteral("/* Keeps the totals in step.\n   Runs after every change. */\n"
                       "CREATE FUNCTION refresh_totals() RETURNS trigger AS $body$\nBEGIN\n"
                       "  UPDATE totals SET n = n + 1 WHERE id = NEW.id;\n  RETURN NEW;\nEND;\n$body$ LANGUAGE plpgsql;\n"),
        QStringLiteral("INSERT INTO events (id, kind, payload) VALUES (1, 'click', '{\"x\": 1}'), (2, 'it''s', NULL);\n"),
    };
    QString text;
    text.reserve(targetUnits + 256);
    for (int i = 0; text.size() < targetUnits; ++i)
        text += statements[i % 3];
    return text;
}

QString lines(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += i % 5 == 0 ? QStringLiteral("-- line %1\n").arg(i)
                           : QStringLiteral("SELECT %1, 'text', \"Name\" FROM t WHERE x = %1;\n").arg(i);
    return text;
}

double millis(const QElapsedTimer &clock) { return double(clock.nsecsElapsed()) / 1e6; }

// Shows `widget` and waits until it is on the screen: measured before that, a load or a
// key would leave out its drawing.
void showOnScreen(QWidget &widget)
{
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget)) {
        std::fputs("The window did not appear on the screen.\n", stderr);
        std::exit(1);
    }
}

// Turns the event loop until the editor holds its whole text and has coloured it.
void settle(SQLEditor &editor)
{
    while (editor.isLoading() || editor.highlighter()->isPending() || editor.aliasesPending())
        QCoreApplication::processEvents();
}

void typingFigures(AppModel &app, Session &session)
{
    TabModel *tab = session.newQueryTab(script(5'000'000));
    QueryTabView view(app, tab);
    view.resize(1000, 800);
    showOnScreen(view);
    SQLEditor *editor = view.editor();
    QElapsedTimer colouring;
    colouring.start();
    settle(*editor);
    const qsizetype size = editor->sql().size();
    std::printf("typing in a %.1f MB script (%lld lines), loaded and coloured in slices within %.0f ms of showing\n",
                double(editor->sql().toUtf8().size()) / 1e6, qlonglong(editor->document()->blockCount()),
                millis(colouring));
    for (const auto &[name, at] : {std::pair{"start", qsizetype(0)}, std::pair{"middle", size / 2},
                                   std::pair{"end", size}}) {
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(int(at));
        editor->setTextCursor(cursor);
        double worst = 0;
        double total = 0;
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer clock;
            clock.start();
            QTest::keyClick(editor, Qt::Key_X);
            QCoreApplication::processEvents();
            const double ms = millis(clock);
            worst = std::max(worst, ms);
            total += ms;
        }
        std::printf("  per key at the %-6s mean %6.2f ms, worst %6.2f ms\n", name, total / 20, worst);
    }

    QElapsedTimer write;
    write.start();
    session.persistWorkspace();
    std::printf("  workspace write of that tab: %.1f ms\n", millis(write));
}

// A query tab's view of a fresh tab, shown.
std::unique_ptr<QueryTabView> shownQueryTab(AppModel &app, Session &session)
{
    auto view = std::make_unique<QueryTabView>(app, session.newQueryTab());
    view->resize(1000, 800);
    showOnScreen(*view);
    return view;
}

// The longest stall from the call until the editor holds every line of `text`, and
// the time that took.
std::pair<qint64, double> editorLoad(bench::StallMeter &meter, SQLEditor &editor, const QString &text)
{
    QElapsedTimer load;
    double wholeMs = 0;
    const qint64 stall = meter.measure(
        [&] {
            load.start();
            editor.setSQL(text);
            while (editor.isLoading())
                QCoreApplication::processEvents();
            wholeMs = millis(load);
        },
        0);
    return {stall, wholeMs};
}

// The same text loaded into a plain text widget, for which loading is one stall.
qint64 plainLoad(bench::StallMeter &meter, const QString &text)
{
    QPlainTextEdit plain;
    plain.resize(1000, 800);
    showOnScreen(plain);
    return meter.measure([&] { plain.setPlainText(text); }, 0);
}

// The editor may stall the window no more than 50 ms while it loads these lines. A stall
// in milliseconds says as much about the machine and what else it runs as about the
// editor, so the goal is a ratio to a plain text widget loading the same text in the
// same run: the two are measured in turn, round after round, each keeping its best, so
// that the verdict holds on a busy or a slower machine. The plain widget's load of this
// text, which is one stall, took 80 ms at best on the development machine (the least of
// every load seen in its runs, while other builds ran): the ratio goal is 50 ms of those 80.
void loadFigures(AppModel &app, Session &session, const QString &text)
{
    constexpr int kRounds = 7;
    constexpr double kPlainReferenceMs = 80;
    constexpr double kGoal = 50 / kPlainReferenceMs;
    bench::StallMeter meter;
    qint64 editorBest = std::numeric_limits<qint64>::max();
    qint64 plainBest = std::numeric_limits<qint64>::max();
    double wholeBest = std::numeric_limits<double>::max();
    for (int round = 0; round < kRounds; ++round) {
        const auto editorRound = [&] {
            const std::unique_ptr<QueryTabView> view = shownQueryTab(app, session);
            const auto [stall, wholeMs] = editorLoad(meter, *view->editor(), text);
            editorBest = std::min(editorBest, stall);
            wholeBest = std::min(wholeBest, wholeMs);
            settle(*view->editor()); // its colouring must not run into the next measurement
        };
        const auto plainRound = [&] { plainBest = std::min(plainBest, plainLoad(meter, text)); };
        if (round % 2) {
            plainRound();
            editorRound();
        } else {
            editorRound();
            plainRound();
        }
    }
    std::printf("loading 50,000 lines, best of %d rounds: the editor stalls %lld ms at most, a plain text widget "
                "%lld ms; every line in the editor after %.0f ms\n",
                kRounds, qlonglong(editorBest), qlonglong(plainBest), wholeBest);
    const double ratio = double(editorBest) / double(std::max<qint64>(plainBest, 1));
    bench::reportFigure("SQL editor: loading 50,000 lines: stall / plain text widget", ratio, "x",
                        bench::ratioGoal(kGoal), ratio <= kGoal);
}

void highlightFigures(AppModel &app, Session &session)
{
    const QString text = lines(50'000);
    loadFigures(app, session, text);

    const std::unique_ptr<QueryTabView> view = shownQueryTab(app, session);
    SQLEditor *editor = view->editor();
    bench::StallMeter meter;
    const qint64 loadStall = editorLoad(meter, *editor, text).first;
    const qint64 stall = meter.measure([&] { settle(*editor); });
    std::printf("first highlight of 50,000 lines: longest stall %lld ms\n", qlonglong(std::max(loadStall, stall)));

    QTextCursor top = editor->textCursor();
    top.setPosition(0);
    editor->setTextCursor(top);
    const qint64 comment = meter.measure([&] {
        QTest::keyClick(editor, Qt::Key_Slash);
        QTest::keyClick(editor, Qt::Key_Asterisk);
    });
    std::printf("\"/*\" typed at the top of 50,000 lines: longest stall %lld ms\n", qlonglong(comment));
}

void completionFigures()
{
    QHash<QString, QStringList> columns;
    QList<TableRef> tables;
    QSet<QString> words{QStringLiteral("public")};
    for (int t = 0; t < 2000; ++t) {
        const QString name = QStringLiteral("table_%1").arg(t);
        QStringList names;
        for (int c = 0; c < 20; ++c)
            names << QStringLiteral("%1_column_%2").arg(name).arg(c);
        columns.insert(QStringLiteral("public.") + name, names);
        columns.insert(name, names);
        tables.append({QStringLiteral("public"), name, false});
        for (const QString &column : std::as_const(names))
            words.insert(column);
    }
    QStringList sorted(words.cbegin(), words.cend());
    std::sort(sorted.begin(), sorted.end());
    QElapsedTimer build;
    build.start();
    const CompletionLists lists(sorted, columns, tables, SQLDialect::postgres);
    std::printf("completion lists of 2,000 tables x 20 columns built in %.1f ms\n", millis(build));

    const QString text = script(5'000'000) + QStringLiteral("SELECT t.  FROM table_1999 t WHERE tab");
    SQLEditor editor;
    editor.resize(1000, 800);
    showOnScreen(editor);
    editor.setCompletionLists(std::make_shared<const CompletionLists>(lists));
    editor.setSQL(text);
    settle(editor);
    const qsizetype dot = text.lastIndexOf(QStringLiteral("t.")) + 2;
    for (const auto &[name, caret] : {std::pair{"columns after \"t.\"", dot}, std::pair{"plain word \"tab\"", text.size()}}) {
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(int(caret));
        editor.setTextCursor(cursor);
        double worst = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer clock;
            clock.start();
            editor.complete();
            worst = std::max(worst, millis(clock));
            if (!editor.completer()->popup()->isVisible())
                std::printf("  (no list for %s)\n", name);
        }
        std::printf("  completion in the editor, %s, 5 MB text: worst of 5 %.1f ms (goal < 50 ms)\n", name, worst);
    }
    // The user types inside a statement in the middle of the script, then asks for the
    // list after "t." at its end: the edited statement is read again, the rest is kept.
    settle(editor);
    double afterEdit = 0;
    for (int i = 0; i < 5; ++i) {
        QTextCursor middle = editor.textCursor();
        middle.setPosition(int(text.size() / 2));
        middle.insertText(QStringLiteral(" "));
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(int(editor.sql().lastIndexOf(QStringLiteral("t.")) + 2));
        editor.setTextCursor(cursor);
        QElapsedTimer clock;
        clock.start();
        editor.complete();
        afterEdit = std::max(afterEdit, millis(clock));
        if (!editor.completer()->popup()->isVisible())
            std::printf("  (no list after the edit)\n");
    }
    bench::reportFigure("SQL completion after an edit in 5 MB (aliases of the whole text)", afterEdit, "ms", "<= 5",
                        afterEdit <= 5);
    // What every list would cost if it read the whole text's aliases from scratch.
    double wholeText = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QHash<QString, QString> aliases = SQLText::aliases(text, SQLText::Flavour::standard);
        wholeText = std::max(wholeText, millis(clock));
        if (aliases.isEmpty())
            std::printf("  (no aliases in the whole text)\n");
    }
    std::printf("  aliases of the whole 5 MB text read from scratch: worst of 5 %.1f ms\n", wholeText);
    bench::reportReference("SQL completion: aliases of the whole 5 MB text from scratch", wholeText, "ms");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QApplication application(argc, argv);

    LocalStore store(home.filePath(QStringLiteral("marlox.sqlite")));
    AppModel app(store);
    ConnectionConfig config(QStringLiteral("bench"), DatabaseKind::sqlite);
    config.filePath = home.filePath(QStringLiteral("bench.sqlite"));
    app.save(config, std::nullopt, std::nullopt);
    Session &session = *app.session(config.id);

    typingFigures(app, session);
    highlightFigures(app, session);
    completionFigures();
    return 0;
}
