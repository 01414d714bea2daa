// Lists of the iso-codes package (countries: codes with leading zeros, names with
// accents, commas and apostrophes, flags outside the Basic Multilingual Plane; their
// 5,000 subdivisions, in more batches than one, with names in many alphabets'
// transliterations; currencies, whose numeric codes start with zeros) go through each
// engine the way a user moves them: a CSV file imported as a new table with the defaults,
// exported as SQL INSERT statements, and those loaded with the engine's own client. Every
// value arrives as the package wrote it.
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

// One list of the package, the fields taken of each entry (the first one tells them
// apart), and the fewest entries the package has.
struct DataSet {
    const char *list;
    QStringList fields;
    qsizetype atLeast;
};

const DataSet kDataSets[] = {
    {"3166-1",
     {QStringLiteral("alpha_2"), QStringLiteral("alpha_3"), QStringLiteral("numeric"), QStringLiteral("name"),
      QStringLiteral("flag")},
     240},
    {"3166-2", {QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("parent")}, 5000},
    {"4217", {QStringLiteral("alpha_3"), QStringLiteral("numeric"), QStringLiteral("name")}, 150},
};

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

struct Case {
    Engine engine;
    const DataSet *data;
};

// By name: printed byte by byte, the padding after `engine` would be read uninitialised.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << engineName(c.engine) << " " << c.data->list;
}

class PublicDataRoundTrip : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(PublicDataRoundTrip, TheListArrivesAsItWasWrittenThroughImportExportAndTheEnginesClient)
{
    const Engine engine = GetParam().engine;
    const QStringList &fields = GetParam().data->fields;
    const QList<QStringList> entries = isoEntries(QString::fromLatin1(GetParam().data->list), fields);
    ASSERT_GE(entries.size(), GetParam().data->atLeast) << "the iso-codes package is not installed";
    std::unique_ptr<ConnectedTabs> tabs = engine == Engine::mariadb ? ConnectedTabs::mariadbOwnDatabase(QString())
                                                                    : ConnectedTabs::open(engine);
    MARLOX_REQUIRE_ENGINE(tabs, engine);

    QTemporaryDir folder;
    const QString csvPath = folder.filePath(QStringLiteral("entries.csv"));
    writeFile(csvPath, csv(fields, entries));
    CSVImport import(*tabs->session, csvPath, std::nullopt);
    runTask(import.appear());
    import.setTableName(QStringLiteral("entries"));
    import.setSchema(tabs->schema.value_or(QString()));
    runTask(import.run());
    ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
    EXPECT_EQ(import.imported(), entries.size());

    const SQLDialect dialect = tabs->session->dialect();
    const QString table = dialect.qualifiedName(TableRef{tabs->schema, QStringLiteral("entries"), false});
    // The rows in the order of their texts here: the engine's collation may sort them otherwise.
    const auto stored = [&] {
        QStringList columns;
        for (const QString &field : fields)
            columns.append(dialect.quoteIdentifier(field));
        const ResultRows rows = tabs->exec(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(u','), table)).first().rows;
        QList<QStringList> out;
        for (qsizetype row = 0; row < rows.size(); ++row) {
            QStringList values;
            for (qsizetype column = 0; column < fields.size(); ++column)
                values.append(rows.value(row, column).value_or(QStringLiteral("(null)")));
            out.append(values);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    QList<QStringList> expected = entries;
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(stored(), expected);

    const QString sqlPath = folder.filePath(QStringLiteral("entries.sql"));
    {
        auto tab = tabs->tableTab(QStringLiteral("entries"));
        ExportRun run(tab.get(), Exporters::Format::insert, std::nullopt);
        runTask(run.exportTo(sqlPath));
        ASSERT_EQ(run.done(), sqlPath) << run.error().value_or(QString()).toStdString();
    }
    tabs->exec(QStringLiteral("DELETE FROM ") + table);
    // The shell commits each statement of the file on its own: without waiting for the
    // disk at each, 5,000 of them take a second rather than most of a minute.
    const QStringList options = engine == Engine::sqlite ? QStringList{QStringLiteral("-cmd"), QStringLiteral("PRAGMA synchronous = OFF")}
                                                         : QStringList();
    const std::optional<QString> complaint = loadWithEnginesClient(engine, *tabs, sqlPath, options);
    ASSERT_FALSE(complaint) << complaint->toStdString();
    EXPECT_EQ(stored(), expected);
}

INSTANTIATE_TEST_SUITE_P(Lists, PublicDataRoundTrip,
                         ::testing::ValuesIn([] {
                             std::vector<Case> cases;
                             for (const DataSet &data : kDataSets)
                                 for (const Engine engine : {Engine::sqlite, Engine::postgres, Engine::mariadb})
                                     cases.push_back(Case{engine, &data});
                             return cases;
                         }()),
                         [](const testing::TestParamInfo<Case> &info) {
                             return std::string(engineName(info.param.engine)) + "_" +
                                    QByteArray(info.param.data->list).replace('-', '_').toStdString();
                         });

namespace {

class WithdrawnCountries : public ::testing::TestWithParam<Engine> {};

// The withdrawn countries, every cell quoted: the code a country never had is "". Into a
// table whose numeric code is an integer, with the defaults, those codes arrive as NULL
// and a missing comment as the empty text.
TEST_P(WithdrawnCountries, WithdrawnCountriesWithoutANumericCodeGetNullInAnIntegerColumn)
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

INSTANTIATE_TEST_SUITE_P(Engines, WithdrawnCountries, ::testing::Values(Engine::sqlite, Engine::postgres, Engine::mariadb),
                         [](const testing::TestParamInfo<Engine> &info) { return std::string(engineName(info.param)); });

} // namespace
