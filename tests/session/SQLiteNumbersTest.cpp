// SQLite (3.40) reads the decimal text of a number by rounding it twice, and lands one
// binary step off for about one number in 3,000: 40.191357 became 40.191356999999996.
// What the program writes, by an import, an edit or an SQL INSERT file, reaches SQLite as
// the double its digits name, and a number typed over a number stays a number.
#include "model/NumberText.h"
#include "session/CSVImport.h"
#include "session/EngineClient.h"
#include "session/ExportRun.h"
#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// Coordinates with six decimals, as a table of ZIP codes holds them: the three SQLite
// misread, then `count` more from a fixed seed.
QStringList coordinates(int count)
{
    QStringList values{QStringLiteral("40.191357"), QStringLiteral("37.839893"), QStringLiteral("-78.299709")};
    std::mt19937_64 random(20240607);
    for (int i = 0; i < count; ++i) {
        const qint64 micro = qint64(random() % 360000001) - 180000000;
        const QString digits = QString::number(std::abs(micro)).rightJustified(7, u'0');
        values.append((micro < 0 ? QStringLiteral("-") : QString()) + digits.chopped(6) + u'.' + digits.right(6));
    }
    return values;
}

// The double a decimal text names, as the program shows a SQLite real.
QString named(const QString &text)
{
    return realText(*parseDouble(text));
}

// The values of `read` that differ from `expected`, each with its position: empty when
// all agree.
QStringList differences(const QStringList &read, const QStringList &expected)
{
    QStringList different;
    if (read.size() != expected.size())
        different.append(QStringLiteral("%1 values instead of %2").arg(read.size()).arg(expected.size()));
    for (qsizetype i = 0; i < std::min(read.size(), expected.size()); ++i) {
        if (read[i] != expected[i])
            different.append(QStringLiteral("%1: %2 instead of %3").arg(i + 1).arg(read[i], expected[i]));
    }
    return different;
}

// The first column of every row, in order.
QStringList firstColumn(const ConnectedTabs &tabs, const QString &sql)
{
    const QueryResult result = tabs.exec(sql).first();
    EXPECT_FALSE(result.error) << result.error->message.toStdString();
    QStringList values;
    for (qsizetype row = 0; row < result.rows.size(); ++row)
        values.append(result.rows.value(row, 0).value_or(QStringLiteral("NULL")));
    return values;
}

} // namespace

// A new table's REAL column, an existing REAL and an existing NUMERIC column each hold the
// double the file's digits name; a column without a type keeps the text as written.
TEST(SQLiteNumbers, ImportedNumbersAreTheDoublesTheirDigitsName)
{
    const QStringList values = coordinates(20000);
    QByteArray file = "lat,lon,raw\n";
    QStringList expected;
    for (const QString &value : values) {
        file += value.toLatin1() + ',' + value.toLatin1() + ',' + value.toLatin1() + '\n';
        expected.append(named(value));
    }
    auto tabs = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE kept (id INTEGER PRIMARY KEY, lat REAL, lon NUMERIC, raw)"));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("zips.csv"));
    writeFile(path, file);

    CSVImport fresh(*tabs->session, path, std::nullopt);
    runTask(fresh.appear());
    fresh.setTableName(QStringLiteral("zips"));
    runTask(fresh.run());
    ASSERT_FALSE(fresh.error()) << fresh.error()->message.toStdString();
    EXPECT_EQ(differences(firstColumn(*tabs, QStringLiteral("SELECT lat FROM zips ORDER BY rowid")), expected), QStringList());
    EXPECT_EQ(firstColumn(*tabs, QStringLiteral("SELECT DISTINCT typeof(lat) FROM zips")), QStringList{QStringLiteral("real")});

    CSVImport existing(*tabs->session, path, TableRef{std::nullopt, QStringLiteral("kept"), false});
    runTask(existing.appear());
    runTask(existing.run());
    ASSERT_FALSE(existing.error()) << existing.error()->message.toStdString();
    EXPECT_EQ(differences(firstColumn(*tabs, QStringLiteral("SELECT lat FROM kept ORDER BY id")), expected), QStringList());
    EXPECT_EQ(differences(firstColumn(*tabs, QStringLiteral("SELECT lon FROM kept ORDER BY id")), expected), QStringList());
    EXPECT_EQ(differences(firstColumn(*tabs, QStringLiteral("SELECT raw FROM kept ORDER BY id")), values), QStringList());
    EXPECT_EQ(firstColumn(*tabs, QStringLiteral("SELECT DISTINCT typeof(lat) || typeof(lon) || typeof(raw) FROM kept")),
              QStringList{QStringLiteral("realrealtext")});
    // The engine's own text of the three it once misread.
    EXPECT_EQ(firstColumn(*tabs, QStringLiteral("SELECT printf('%!.17g', lat) FROM kept WHERE id <= 3 ORDER BY id")),
              (QStringList{QStringLiteral("40.191357000000004"), QStringLiteral("37.839892999999996"),
                           QStringLiteral("-78.299708999999993")}));
}

// An SQL INSERT file of SQLite reals, read by the sqlite3 shell, gives back every double.
TEST(SQLiteNumbers, AnInsertFileReadBySqlite3GivesBackEveryDouble)
{
    QString rows;
    for (const QString &value : coordinates(20000))
        rows += (rows.isEmpty() ? QStringLiteral("(") : QStringLiteral(", (")) + value + u')';
    auto tabs = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE zips (lat REAL, any_type); INSERT INTO zips (lat) VALUES ")
                                      + rows + QStringLiteral("; UPDATE zips SET lat = 40191357 / 1e6 WHERE rowid = 1;"
                                                              "UPDATE zips SET any_type = lat;"));
    ASSERT_EQ(firstColumn(*tabs, QStringLiteral("SELECT lat FROM zips WHERE rowid = 1")), QStringList{QStringLiteral("40.191357")});
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("zips.sql"));
    auto tab = tabs->tableTab(QStringLiteral("zips"));
    ExportRun exported(tab.get(), Exporters::Format::insert, std::nullopt);
    runTask(exported.exportTo(path));
    ASSERT_FALSE(exported.error()) << exported.error()->toStdString();

    tabs->exec(QStringLiteral("ALTER TABLE zips RENAME TO sent; CREATE TABLE zips (lat REAL, any_type)"));
    // In one transaction, which the shell would otherwise open and sync once per row.
    writeFile(path, "BEGIN;\n" + contents(path) + "COMMIT;\n");
    const std::optional<QString> complaint = loadWithEnginesClient(Engine::sqlite, *tabs, path);
    ASSERT_FALSE(complaint) << complaint->toStdString();
    EXPECT_EQ(firstColumn(*tabs, QStringLiteral("SELECT count(*) FROM sent JOIN zips ON zips.rowid = sent.rowid "
                                                "WHERE zips.lat = sent.lat AND zips.any_type = sent.any_type "
                                                "AND typeof(zips.any_type) = 'real'")),
              QStringList{QStringLiteral("20003")});
}

// A number typed over a number keeps its storage class in a column without a type (12
// becomes the integer 13, 1.5 the real 2.5, 2.0 the real 3), a text stays a text, and a
// REAL column takes the double the digits name; each on the plain apply and on the one
// that records undo, whose statements are the ones shown.
TEST(SQLiteNumbers, ANumberTypedOverANumberKeepsItsStorageClass)
{
    for (const bool recordUndo : {false, true}) {
        auto tabs = ConnectedTabs::sqlite(QStringLiteral(
            "CREATE TABLE t (id INTEGER PRIMARY KEY, v, r REAL);"
            "INSERT INTO t VALUES (1, 12, 1.0), (2, 1.5, 2.0), (3, '12', 3.0), (4, 2.0, 4.0), (5, X'01', 5.0)"));
        auto tab = tabs->tableTab(QStringLiteral("t"));
        runTask(tab->loadPage(true));
        ASSERT_TRUE(tab->result()) << (tab->error() ? tab->error()->message.toStdString() : std::string());
        const QList<ColumnMeta> &columns = tab->result()->columns;
        const ResultRows rows = tab->result()->rows;
        const QStringList typed{QStringLiteral("13"), QStringLiteral("2.5"), QStringLiteral("13"), QStringLiteral("3"),
                                QStringLiteral("7")};
        for (qsizetype row = 0; row < rows.size(); ++row) {
            tab->edit(rows[row], columns[1], typed[row]);
            tab->edit(rows[row], columns[2], coordinates(0).value(row % 3));
        }
        const QStringList shown = tab->applySQL();
        EXPECT_TRUE(shown.join(u'\n').contains(QStringLiteral("\"v\" = 13 "))) << shown.join(u'\n').toStdString();
        const std::optional<DatabaseError> error = runTask(tab->apply(recordUndo));
        ASSERT_FALSE(error) << error->message.toStdString();
        EXPECT_EQ(firstColumn(*tabs, QStringLiteral("SELECT typeof(v) || ' ' || v FROM t ORDER BY id")),
                  (QStringList{QStringLiteral("integer 13"), QStringLiteral("real 2.5"), QStringLiteral("text 13"),
                               QStringLiteral("real 3.0"), QStringLiteral("text 7")}))
            << "undo " << recordUndo;
        EXPECT_EQ(firstColumn(*tabs, QStringLiteral("SELECT printf('%!.17g', r) FROM t ORDER BY id")),
                  (QStringList{QStringLiteral("40.191357000000004"), QStringLiteral("37.839892999999996"),
                               QStringLiteral("-78.299708999999993"), QStringLiteral("40.191357000000004"),
                               QStringLiteral("37.839892999999996")}))
            << "undo " << recordUndo;
    }
}
