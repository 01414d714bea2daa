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

QList<QStringList> isoCountries()
{
    QFile file(QStringLiteral("/usr/share/iso-codes/json/iso_3166-1.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> rows;
    for (const QJsonValue country : QJsonDocument::fromJson(file.readAll()).object().value(u"3166-1").toArray()) {
        QStringList row;
        for (const QString &field : kFields)
            row.append(country.toObject().value(field).toString());
        rows.append(row);
    }
    return rows;
}

QByteArray csv(const QList<QStringList> &rows)
{
    const auto quoted = [](QString text) { return u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"'; };
    QString out = kFields.join(u',') + u'\n';
    for (const QStringList &row : rows) {
        QStringList fields;
        for (const QString &field : row)
            fields.append(quoted(field));
        out += fields.join(u',') + u'\n';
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
    writeFile(csvPath, csv(countries));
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

INSTANTIATE_TEST_SUITE_P(Engines, PublicDataRoundTrip, ::testing::Values(Engine::sqlite, Engine::postgres, Engine::mariadb),
                         [](const testing::TestParamInfo<Engine> &info) { return std::string(engineName(info.param)); });

} // namespace
