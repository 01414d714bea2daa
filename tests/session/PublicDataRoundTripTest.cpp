// The world's countries as the iso-codes package lists them (codes with leading zeros,
// names with accents, commas and apostrophes, flags outside the Basic Multilingual
// Plane) go through each engine the way a user moves them: a CSV file imported as a new
// table with the defaults, exported as SQL INSERT statements, and those loaded with the
// engine's own client. Every value arrives as the package wrote it.
#include "session/CSVImport.h"
#include "session/EngineClient.h"
#include "session/ExportRun.h"
#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

const QStringList kFields = {QStringLiteral("alpha_2"), QStringLiteral("alpha_3"), QStringLiteral("numeric"),
                             QStringLiteral("name"), QStringLiteral("flag")};

// The entries of one iso-codes list, each as the texts of `fields` ("" where it has none).
QList<QStringList> isoEntries(const QString &list, const QStringList &fields)
{
    QFile file(QStringLiteral("/usr/share/iso-codes/json/iso_") + list + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> rows;
    for (const QJsonValue entry : QJsonDocument::fromJson(file.readAll()).object().value(list).toArray()) {
        QStringList row;
        for (const QString &field : fields)
            row.append(entry.toObject().value(field).toString());
        rows.append(row);
    }
    return rows;
}

QList<QStringList> isoCountries()
{
    return isoEntries(QStringLiteral("3166-1"), kFields);
}

// Every cell quoted, as many tools write CSV.
QByteArray csv(const QStringList &fields, const QList<QStringList> &rows)
{
    const auto quoted = [](QString text) { return u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"'; };
    QString out = fields.join(u',') + u'\n';
    for (const QStringList &row : rows) {
        QStringList cells;
        for (const QString &cell : row)
            cells.append(quoted(cell));
        out += cells.join(u',') + u'\n';
    }
    return out.toUtf8();
}

class PublicDataRoundTrip : public ::testing::TestWithParam<Engine> {};

TEST_P(PublicDataRoundTrip, TheCountriesArriveAsTheyWereWrittenThroughImportExportAndTheEnginesClient)
{
    const Engine engine = GetParam();
    const QList<QStringList> countries = isoCountries();
    ASSERT_GT(countries.size(), 240) << "the iso-codes package is not installed";
    std::unique_ptr<ConnectedTabs> tabs = engine == Engine::mariadb ? ConnectedTabs::mariadbOwnDatabase(QString())
                                                                    : ConnectedTabs::open(engine);
    MARLOX_REQUIRE_ENGINE(tabs, engine);

    QTemporaryDir folder;
    const QString csvPath = folder.filePath(QStringLiteral("countries.csv"));
    writeFile(csvPath, csv(kFields, countries));
    CSVImport import(*tabs->session, csvPath, std::nullopt);
    runTask(import.appear());
    import.setTableName(QStringLiteral("countries"));
    import.setSchema(tabs->schema.value_or(QString()));
    runTask(import.run());
    ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
    EXPECT_EQ(import.imported(), countries.size());

    const SQLDialect dialect = tabs->session->dialect();
    const auto table = [&](const char *name) {
        return dialect.qualifiedName(TableRef{tabs->schema, QString::fromLatin1(name), false});
    };
    const auto stored = [&](const QString &name) {
        QStringList columns;
        for (const QString &field : kFields)
            columns.append(dialect.quoteIdentifier(field));
        const ResultRows rows =
            tabs->exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(columns.join(u','), name, columns[0])).first().rows;
        QList<QStringList> out;
        for (qsizetype row = 0; row < rows.size(); ++row) {
            QStringList values;
            for (qsizetype column = 0; column < kFields.size(); ++column)
                values.append(rows.value(row, column).value_or(QStringLiteral("(null)")));
            out.append(values);
        }
        return out;
    };
    QList<QStringList> expected = countries;
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(stored(table("countries")), expected);

    const QString sqlPath = folder.filePath(QStringLiteral("countries.sql"));
    {
        auto tab = tabs->tableTab(QStringLiteral("countries"));
        ExportRun run(tab.get(), Exporters::Format::insert, std::nullopt);
        runTask(run.exportTo(sqlPath));
        ASSERT_EQ(run.done(), sqlPath) << run.error().value_or(QString()).toStdString();
    }
    tabs->exec(QStringLiteral("DELETE FROM ") + table("countries"));
    const std::optional<QString> complaint = loadWithEnginesClient(engine, *tabs, sqlPath);
    ASSERT_FALSE(complaint) << complaint->toStdString();
    EXPECT_EQ(stored(table("countries")), expected);
}

// The withdrawn countries, every cell quoted: the code a country never had is "". Into a
// table whose numeric code is an integer, with the defaults, those codes arrive as NULL
// and a missing comment as the empty text.
TEST_P(PublicDataRoundTrip, WithdrawnCountriesWithoutANumericCodeGetNullInAnIntegerColumn)
{
    const Engine engine = GetParam();
    const QStringList fields{QStringLiteral("alpha_4"), QStringLiteral("numeric"), QStringLiteral("name"),
                             QStringLiteral("comment")};
    const QList<QStringList> withdrawn = isoEntries(QStringLiteral("3166-3"), fields);
    ASSERT_GT(withdrawn.size(), 30) << "the iso-codes package is not installed";
    qint64 codes = 0;
    qint64 sum = 0;
    qint64 comments = 0;
    for (const QStringList &country : withdrawn) {
        codes += country[1].isEmpty() ? 0 : 1;
        sum += country[1].toLongLong();
        comments += country[3].isEmpty() ? 0 : 1;
    }
    ASSERT_LT(codes, withdrawn.size());

    std::unique_ptr<ConnectedTabs> tabs = engine == Engine::mariadb ? ConnectedTabs::mariadbOwnDatabase(QString())
                                                                    : ConnectedTabs::open(engine);
    MARLOX_REQUIRE_ENGINE(tabs, engine);
    const TableRef target{tabs->schema, QStringLiteral("withdrawn"), false};
    const QString table = tabs->session->dialect().qualifiedName(target);
    tabs->exec(QStringLiteral("CREATE TABLE %1 (alpha_4 varchar(4) PRIMARY KEY, %2 integer, name varchar(100), comment "
                              "varchar(200))")
                   .arg(table, tabs->session->dialect().quoteIdentifier(QStringLiteral("numeric"))));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("withdrawn.csv"));
    writeFile(path, csv(fields, withdrawn));
    CSVImport import(*tabs->session, path, target);
    runTask(import.appear());
    runTask(import.run());
    ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
    EXPECT_EQ(import.imported(), withdrawn.size());
    const QString numeric = tabs->session->dialect().quoteIdentifier(QStringLiteral("numeric"));
    EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*), count(%1), sum(%1), sum(CASE WHEN comment = '' THEN 1 ELSE 0 END), "
                                        "count(comment) FROM %2")
                             .arg(numeric, table))
                  .first()
                  .rows.at(0)
                  .values,
              (QList<std::optional<QString>>{QString::number(withdrawn.size()), QString::number(codes),
                                             QString::number(sum), QString::number(withdrawn.size() - comments),
                                             QString::number(withdrawn.size())}));
}

INSTANTIATE_TEST_SUITE_P(Engines, PublicDataRoundTrip, ::testing::Values(Engine::sqlite, Engine::postgres, Engine::mariadb),
                         [](const testing::TestParamInfo<Engine> &info) { return std::string(engineName(info.param)); });

} // namespace
