// A value that starts with U+FEFF is data, not an encoding mark: it reaches the grid,
// the edit's row key and an export unchanged.
#include "views/table/ApplySheet.h"
#include "views/table/TableTestSupport.h"

#include "session/ExportRun.h"
#include "support/RunTask.h"
#include "views/ViewTestSupport.h"
#include "views/results/DataGridView.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::tabletest;
using marlox::viewtest::settle;

namespace {

const QString kBom(QChar(0xFEFF));

struct ByteOrderMark : ::testing::TestWithParam<Engine> {};

TEST_P(ByteOrderMark, ALeadingMarkSurvivesReadDisplayEditAndExport)
{
    const QString key = kBom + QStringLiteral("key");
    std::unique_ptr<TableScreen> screen = TableScreen::open(
        GetParam(), QStringLiteral("CREATE TABLE @marks (k varchar(20) PRIMARY KEY, n integer);"
                                   "INSERT INTO @marks VALUES ('%1', 1), ('plain', 2)")
                        .arg(key));
    MARLOX_REQUIRE_TABLE_SCREEN(screen, GetParam());
    screen->show(QStringLiteral("marks"));
    ASSERT_TRUE(screen->waitForPage());
    screen->hostSheets();

    // Read: the page holds the mark.
    const QueryResult &page = *screen->tab->result();
    qsizetype marked = -1;
    for (qsizetype row = 0; row < page.rows.size(); ++row)
        if (page.rows.value(row, 0) == key)
            marked = row;
    ASSERT_GE(marked, 0) << "the key lost its mark";

    // Display: the grid shows it.
    DataGridView *grid = screen->view->grid();
    const int displayRow = grid->model()->displayRow(page.rows.at(marked).id);
    EXPECT_EQ(grid->model()->index(displayRow, grid->model()->modelColumn(0)).data().toString(), key);

    // Edit: the row is found by its marked key, so the update reaches it.
    screen->typeIntoCell(key, QStringLiteral("n"), QStringLiteral("5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(settle([&] { return qobject_cast<ApplySheet *>(screen->sheet()); }));
    qobject_cast<ApplySheet *>(screen->sheet())->applyButton()->click();
    ASSERT_TRUE(settle([&] { return !screen->sheet(); }));
    const test::SqlOutcome outcome = screen->outside().run(
        QStringLiteral("SELECT n FROM %1 WHERE k = '%2'").arg(screen->resolve(QStringLiteral("@marks")), key));
    ASSERT_EQ(outcome.error, QString());
    ASSERT_EQ(outcome.rows.size(), 1);
    EXPECT_EQ(outcome.rows.first().value(0), QStringLiteral("5"));

    // Export: the file holds the mark's bytes at the start of the field, and reading the
    // value again gives the same text.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("marks.csv"));
    ExportRun run(screen->tab, Exporters::Format::csv, std::nullopt);
    test::runTask(run.exportTo(path));
    ASSERT_EQ(run.done(), path) << run.error().value_or(QString()).toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("\n\xEF\xBB\xBFkey,5\n")) << bytes.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, ByteOrderMark, ::testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto &info) { return std::string(engineName(info.param)); });

} // namespace
