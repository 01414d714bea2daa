/*
 * Takes very long cell values through the whole editing path of the window and checks that the
 * database ends up with exactly the edited text. For each value it creates a table, selects the
 * row in the grid, edits the value in the inspector, stages it, previews the statement and applies
 * it. Every stage works asynchronously, so each one is waited for before the next click or key.
 * The final check bypasses the program: the engine's command-line client reads the value, and the
 * MD5 digests are compared.
 */
#include "WindowHarness.h"

#include "session/SessionTestSupport.h"
#include "support/EventWait.h"
#include "support/RunTask.h"
#include "session/TabTestSupport.h"
#include "views/inspector/CellEditor.h"
#include "views/inspector/FieldList.h"
#include "views/inspector/InspectorView.h"
#include "views/results/GridTable.h"
#include "views/shared/ExactTextArea.h"
#include "views/shared/SegmentedControl.h"
#include "views/table/ApplySheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// A value the engine makes itself, so that no statement of the test carries it.
struct LongValue {
    // `name` labels the failures, and `expression` is SQL that the engine evaluates inside the
    // INSERT.
    const char *name;
    Engine engine;
    QString expression;
};

// Returns the first visible widget of a type below root, or null. Hidden ones, such as those of
// tabs in the background, are passed over, and calling it inside a wait finds widgets made later.
template <typename W>
W *shown(QWidget *root)
{
    for (W *widget : root->findChildren<W *>()) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Lowercase hexadecimal digits, the same form that PostgreSQL's md5() returns, so the two can be
// compared as bytes.
QByteArray md5(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// The MD5 of the value as the engine's own client reads it: psql's md5(), or the bytes
// sqlite3 prints.
QByteArray md5FromEnginesClient(Engine engine, const QString &table, const QString &sqliteFile)
{
    QProcess client;
    if (engine == Engine::postgres) {
        // -X skips the user's start-up file, -A and -t drop alignment, headings and row count, so
        // the output is the digest alone. The server must be present, as its settings are
        // dereferenced here.
        client.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"),
                                              QStringLiteral("-c"), QStringLiteral("SELECT md5(big) FROM ") + table,
                                              QStringLiteral("-d"),
                                              postgresServer()->keywords() + QStringLiteral(" sslmode=require")});
    } else {
        client.start(QStringLiteral("sqlite3"), {sqliteFile, QStringLiteral("SELECT big FROM ") + table});
    }
    // Also false when the program could not be started. The failure is recorded and an empty
    // digest returned, which matches no real one.
    if (!client.waitForFinished(60'000) || client.exitCode() != 0) {
        ADD_FAILURE() << "the client failed: " << client.readAllStandardError().toStdString();
        return {};
    }
    QByteArray output = client.readAllStandardOutput();
    // The client ends its output with one newline of its own. Just that one goes; a newline
    // belonging to the value would stay.
    if (output.endsWith('\n'))
        output.chop(1);
    return engine == Engine::postgres ? output : md5(output);
}

} // namespace

// The whole way a user changes a long value: select its row in the grid, open Cell mode,
// type at both ends, Save, Ctrl+S, Apply Changes. Each step's long work runs beside the
// window; the inspector, the sheet and the grid still show what they should, and the
// engine's own client reads the old text with the two edits.
TEST(CellModePath, ALongValueIsEditedThroughEveryStepAndStoredExactly)
{
    // The sizes: 'long ' has 5 characters, times 2,000,000 makes 10,000,000 on one line; the
    // second value spreads its text over 207,625 lines; hex() writes two digits per byte, so
    // 500,000 random bytes give 1,000,000 digits.
    const QList<LongValue> values = {
        {"PostgreSQL 10 MB on one line", Engine::postgres, QStringLiteral("repeat('long ', 2000000)")},
        {"PostgreSQL 10 MB of short lines", Engine::postgres,
         QStringLiteral("(SELECT string_agg(g || ',Order ' || g * 7 || ' shipped to Harbour Street,' || g % 97, "
                        "E'\\n') FROM generate_series(1, 207625) AS g)")},
        {"SQLite 1,000,000 hexadecimal digits", Engine::sqlite, QStringLiteral("hex(randomblob(500000))")},
    };
    for (const LongValue &value : values) {
        SCOPED_TRACE(value.name);
        WindowHarness h;
        QTemporaryDir folder;
        // Twelve hexadecimal digits of a new UUID keep runs on a shared server out of each other's
        // tables.
        const QString table = QStringLiteral("cells_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        Session *session = nullptr;
        QString sqliteFile;
        if (value.engine == Engine::postgres) {
            const auto pg = postgresServer();
            MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
            session = h.selectConnected(*pg);
        } else {
            sqliteFile = makeSqliteFile(folder);
            session = h.select(sqliteConfig(sqliteFile));
            connectOrFail(session);
        }
        // An ASSERT in a lambda leaves only the lambda. A failed statement is reported, and the
        // test itself goes on to the next line.
        const auto run = [&](const QString &sql) {
            const QList<QueryResult> results = runTask(session->connection()->execute(sql));
            ASSERT_FALSE(results.isEmpty());
            ASSERT_FALSE(results.first().error) << results.first().error->message.toStdString();
        };
        run(QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (id integer PRIMARY KEY, big text)"));
        run(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" VALUES (1, ") + value.expression + u')');
        // Read back instead of computed, since the random digits are known to the engine alone.
        const QString old = runTask(session->connection()->execute(QStringLiteral("SELECT big FROM ") + table))
                                .first()
                                .rows.value(0, 0)
                                .value_or(QString());
        // The shortest value has 1,000,000 characters, so this stops the test on a missing or
        // cut-off one before its edits could seem to succeed.
        ASSERT_GT(old.size(), 900'000);

        h.app->setShowInspector(true);
        TabModel *tab = session->openTable(TableRef{std::nullopt, table, false});
        runTask(tab->loadPage(false));
        QApplication::setActiveWindow(h.window.get());
        GridTable *grid = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (grid = shown<GridTable>(h.window.get())) && grid->model()->rowCount() == 1; }));

        // Select: the inspector reads the row beside the window, then lists it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
        InspectorView *inspector = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            return (inspector = shown<InspectorView>(h.window.get())) && !inspector->isReadingRow()
                && inspector->fieldList()->isVisible();
        }, 60'000));

        // Open Cell mode and type at both ends.
        QTest::mouseClick(inspector->modeSwitch()->segment(1), Qt::LeftButton);
        CellEditor *editor = nullptr;
        // The editor can be null until Cell mode has built it, and typing has to wait until it has
        // settled on the whole value.
        ASSERT_TRUE(waitUntil([&] { return (editor = inspector->cellEditor()) && editor->isSettled(); }, 120'000));
        ExactTextArea *area = editor->textArea();
        area->setFocus();
        QTest::keyClick(area, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(area, QStringLiteral("A"));
        QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(area, QStringLiteral("Z"));
        // The typed characters are worked into the draft beside the window too; Save is clicked
        // only after that has ended.
        ASSERT_TRUE(waitUntil([&] { return editor->isSettled(); }, 120'000));
        const QString edited = u'A' + old + u'Z';

        // Save stages the whole draft.
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        const std::optional<RowKey> key = tab->rowKey(tab->result()->rows, 0);
        ASSERT_TRUE(key);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts on a failure,
        // millions of characters each.
        EXPECT_TRUE(tab->pending().value(*key, QStringLiteral("big")) == Cell(edited)) << "Save staged another text";

        // Ctrl+S: the sheet shows the statement that writes it, built beside the window.
        QTest::keyClick(area, Qt::Key_S, Qt::ControlModifier);
        ApplySheet *sheet = nullptr;
        // The sheet opens before its statement is ready, so the wait asks for a preview that has
        // finished loading and is not empty.
        ASSERT_TRUE(waitUntil([&] {
            return (sheet = shown<ApplySheet>(h.window.get())) && !sheet->preview()->isLoading()
                && !sheet->preview()->value().isEmpty();
        }, 120'000));
        const QString preview = sheet->preview()->value();
        // The preview is held against what the tab would really apply, passed through the same
        // previewText() the sheet's class offers.
        EXPECT_TRUE(preview == ApplySheet::previewText(tab->applySQL())) << "the sheet shows another statement";
        EXPECT_TRUE(preview.startsWith(QStringLiteral("UPDATE "))) << preview.left(80).toStdString();
        QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("copySQL")), Qt::LeftButton);
        EXPECT_TRUE(QGuiApplication::clipboard()->text() == preview) << "Copy SQL gave another text";

        // Apply Changes: the grid shows the table's new value.
        const QUuid before = tab->result()->id;
        QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
        // The sheet closing and the page loading again are separate steps. The result's new id
        // marks the reload, since the row count stays 1 either way.
        ASSERT_TRUE(waitUntil([&] { return !shown<ApplySheet>(h.window.get()); }, 120'000));
        ASSERT_TRUE(waitUntil([&] { return tab->result() && tab->result()->id != before && !tab->loading(); }, 60'000))
            << "the page was not loaded again";
        EXPECT_TRUE(tab->pending().isEmpty());
        // The start is enough here: an A followed by the first 30 old characters. The full text is
        // left to the digest below.
        EXPECT_TRUE(grid->model()->index(0, 1).data().toString().startsWith(u'A' + old.left(30)));
        EXPECT_EQ(md5FromEnginesClient(value.engine, table, sqliteFile), md5(edited.toUtf8()))
            << "the engine holds another value";

        // A SQLite table goes away with its temporary folder, but the PostgreSQL server outlives
        // the test.
        if (value.engine == Engine::postgres)
            run(QStringLiteral("DROP TABLE ") + table);
    }
}
