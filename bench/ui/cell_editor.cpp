// The inspector's Cell mode on long values, in the real window against the test servers,
// through every step a user takes to change one: select the row in the grid, open Cell
// mode, type at both ends of the value, Save, Ctrl+S for the apply sheet, Apply Changes
// with the grid's refresh, and History shown afterwards. For a PostgreSQL text of 10 MB
// on one line, a PostgreSQL text of 10.09 MB in short lines and a SQLite text of
// 1,000,000 hexadecimal digits, each step's longest stall of the window, from the click
// or key until the window has settled (goal: no stall over 50 ms). The value the engine
// then holds must be the old one with the two edits, or the run counts as failed.
#include "app/AppModel.h"
#include "model/QueryResult.h"
#include "platform/Updater.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "store/LocalStore.h"
#include "support/BenchConnection.h"
#include "support/BenchSupport.h"
#include "support/RunTask.h"
#include "support/StallMeter.h"
#include "views/bottom/HistoryTableModel.h"
#include "views/bottom/HistoryView.h"
#include "views/inspector/CellEditor.h"
#include "views/inspector/FieldList.h"
#include "views/inspector/InspectorView.h"
#include "views/results/GridTable.h"
#include "views/shared/ExactTextArea.h"
#include "views/shared/SegmentedControl.h"
#include "views/table/ApplySheet.h"
#include "views/window/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

using namespace marlox;
using marlox::test::runTask;

namespace {

constexpr qint64 kStallGoalMs = 50;
// How long the window is watched after a step has visibly finished: work it queued for
// later (a slice, a timer, a reload) counts as part of the step.
constexpr int kSettleMs = 400;
constexpr int kStepTimeoutMs = 600'000;
const QString kTable = QStringLiteral("cell_bench");
// What the steps type at the start and at the end of the value.
const QString kTypedAtStart = QStringLiteral("A");
const QString kTypedAtEnd = QStringLiteral("Z");

struct Failed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void waitUntil(const std::function<bool()> &done, const char *what)
{
    QDeadlineTimer deadline(kStepTimeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            throw Failed(std::string("timed out waiting until ") + what);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// One value the path is walked with: the engine's expression that makes it, so that no
// statement of the bench carries it.
struct LongValue {
    const char *name;
    DatabaseKind engine;
    QString expression;
};

// Under callgrind (--separate-threads=yes), each step's costs go to a file of their own,
// named by the step; elsewhere this does nothing.
void profileUpTo(const char *step)
{
#if __has_include(<valgrind/callgrind.h>)
    CALLGRIND_DUMP_STATS_AT(step);
#else
    Q_UNUSED(step);
#endif
}

QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QList<QueryResult> execute(Session &session, const QString &sql)
{
    QList<QueryResult> results = runTask(session.connection()->execute(sql));
    for (const QueryResult &result : results) {
        if (result.error)
            throw Failed(result.error->message.toStdString());
    }
    return results;
}

// The window, its store and the connections of one run.
class Window {
public:
    Window()
    {
        store = std::make_unique<LocalStore>(folder.filePath(QStringLiteral("marlox.sqlite")));
        app = std::make_unique<AppModel>(*store);
        window = std::make_unique<MainWindow>(*app, updater);
        window->resize(1280, 820);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            throw Failed("the window was never shown");
        QApplication::setActiveWindow(window.get());
    }
    ~Window()
    {
        for (Session *session : app->sessions())
            session->disconnect();
        window.reset();
        app.reset();
    }

    // Saves, selects and connects a connection; the database password comes with the
    // bench, not from a keyring.
    Session *connect(ConnectionConfig config, std::optional<QString> password)
    {
        runTask(app->save(config, std::nullopt, std::nullopt));
        Session *session = app->session(config.id);
        session->setOpener([password](ConnectionConfig saved, std::optional<QString>, std::optional<QString> ssh) {
            return Session::open(std::move(saved), password, std::move(ssh));
        });
        app->setSelectedConnectionID(config.id);
        runTask(session->connect());
        if (!session->state().is(SessionState::connected))
            throw Failed("the connection did not open");
        waitUntil([&] { return !session->schemaLoading(); }, "the schema loaded");
        return session;
    }

    QTemporaryDir folder;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<AppModel> app;
    Updater updater;
    std::unique_ptr<MainWindow> window;
};

// The visible widget of its class under `root`, kept in `found` between calls: the waits
// ask for it at every turn of the event loop, and a search of the whole window is slow.
template <typename W>
W *visible(QWidget &root, QPointer<W> &found)
{
    if (found && found->isVisible())
        return found;
    found = nullptr;
    for (W *widget : root.findChildren<W *>()) {
        if (widget->isVisible())
            return found = widget;
    }
    return nullptr;
}

class Path {
public:
    Path(Window &window, Session &session, const LongValue &value)
        : m_window(window), m_session(session), m_value(value)
    {
    }

    void walk()
    {
        const QString table = m_session.config().kind == DatabaseKind::sqlite ? kTable : QStringLiteral("public.") + kTable;
        execute(m_session, QStringLiteral("DROP TABLE IF EXISTS ") + table);
        execute(m_session, QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (id integer PRIMARY KEY, big text)"));
        execute(m_session, QStringLiteral("INSERT INTO ") + table + QStringLiteral(" VALUES (1, ") + m_value.expression + u')');
        const QString stored = storedValue();

        m_tab = m_session.openTable(TableRef{m_session.config().kind == DatabaseKind::sqlite
                                                 ? std::nullopt
                                                 : std::optional<QString>(QStringLiteral("public")),
                                             kTable});
        runTask(m_tab->loadPage(false));
        m_window.app->setShowInspector(true);
        m_window.app->setShowBottom(false);
        QPointer<GridTable> grid;
        waitUntil([&] { return visible(*m_window.window, grid) && grid->model()->rowCount() == 1; },
                  "the grid showed the row");
        settle();

        step("select", [&] {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
        }, [&] { return inspector() && inspector()->fieldList()->isVisible(); });

        step("open", [&] {
            QAbstractButton *cell = inspector()->modeSwitch()->segment(1);
            QTest::mouseClick(cell, Qt::LeftButton);
        }, [&] { return editor() && editor()->isSettled() && editor()->textArea()->isVisible(); });

        step("type", [&] {
            ExactTextArea *area = editor()->textArea();
            area->setFocus();
            QTest::keyClick(area, Qt::Key_Home, Qt::ControlModifier);
            QTest::keyClicks(area, kTypedAtStart);
            QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(area, kTypedAtEnd);
        }, [&] { return editor()->isSettled(); });

        step("save", [&] { QTest::mouseClick(editor()->saveButton(), Qt::LeftButton); },
             [&] { return !m_tab->pending().isEmpty() && editor()->isSettled(); });

        QPointer<ApplySheet> sheet;
        step("apply sheet", [&] { QTest::keyClick(keyboard(), Qt::Key_S, Qt::ControlModifier); },
             [&] { return visible(*m_window.window, sheet) && !sheet->preview()->isLoading(); });

        const QUuid pageBefore = m_tab->result()->id;
        step("apply", [&] { QTest::mouseClick(sheet->applyButton(), Qt::LeftButton); }, [&] {
            return (!sheet || !sheet->isVisible()) && m_tab->pending().isEmpty() && !m_tab->loading()
                && m_tab->result() && m_tab->result()->id != pageBefore;
        });

        QPointer<HistoryView> history;
        step("History", [&] { QTest::keyClick(keyboard(), Qt::Key_Y, Qt::ControlModifier | Qt::AltModifier); },
             [&] {
                 return visible(*m_window.window, history) && !history->isLoading()
                     && history->model()->rowCount() > 0;
             });

        const QString expected = kTypedAtStart + stored + kTypedAtEnd;
        if (md5(storedValue()) != md5(expected))
            throw Failed("the engine holds another value than the one edited");
        m_window.app->setShowBottom(false);
        m_session.close(m_tab->id(), true);
        QCoreApplication::processEvents();
    }

private:
    QString storedValue()
    {
        const QList<QueryResult> results = execute(m_session, QStringLiteral("SELECT big FROM ") + kTable);
        if (results.isEmpty() || results.first().rows.size() != 1)
            throw Failed("the table does not hold the row");
        return results.first().rows.value(0, 0).value_or(QString());
    }

    // Where a key goes: the widget with the keyboard focus, else the window. A closed sheet
    // gives the activation back to the window as a desktop's window manager does.
    QWidget *keyboard() const
    {
        if (!QApplication::activeWindow())
            QApplication::setActiveWindow(m_window.window.get());
        QWidget *focus = QApplication::focusWidget();
        return focus ? focus : m_window.window.get();
    }
    InspectorView *inspector() { return visible(*m_window.window, m_inspector); }
    CellEditor *editor() { return inspector() ? inspector()->cellEditor() : nullptr; }

    void settle()
    {
        QDeadlineTimer settling(kSettleMs);
        while (!settling.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // The longest stall from `act` until `done` holds and the window has settled.
    void step(const char *name, const std::function<void()> &act, const std::function<bool()> &done)
    {
        const std::string figure = std::string("Cell mode, ") + m_value.name + ": " + name + ", longest stall";
        bench::StallMeter meter;
        profileUpTo("before");
        meter.start();
        act();
        waitUntil(done, name);
        settle();
        const qint64 stall = meter.stop();
        profileUpTo(name);
        // For a profile of the stall itself: `perf record -k CLOCK_MONOTONIC`, then
        // `perf report --time` over the span printed here.
        if (qEnvironmentVariableIsSet("MARLOX_BENCH_STALL_SPANS")) {
            const qint64 end = meter.longestEndedAt();
            std::fprintf(stderr, "%s: longest stall %.3f,%.3f\n", name, double(end - stall) / 1000, double(end) / 1000);
        }
        bench::reportFigure(figure, double(stall), "ms", "<= " + std::to_string(kStallGoalMs), stall <= kStallGoalMs);
    }

    Window &m_window;
    Session &m_session;
    const LongValue &m_value;
    TabModel *m_tab = nullptr;
    QPointer<InspectorView> m_inspector;
};

void walk(Window &window, Session &session, const LongValue &value, const QString &chosen)
{
    if (!QString::fromUtf8(value.name).contains(chosen))
        return;
    try {
        Path(window, session, value).walk();
    } catch (const std::exception &error) {
        bench::reportFailure(std::string("Cell mode, ") + value.name, error.what());
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The connections' passwords come with the bench: no keyring is asked (nor started).
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    QApplication application(argc, argv);
    // Values may be chosen by a part of their name on the command line ("SQLite"), for profiling.
    const QString chosen = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const std::optional<bench::Server> pg = bench::serverFromEnvironment("PG");

    Window window;
    if (pg) {
        Session *session = window.connect(bench::serverConfig(DatabaseKind::postgres, *pg), QString::fromStdString(pg->password));
        // 10,000,000 characters; and 10.09 MB of lines of a CSV-like log.
        walk(window, *session, {"PostgreSQL 10 MB on one line", DatabaseKind::postgres, QStringLiteral("repeat('long ', 2000000)")}, chosen);
        walk(window, *session,
             {"PostgreSQL 10.09 MB of short lines", DatabaseKind::postgres,
              QStringLiteral("(SELECT string_agg(g || ',Order ' || g * 7 || ' shipped to Harbour Street,' || g % 97 || "
                             "E'\\n', '') FROM generate_series(1, 207625) AS g)")},
             chosen);
    } else {
        bench::reportFailure("Cell mode, PostgreSQL", "the PostgreSQL test server is not configured");
    }
    ConnectionConfig file(QStringLiteral("bench file"), DatabaseKind::sqlite);
    file.filePath = window.folder.filePath(QStringLiteral("cells.sqlite"));
    {
        // The file must exist for the connection to open it.
        QFile created(file.filePath);
        created.open(QIODevice::WriteOnly);
    }
    Session *sqlite = window.connect(file, std::nullopt);
    walk(window, *sqlite, {"SQLite 1,000,000 hex characters", DatabaseKind::sqlite, QStringLiteral("hex(randomblob(500000))")}, chosen);
    return 0;
}
