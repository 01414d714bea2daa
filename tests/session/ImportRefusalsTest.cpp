#include "session/CSVImport.h"
#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"
#include "support/TestFiles.h"
#include "transfer/TableTransfer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// A table whose constraints each refuse one kind of value, and a parent table for its
// foreign key, on one engine.
class Refusals : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        tabs = GetParam() == Engine::mariadb ? ConnectedTabs::mariadbOwnDatabase(QString()) : ConnectedTabs::open(GetParam());
        MARLOX_REQUIRE_ENGINE(tabs, GetParam());
        const QString integer = GetParam() == Engine::sqlite ? QStringLiteral("INTEGER") : QStringLiteral("int");
        tabs->exec(QStringLiteral("CREATE TABLE %1 (id %2 PRIMARY KEY)").arg(qualified(QStringLiteral("parent")), integer));
        tabs->exec(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(qualified(QStringLiteral("parent"))));
        const bool sqlite = GetParam() == Engine::sqlite;
        tabs->exec(QStringLiteral("CREATE TABLE %1 (id %2 PRIMARY KEY, name %3, n %2 NOT NULL, c %2, u %4 UNIQUE, pid %2, "
                                  "CONSTRAINT small_c CHECK (c < 50), FOREIGN KEY (pid) REFERENCES %5 (id))")
                       .arg(qualified(QStringLiteral("checked")), integer,
                            sqlite ? QStringLiteral("TEXT CHECK (length(name) <= 6)") : QStringLiteral("varchar(6)"),
                            GetParam() == Engine::postgres ? QStringLiteral("text") : QStringLiteral("varchar(20)"),
                            qualified(QStringLiteral("parent")))
                   + (GetParam() == Engine::mariadb ? QStringLiteral(" ENGINE=InnoDB") : QString()));
    }

    QString qualified(const QString &name) const
    {
        return tabs->session->dialect().qualifiedName(TableRef{tabs->schema, name, false});
    }

    // 800 rows of id, name, n, c, u, pid; data row 700 is `row`.
    static QByteArray file(const QByteArray &row)
    {
        QByteArray text = "id,name,n,c,u,pid\n";
        for (int i = 1; i <= 800; ++i) {
            const QByteArray id = QByteArray::number(i);
            text += (i == 700 ? row : id + ",name," + id + ",1,u" + id + ",1") + '\n';
        }
        return text;
    }

    std::unique_ptr<ConnectedTabs> tabs;
};

struct Refusal {
    const char *name;
    QByteArray row; // data row 700
    // The whole message on PostgreSQL, MariaDB and SQLite ("" where the engine takes the
    // row); "@" stands for the database's name on MariaDB.
    QString postgres;
    QString mariadb;
    QString sqlite;
};

const QList<Refusal> kRefusals = {
    {"too long", "700,toolong,700,1,u700,1",
     QStringLiteral("Row 700, column \"name\": value too long for type character varying(6)"),
     QStringLiteral("Row 700, column \"name\": Data too long for column 'name'"),
     QStringLiteral("Row 700: CHECK constraint failed: length(name) <= 6")},
    {"not a number", "700,name,x,1,u700,1",
     QStringLiteral("Row 700, column \"n\": invalid input syntax for type integer: \"x\""),
     QStringLiteral("Row 700, column \"n\": Incorrect integer value: 'x' for column `@`.`checked`.`n`"), QString()},
    {"NULL", "700,name,,1,u700,1",
     QStringLiteral("Row 700, column \"n\": null value in column \"n\" of relation \"checked\" violates not-null "
                    "constraint"),
     QStringLiteral("Row 700, column \"n\": Column 'n' cannot be null"),
     QStringLiteral("Row 700, column \"n\": NOT NULL constraint failed: checked.n")},
    {"CHECK", "700,name,700,99,u700,1",
     QStringLiteral("Row 700: new row for relation \"checked\" violates check constraint \"small_c\""),
     QStringLiteral("Row 700: CONSTRAINT `small_c` failed for `@`.`checked`"),
     QStringLiteral("Row 700: CHECK constraint failed: small_c")},
    {"duplicate in an earlier batch", "700,name,700,1,u5,1",
     QStringLiteral("Row 700: duplicate key value violates unique constraint \"checked_u_key\""),
     QStringLiteral("Row 700: Duplicate entry 'u5' for key 'u'"),
     QStringLiteral("Row 700, column \"u\": UNIQUE constraint failed: checked.u")},
    {"duplicate in its own batch", "700,name,700,1,u699,1",
     QStringLiteral("Row 700: duplicate key value violates unique constraint \"checked_u_key\""),
     QStringLiteral("Row 700: Duplicate entry 'u699' for key 'u'"),
     QStringLiteral("Row 700, column \"u\": UNIQUE constraint failed: checked.u")},
    {"foreign key", "700,name,700,1,u700,7",
     QStringLiteral("Row 700: insert or update on table \"checked\" violates foreign key constraint \"checked_pid_fkey\""),
     QStringLiteral("Row 700: Cannot add or update a child row: a foreign key constraint fails (`@`.`checked`, "
                    "CONSTRAINT `checked_ibfk_1` FOREIGN KEY (`pid`) REFERENCES `parent` (`id`))"),
     QStringLiteral("Row 700: FOREIGN KEY constraint failed")},
};

QString expectedOn(Engine engine, const Refusal &refusal, const std::optional<QString> &database)
{
    QString text = engine == Engine::postgres ? refusal.postgres : engine == Engine::mariadb ? refusal.mariadb : refusal.sqlite;
    return text.replace(u'@', database.value_or(QString()));
}

} // namespace

// The engine's refusal of a batch is named by the file's row: found again by running the
// batch's rows one at a time where the engine names no row (a constraint), and in place
// of the row of its own statement where it names one (MariaDB's "at row 264"). Nothing of
// the import stays.
TEST_P(Refusals, AnImportNamesTheFilesRowOfEveryRefusal)
{
    const TableRef table{tabs->schema, QStringLiteral("checked"), false};
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("checked.csv"));
    for (const Refusal &refusal : kRefusals) {
        const QString expected = expectedOn(GetParam(), refusal, tabs->schema);
        if (expected.isEmpty())
            continue;
        SCOPED_TRACE(refusal.name);
        writeFile(path, file(refusal.row));
        CSVImport import(*tabs->session, path, table);
        runTask(import.appear());
        runTask(import.run());
        ASSERT_TRUE(import.error());
        EXPECT_EQ(import.error()->message, expected + QStringLiteral(". Nothing was imported."));
        // The engine's position points into a statement the user never sees.
        EXPECT_EQ(import.error()->position, std::nullopt);
        EXPECT_EQ(import.imported(), 0);
        EXPECT_FALSE(tabs->session->inTransaction());
        EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM ") + qualified(table.name)).first().rows.value(0, 0),
                  QStringLiteral("0"));
    }
}

// A copy into the table is refused the same way, naming the source's row by its key: the
// source engine may keep its rows in another order than the one the user knows.
TEST_P(Refusals, ACopyNamesTheSourcesRowOfEveryRefusalByItsKey)
{
    auto source = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE src (id INTEGER PRIMARY KEY, name TEXT, n TEXT, "
                                                       "c INTEGER, u TEXT, pid INTEGER)"));
    for (const Refusal &refusal : kRefusals) {
        const QString expected = expectedOn(GetParam(), refusal, tabs->schema);
        if (expected.isEmpty())
            continue;
        SCOPED_TRACE(refusal.name);
        // The file's rows as the source table's, NULL for an empty cell.
        source->exec(QStringLiteral("DELETE FROM src"));
        QStringList values;
        // The keys are ten times the file's row numbers.
        for (const QByteArray &line : file(refusal.row).split('\n').mid(1)) {
            if (line.isEmpty())
                continue;
            QStringList cells;
            for (const QByteArray &cell : line.split(','))
                cells.append(cell.isEmpty() ? QStringLiteral("NULL") : u'\'' + QString::fromUtf8(cell) + u'\'');
            cells[0] = QString::number(line.split(',').first().toInt() * 10);
            values.append(u'(' + cells.join(u',') + u')');
        }
        source->exec(QStringLiteral("INSERT INTO src VALUES ") + values.join(u','));

        TableTransfer transfer(*source->session, TableRef{std::nullopt, QStringLiteral("src"), false});
        transfer.setTarget(tabs->session);
        transfer.setTargetSchema(tabs->schema.value_or(QString()));
        transfer.setTargetName(QStringLiteral("checked"));
        transfer.setCreateTable(false);
        runTask(transfer.run());
        ASSERT_TRUE(transfer.error());
        EXPECT_EQ(transfer.error()->message,
                  QString(expected).replace(QStringLiteral("Row 700"), QStringLiteral("The row where \"id\" = '7000'")));
        EXPECT_EQ(transfer.error()->position, std::nullopt);
        EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM ") + qualified(QStringLiteral("checked")))
                      .first()
                      .rows.value(0, 0),
                  QStringLiteral("0"));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, Refusals, ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         [](const auto &info) { return std::string(engineName(info.param)); });

// A MyISAM table keeps the rows written before the refused one: the message names the
// file's row and the rows that stay, and not the row within the server's statement.
TEST(RefusalsMariaDB, AMyISAMTableNamesTheFilesRowAndTheRowsThatStay)
{
    auto tabs = ConnectedTabs::mariadbOwnDatabase(QStringLiteral("CREATE TABLE @.kept (id int, name varchar(6)) ENGINE=MyISAM"));
    MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_MYSQL");
    QByteArray text = "id,name\n";
    for (int i = 1; i <= 800; ++i)
        text += QByteArray::number(i) + (i == 764 ? ",toolong\n" : ",name\n");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kept.csv"));
    writeFile(path, text);
    CSVImport import(*tabs->session, path, TableRef{tabs->schema, QStringLiteral("kept"), false});
    runTask(import.appear());
    runTask(import.run());
    ASSERT_TRUE(import.error());
    EXPECT_EQ(import.error()->message,
              QStringLiteral("Row 764, column \"name\": Data too long for column 'name'. Rows 1 to 763, written before the "
                             "failure, stay in %1.kept: they could not be rolled back.")
                  .arg(*tabs->schema));
    EXPECT_EQ(import.imported(), 763);
}

namespace {

struct EngineRefusal {
    const char *name;
    Engine engine;
    QString column; // the target column's type
    QByteArray cell; // row 2's value in the file and in the copy's source
    QString message; // "@" stands for the database's name on MariaDB
};

// Values the target column cannot hold: a NUL in PostgreSQL text, a character beyond
// 16 bits in a MariaDB column of three-byte UTF-8 or Latin-1. The import and the copy
// stop at them, naming row and column, instead of storing a cut or replaced text.
const QString kNotUTF8mb4 = QStringLiteral("Row 2, column \"t\": Incorrect string value: '%1' for column `@`.`narrow`.`t`");

const QList<EngineRefusal> kUnholdable = {
    {"NUL in PostgreSQL text", Engine::postgres, QStringLiteral("text"), QByteArray("a\0b", 3),
     QStringLiteral("Row 2, column \"t\" holds a NUL character, which PostgreSQL text cannot hold. Remove it and try again.")},
    {"emoji in utf8mb3", Engine::mariadb, QStringLiteral("varchar(20) CHARACTER SET utf8mb3"),
     QStringLiteral("ok \U0001F600").toUtf8(), kNotUTF8mb4.arg(QStringLiteral("\\xF0\\x9F\\x98\\x80"))},
    {"emoji in latin1", Engine::mariadb, QStringLiteral("varchar(20) CHARACTER SET latin1"),
     QStringLiteral("M\u00FCller \U0001F600").toUtf8(), kNotUTF8mb4.arg(QStringLiteral("\\xF0\\x9F\\x98\\x80"))},
    {"Hebrew in latin1", Engine::mariadb, QStringLiteral("varchar(20) CHARACTER SET latin1"),
     QStringLiteral("\u05E9\u05DC\u05D5\u05DD").toUtf8(), kNotUTF8mb4.arg(QStringLiteral("\\xD7\\xA9\\xD7\\x9C\\xD7\\x95..."))},
};

// By name: printed byte by byte, the padding after `engine` would be read uninitialised.
void PrintTo(const EngineRefusal &refusal, std::ostream *out)
{
    *out << refusal.name;
}

class Unholdable : public ::testing::TestWithParam<EngineRefusal> {};

} // namespace

TEST_P(Unholdable, AnImportAndACopyStopNamingRowAndColumn)
{
    const EngineRefusal &c = GetParam();
    auto tabs = c.engine == Engine::mariadb ? ConnectedTabs::mariadbOwnDatabase(QString()) : ConnectedTabs::open(c.engine);
    MARLOX_REQUIRE_ENGINE(tabs, c.engine);
    const QString message = QString(c.message).replace(u'@', tabs->schema.value_or(QString()));
    const TableRef table{tabs->schema, QStringLiteral("narrow"), false};
    const QString name = tabs->session->dialect().qualifiedName(table);
    tabs->exec(QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, t %2)").arg(name, c.column));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("narrow.csv"));
    writeFile(path, "id,t\n1,fine\n2," + c.cell + "\n3,after\n");
    CSVImport import(*tabs->session, path, table);
    runTask(import.appear());
    runTask(import.run());
    ASSERT_TRUE(import.error());
    EXPECT_TRUE(import.error()->message.startsWith(message)) << import.error()->message.toStdString();
    EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM ") + name).first().rows.value(0, 0), QStringLiteral("0"));

    auto source = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE src (id INTEGER PRIMARY KEY, t TEXT);"
                                                       "INSERT INTO src VALUES (1, 'fine'), (2, CAST(X'%1' AS TEXT)), "
                                                       "(3, 'after')")
                                            .arg(QString::fromLatin1(c.cell.toHex())));
    TableTransfer transfer(*source->session, TableRef{std::nullopt, QStringLiteral("src"), false});
    transfer.setTarget(tabs->session);
    transfer.setTargetSchema(tabs->schema.value_or(QString()));
    transfer.setTargetName(QStringLiteral("narrow"));
    transfer.setCreateTable(false);
    runTask(transfer.run());
    ASSERT_TRUE(transfer.error());
    EXPECT_EQ(transfer.error()->message, QString(message).replace(QStringLiteral("Row 2"), QStringLiteral("The row where \"id\" = '2'")));
    EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM ") + name).first().rows.value(0, 0), QStringLiteral("0"));
}

INSTANTIATE_TEST_SUITE_P(Values, Unholdable, ::testing::ValuesIn(kUnholdable), [](const auto &info) {
    std::string name = info.param.name;
    std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
});
