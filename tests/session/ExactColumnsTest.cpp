// An exact column rounds a number with more digits than it keeps, and reports success:
// an import finds what each column keeps from its real type (a domain's base type, an
// array's element type, a negative scale, MySQL's double(M,D) and float(M,D)) and stops
// at such a value, naming its row and column, before anything stays written.
#include "session/CSVImport.h"
#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

struct ExactCase {
    Engine engine;
    const char *type; // the column's type; "@" stands for the schema's quoted name
    const char *rounded; // a value the column would store as another number
    const char *held; // a value it stores as it is
    const char *heldReadBack; // that value as the engine's own text gives it back
};

// The domains of the PostgreSQL cases, made in the test's schema.
const char *const kDomains = "CREATE DOMAIN @.tenths AS numeric(3,1);"
                             "CREATE DOMAIN @.tenths_again AS @.tenths;"
                             "CREATE DOMAIN @.tenths_list AS numeric(3,1)[];";

const ExactCase kExactCases[] = {
    {Engine::postgres, "numeric(5,-2)", "1234", "1200", "1200"},
    {Engine::postgres, "numeric(5,-2)", "-50", "0", "0"},
    {Engine::postgres, "@.tenths", "26.49", "26.5", "26.5"},
    {Engine::postgres, "@.tenths_again", "1.25", "-1.2", "-1.2"},
    {Engine::postgres, "numeric(3,1)[]", "{26.49}", "{26.5,NULL,\"-1.0\"}", "{26.5,NULL,-1.0}"},
    {Engine::postgres, "numeric(3,1)[][]", "{{1.2,2},{3,4.44}}", "{{1.2,2},{3,4.4}}", "{{1.2,2.0},{3.0,4.4}}"},
    {Engine::postgres, "@.tenths[]", "{1.0,\"2.25\"}", "{1.0,2.5}", "{1.0,2.5}"},
    {Engine::postgres, "@.tenths_list", "{0.05}", "{0.5}", "{0.5}"},
    {Engine::mariadb, "double(7,2)", "1.234", "1.23", "1.23"},
    {Engine::mariadb, "double(7,2) unsigned", "0.001", "12345.5", "12345.50"},
    {Engine::mariadb, "float(7,2)", "1.234", "-1.5", "-1.50"},
};

void PrintTo(const ExactCase &c, std::ostream *out)
{
    *out << engineName(c.engine) << " " << c.type << " rounding " << c.rounded;
}

class ExactColumns : public ::testing::TestWithParam<ExactCase> {};

} // namespace

TEST_P(ExactColumns, AnImportRefusesAValueTheColumnWouldRoundNamingRowAndColumn)
{
    const ExactCase c = GetParam();
    std::unique_ptr<ConnectedTabs> tabs = c.engine == Engine::postgres
        ? ConnectedTabs::postgres(QString::fromLatin1(kDomains))
        : ConnectedTabs::mariadbOwnDatabase(QString());
    MARLOX_REQUIRE_ENGINE(tabs, c.engine);
    const SQLDialect dialect = tabs->session->dialect();
    const TableRef target{tabs->schema, QStringLiteral("measured"), false};
    const QString table = dialect.qualifiedName(target);
    const QString schema = tabs->schema ? dialect.quoteIdentifier(*tabs->schema) : QString();
    tabs->exec(QStringLiteral("CREATE TABLE %1 (id int, v %2)").arg(table, QString::fromLatin1(c.type).replace(u'@', schema)));

    const auto csvCell = [](const char *value) {
        return QByteArray(1, '"') + QByteArray(value).replace("\"", "\"\"") + '"';
    };
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("measured.csv"));
    writeFile(path, "id,v\n1," + csvCell(c.held) + "\n2," + csvCell(c.rounded) + "\n");
    CSVImport refused(*tabs->session, path, target);
    runTask(refused.appear());
    runTask(refused.run());
    ASSERT_TRUE(refused.error()) << c.type << " took " << c.rounded;
    EXPECT_TRUE(refused.error()->message.startsWith(QStringLiteral("Row 2, column \"v\": ")))
        << refused.error()->message.toStdString();
    EXPECT_TRUE(refused.error()->message.contains(QStringLiteral("would be rounded"))) << refused.error()->message.toStdString();
    EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM ") + table).first().rows.value(0, 0), QStringLiteral("0"));

    writeFile(path, "id,v\n1," + csvCell(c.held) + "\n");
    CSVImport held(*tabs->session, path, target);
    runTask(held.appear());
    runTask(held.run());
    ASSERT_FALSE(held.error()) << held.error()->message.toStdString();
    EXPECT_EQ(tabs->exec(QStringLiteral("SELECT v FROM ") + table).first().rows.value(0, 0),
              QString::fromLatin1(c.heldReadBack));
}

INSTANTIATE_TEST_SUITE_P(Types, ExactColumns, testing::ValuesIn(kExactCases),
                         [](const testing::TestParamInfo<ExactCase> &info) {
                             return engineName(info.param.engine) + std::to_string(info.index);
                         });
