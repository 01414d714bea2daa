// Keys written into a PostgreSQL column the engine numbers itself (an identity column,
// ALWAYS or BY DEFAULT, or a serial): a table copy keeps each row's key, which other
// tables' foreign keys name, an import the values of the file column mapped onto it, and
// the column's sequence continues after them, so that a later INSERT that leaves the
// column to it draws no number the table holds. Read back with psql.
#include "session/CSVImport.h"
#include "session/EngineClient.h"
#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"
#include "transfer/TableTransfer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

struct KeyColumn {
    const char *name;
    const char *definition;
};

void PrintTo(const KeyColumn &column, std::ostream *out)
{
    *out << column.name;
}

class NumberedKeys : public ::testing::TestWithParam<KeyColumn> {
protected:
    void SetUp() override
    {
        // "orders" holds keys 1 and 3 (2 was deleted): a copy that numbered its rows anew
        // would give 1 and 2.
        tabs = ConnectedTabs::postgres(
            QStringLiteral("CREATE TABLE @.orders (%1 PRIMARY KEY, label text);"
                           "INSERT INTO @.orders (label) VALUES ('a'), ('b'), ('c');"
                           "DELETE FROM @.orders WHERE label = 'b';"
                           "CREATE TABLE @.twin (%1 PRIMARY KEY, label text)")
                .arg(QLatin1String(GetParam().definition)));
        MARLOX_REQUIRE_PG_TABS(tabs);
    }

    QString table(const QString &name) const
    {
        return tabs->session->dialect().qualifiedName(TableRef{tabs->schema, name, false});
    }

    // Copies "orders" into "twin"; the error message, or "".
    QString copy() const
    {
        TableTransfer transfer(*tabs->session, TableRef{tabs->schema, QStringLiteral("orders"), false});
        transfer.setTarget(tabs->session);
        transfer.setTargetSchema(*tabs->schema);
        transfer.setTargetName(QStringLiteral("twin"));
        transfer.setCreateTable(false);
        runTask(transfer.run());
        return transfer.error() ? transfer.error()->message : QString();
    }

    // Adds a row that leaves the key to the column, then reads the twin with psql.
    QStringList twinWithANewRow() const
    {
        const QList<QueryResult> added =
            tabs->exec(QStringLiteral("INSERT INTO %1 (label) VALUES ('new')").arg(table(QStringLiteral("twin"))));
        if (added.isEmpty() || added.first().error)
            return {QStringLiteral("refused: ") + (added.isEmpty() ? QString() : added.first().error->message)};
        return rowsFromEnginesClient(Engine::postgres, *tabs,
                                     QStringLiteral("SELECT id, label FROM %1 ORDER BY id").arg(table(QStringLiteral("twin"))));
    }

    QStringList logged() const
    {
        QStringList texts;
        for (const SessionMessage &message : tabs->session->messages())
            texts.append(message.text);
        return texts;
    }

    std::unique_ptr<ConnectedTabs> tabs;
};

} // namespace

TEST_P(NumberedKeys, ACopyKeepsEachRowsKeyAndTheSequenceContinuesAfterThem)
{
    ASSERT_EQ(copy(), QString());
    EXPECT_EQ(twinWithANewRow(), (QStringList{QStringLiteral("1|a"), QStringLiteral("3|c"), QStringLiteral("4|new")}));
    const QString twin = *tabs->schema + QStringLiteral(".twin");
    const QStringList log = logged();
    EXPECT_TRUE(std::any_of(log.cbegin(), log.cend(), [&](const QString &text) {
        return text.startsWith(QStringLiteral("The sequence ")) && text.endsWith(QStringLiteral(
                   " now continues after 3, the largest \"id\" in ") + twin
                   + QStringLiteral(", so that a new row draws no number the table already holds."));
    })) << log.join(u'\n').toStdString();
    // Only a column that refuses a value of its own is overridden, and the log says so.
    const bool always = QLatin1String(GetParam().name) == QLatin1String("IdentityAlways");
    EXPECT_EQ(log.contains(QStringLiteral("The rows written into ") + twin
                           + QStringLiteral(" keep the values given for the identity column \"id\", which the "
                                            "database would otherwise number itself.")),
              always)
        << log.join(u'\n').toStdString();
}

// A file column the user mapped onto the key column brings its values, as into a serial.
TEST_P(NumberedKeys, AnImportKeepsTheKeysMappedOntoTheColumn)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("twin.csv"));
    writeFile(path, "id,label\n5,x\n9,y\n");
    CSVImport import(*tabs->session, path, TableRef{tabs->schema, QStringLiteral("twin"), false});
    runTask(import.appear());
    runTask(import.run());
    ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
    EXPECT_EQ(twinWithANewRow(), (QStringList{QStringLiteral("5|x"), QStringLiteral("9|y"), QStringLiteral("10|new")}));
}

// A sequence that stands past the keys written already is left where it is: moved back,
// it would hand out numbers again.
TEST_P(NumberedKeys, ASequenceAlreadyPastTheKeysIsNotMovedBack)
{
    tabs->exec(QStringLiteral("SELECT setval(pg_get_serial_sequence(%1, 'id'), 100, false)")
                   .arg(tabs->session->dialect().quoteLiteral(table(QStringLiteral("twin")))));
    ASSERT_EQ(copy(), QString());
    EXPECT_EQ(twinWithANewRow(), (QStringList{QStringLiteral("1|a"), QStringLiteral("3|c"), QStringLiteral("100|new")}));
}

INSTANTIATE_TEST_SUITE_P(Columns, NumberedKeys,
                         ::testing::Values(KeyColumn{"IdentityAlways", "id int GENERATED ALWAYS AS IDENTITY"},
                                           KeyColumn{"IdentityByDefault", "id bigint GENERATED BY DEFAULT AS IDENTITY"},
                                           KeyColumn{"Serial", "id serial"}),
                         [](const testing::TestParamInfo<KeyColumn> &info) { return std::string(info.param.name); });

// A SQLite table copies into its PostgreSQL twin whose key is an identity column, keys
// and all, and the identity numbers on after the largest of them.
TEST(NumberedKeysAcrossEngines, ASQLiteTableCopiesIntoAnIdentityAlwaysTwinWithItsKeys)
{
    auto source = ConnectedTabs::sqlite(QStringLiteral(
        "CREATE TABLE orders (id INTEGER PRIMARY KEY, label TEXT);"
        "INSERT INTO orders VALUES (7, 'seven'), (12, 'twelve')"));
    ASSERT_TRUE(source);
    auto target = ConnectedTabs::postgres(
        QStringLiteral("CREATE TABLE @.orders (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, label text)"));
    MARLOX_REQUIRE_PG_TABS(target);
    TableTransfer transfer(*source->session, TableRef{std::nullopt, QStringLiteral("orders"), false});
    transfer.setTarget(target->session);
    transfer.setTargetSchema(*target->schema);
    transfer.setTargetName(QStringLiteral("orders"));
    transfer.setCreateTable(false);
    runTask(transfer.run());
    ASSERT_FALSE(transfer.error()) << transfer.error()->message.toStdString();
    const QString orders = target->session->dialect().qualifiedName(TableRef{target->schema, QStringLiteral("orders"), false});
    target->exec(QStringLiteral("INSERT INTO %1 (label) VALUES ('new')").arg(orders));
    EXPECT_EQ(rowsFromEnginesClient(Engine::postgres, *target, QStringLiteral("SELECT id, label FROM %1 ORDER BY id").arg(orders)),
              (QStringList{QStringLiteral("7|seven"), QStringLiteral("12|twelve"), QStringLiteral("13|new")}));
}
