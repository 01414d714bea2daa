// A table of hostile values exported as CSV, TSV, JSON or SQL INSERT statements, carried
// through the engines' own clients and copied into the other engines: every value reads
// back byte for byte, or the run fails with a message that says why.
#include "session/CSVImport.h"
#include "session/EngineClient.h"
#include "session/ExportRun.h"
#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"
#include "support/TestFiles.h"
#include "transfer/TableTransfer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

struct Case {
    Engine engine;
    Exporters::Format format;
};

std::string caseName(const testing::TestParamInfo<Case> &info)
{
    return std::string(engineName(info.param.engine)) + (info.param.format == Exporters::Format::csv ? "CSV" : "TSV");
}

// Quotes, both delimiters, CR, LF and CR LF, a leading combining mark, a byte order mark,
// lone quote and delimiter, spaces at both ends, NULL and the empty text beside it, the
// word NULL and the marks other tools write for it, leading zeros, backslashes, emoji and
// other characters beyond 16 bits, right-to-left text with its controls, and a text of
// 100,000 characters holding all of those.
const QList<std::optional<QString>> kHostile = [] {
    QList<std::optional<QString>> values = {
        QStringLiteral("say \"hi\""),
        QStringLiteral("a,b\tc"),
        QStringLiteral("cr\rend"),
        QStringLiteral("lf\nend"),
        QStringLiteral("crlf\r\nend\r\n"),
        QString(QChar(0x0301)) + QStringLiteral("mark"),
        QString(QChar(0xFEFF)) + QStringLiteral("bom"),
        QStringLiteral("\""),
        QStringLiteral(","),
        QStringLiteral("  spaced\t "),
        std::nullopt,
        QString(),
        QStringLiteral("NULL"),
        QStringLiteral("\\N"),
        QStringLiteral("007"),
        QStringLiteral("0012345"),
        QStringLiteral("C:\\new\\table\\ \\\\ \\' \\\""),
        QStringLiteral("\t'quoted' \"twice\"\t"),
        QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467 \U0001D11E \U0001F600\U0001F3FD"),
        QStringLiteral("e\u0301 n\u0303 \u0928\u093F Z\u0336\u0334"),
        QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u202Eevil\u202C \u0645\u0631\u062D\u0628\u0627 123"),
    };
    // 20 characters (21 UTF-16 units) 5,000 times.
    values.append(QStringLiteral("ab\"c,\td\r\ne\rf\\ \U0001F600 007 ").repeated(5000));
    return values;
}();

constexpr qint64 kBigField = 20 * 1024 * 1024;

class HostileRoundTrip : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        tabs = ConnectedTabs::open(GetParam().engine);
        MARLOX_REQUIRE_ENGINE(tabs, GetParam().engine);
        source = uniqueName(QStringLiteral("hostile_"));
        target = uniqueName(QStringLiteral("back_"));
        const QString type = GetParam().engine == Engine::mariadb ? QStringLiteral("LONGTEXT") : QStringLiteral("TEXT");
        for (const QString &table : {source, target})
            exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, t %2)").arg(name(table), type));
    }

    void TearDown() override
    {
        if (tabs && tabs->session->connection())
            for (const QString &table : {source, target})
                runTask(tabs->session->run(QStringLiteral("DROP TABLE IF EXISTS ") + name(table), std::nullopt,
                                           nullptr, false));
    }

    QString name(const QString &table) const
    {
        return tabs->session->dialect().qualifiedName(TableRef{tabs->schema, table, false});
    }
    void exec(const QString &sql) const { tabs->exec(sql); }
    void insert(int id, const std::optional<QString> &value) const
    {
        exec(QStringLiteral("INSERT INTO %1 VALUES (%2, %3)")
                 .arg(name(source))
                 .arg(id)
                 .arg(tabs->session->dialect().quoteLiteral(value)));
    }

    // Exports the source table into `folder` and imports the file into the target table.
    // Answers the import's error, if any.
    std::optional<DatabaseError> roundTrip(const QTemporaryDir &folder) const
    {
        const QString path = folder.filePath(GetParam().format == Exporters::Format::csv ? QStringLiteral("h.csv")
                                                                                         : QStringLiteral("h.tsv"));
        auto tab = tabs->tableTab(source);
        ExportRun run(tab.get(), GetParam().format, std::nullopt);
        runTask(run.exportTo(path));
        EXPECT_EQ(run.done(), path) << run.error().value_or(QString()).toStdString();

        CSVImport import(*tabs->session, path, TableRef{tabs->schema, target, false});
        runTask(import.appear());
        EXPECT_EQ(import.mapping(), (ColumnMapping{{0, QStringLiteral("id")}, {1, QStringLiteral("t")}}));
        runTask(import.run());
        return import.error();
    }

    // Whether both tables hold the same bytes, row by row.
    void expectEqualTables() const
    {
        const QString select = QStringLiteral("SELECT id, t FROM %1 ORDER BY id");
        const QueryResult from = tabs->exec(select.arg(name(source))).first();
        const QueryResult back = tabs->exec(select.arg(name(target))).first();
        ASSERT_EQ(back.rows.size(), from.rows.size());
        for (qsizetype row = 0; row < from.rows.size(); ++row) {
            const std::optional<QByteArrayView> sent = from.rows.utf8(row, 1);
            const std::optional<QByteArrayView> read = back.rows.utf8(row, 1);
            EXPECT_EQ(read.has_value(), sent.has_value()) << "row " << row;
            if (sent && read && *sent != *read)
                ADD_FAILURE() << "row " << row << ": " << sent->size() << " bytes sent, " << read->size()
                              << " read back, starting " << read->first(std::min<qsizetype>(read->size(), 40)).toByteArray().toHex().toStdString();
        }
    }

    std::unique_ptr<ConnectedTabs> tabs;
    QString source;
    QString target;
};

TEST_P(HostileRoundTrip, EveryValueReadsBackExactly)
{
    for (int i = 0; i < kHostile.size(); ++i)
        insert(i + 1, kHostile[i]);
    QTemporaryDir folder;
    const std::optional<DatabaseError> error = roundTrip(folder);
    ASSERT_FALSE(error) << error->message.toStdString();
    expectEqualTables();
}

// A JSON file of the same table reads back, by a JSON reader, as the values sent.
using HostileJSON = HostileRoundTrip;

TEST_P(HostileJSON, AJSONExportReadsBackAsEveryValue)
{
    for (int i = 0; i < kHostile.size(); ++i)
        insert(i + 1, kHostile[i]);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("h.json"));
    auto tab = tabs->tableTab(source);
    ExportRun run(tab.get(), Exporters::Format::json, std::nullopt);
    runTask(run.exportTo(path));
    ASSERT_EQ(run.done(), path) << run.error().value_or(QString()).toStdString();
    QJsonParseError error;
    const QJsonArray rows = QJsonDocument::fromJson(contents(path), &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_EQ(rows.size(), kHostile.size());
    for (int i = 0; i < kHostile.size(); ++i) {
        const QJsonValue value = rows[i].toObject().value(QStringLiteral("t"));
        EXPECT_EQ(rows[i].toObject().value(QStringLiteral("id")).toInteger(), i + 1);
        if (!kHostile[i])
            EXPECT_TRUE(value.isNull()) << "row " << i + 1;
        else if (kHostile[i]->startsWith(QChar(0xFEFF)))
            // Qt's JSON reader drops a byte order mark that starts a string; the file holds it.
            EXPECT_TRUE(contents(path).contains("\"\xEF\xBB\xBF" + kHostile[i]->mid(1).toUtf8() + '"')) << "row " << i + 1;
        else
            EXPECT_TRUE(value.isString() && value.toString() == *kHostile[i]) << "row " << i + 1;
    }
}

// One INSERT of 20 MB is beyond MariaDB's packet limit, so the big field goes through the
// engines that take it.
using BigField = HostileRoundTrip;

TEST_P(BigField, ATwentyMegabyteFieldReadsBackExactly)
{
    // Quotes, delimiters and line ends all the way through the field.
    const qint64 units = kBigField / 8;
    switch (GetParam().engine) {
    case Engine::sqlite:
        exec(QStringLiteral("INSERT INTO %1 VALUES (1, replace(hex(zeroblob(%2)), '00', 'a\"b,\t' || char(13, 10) || 'c'))")
                 .arg(name(source))
                 .arg(units));
        break;
    case Engine::postgres:
        exec(QStringLiteral("INSERT INTO %1 VALUES (1, repeat(E'a\"b,\\t\\r\\nc', %2))").arg(name(source)).arg(units));
        break;
    case Engine::mariadb: break;
    }
    insert(2, QStringLiteral("after"));
    const QueryResult size =
        tabs->exec(QStringLiteral("SELECT length(t) FROM %1 WHERE id = 1").arg(name(source))).first();
    ASSERT_EQ(size.rows.value(0, 0), QString::number(units * 8));

    QTemporaryDir folder;
    const std::optional<DatabaseError> error = roundTrip(folder);
    ASSERT_FALSE(error) << error->message.toStdString();
    expectEqualTables();
}

INSTANTIATE_TEST_SUITE_P(
    Engines, HostileRoundTrip,
    ::testing::Values(Case{Engine::sqlite, Exporters::Format::csv}, Case{Engine::sqlite, Exporters::Format::tsv},
                      Case{Engine::postgres, Exporters::Format::csv}, Case{Engine::postgres, Exporters::Format::tsv},
                      Case{Engine::mariadb, Exporters::Format::csv}, Case{Engine::mariadb, Exporters::Format::tsv}),
    caseName);

INSTANTIATE_TEST_SUITE_P(Engines, HostileJSON,
                         ::testing::Values(Case{Engine::sqlite, Exporters::Format::json},
                                           Case{Engine::postgres, Exporters::Format::json},
                                           Case{Engine::mariadb, Exporters::Format::json}),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(engineName(info.param.engine)); });

INSTANTIATE_TEST_SUITE_P(
    Engines, BigField,
    ::testing::Values(Case{Engine::sqlite, Exporters::Format::csv}, Case{Engine::sqlite, Exporters::Format::tsv},
                      Case{Engine::postgres, Exporters::Format::csv}, Case{Engine::postgres, Exporters::Format::tsv}),
    caseName);

// SQLite text holds a NUL character: it goes out into a CSV file and back in whole.
// Bytes that are not UTF-8, which SQLite stores too, fail with a message naming the cause.
TEST(HostileRoundTripSQLite, ANulReadsBackAndInvalidUTF8FailsTheImportWithAClearMessage)
{
    auto tabs = ConnectedTabs::sqlite(QStringLiteral(
        "CREATE TABLE src (id INTEGER PRIMARY KEY, t TEXT); CREATE TABLE dst (id INTEGER PRIMARY KEY, t TEXT);"
        "INSERT INTO src VALUES (1, 'fine'), (2, 'a' || char(0) || 'b')"));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("nul.csv"));
    auto tab = tabs->tableTab(QStringLiteral("src"));
    {
        ExportRun run(tab.get(), Exporters::Format::csv, std::nullopt);
        runTask(run.exportTo(path));
        ASSERT_EQ(run.done(), path);
    }
    CSVImport import(*tabs->session, path, TableRef{std::nullopt, QStringLiteral("dst"), false});
    runTask(import.appear());
    runTask(import.run());
    ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
    EXPECT_EQ(tabs->exec(QStringLiteral("SELECT hex(t) FROM dst ORDER BY id")).first().rows,
              (ResultRows{{0, {QStringLiteral("66696E65")}}, {1, {QStringLiteral("610062")}}}));

    // Such a value is refused by an export (naming its row and column), so the file comes
    // from elsewhere.
    const QString bad = folder.filePath(QStringLiteral("bytes.csv"));
    writeFile(bad, "id,t\n1,fine\n2,\xFF" "A\n");
    runTask(import.load(bad));
    ASSERT_TRUE(import.error());
    EXPECT_EQ(import.error()->message, QStringLiteral("Could not read bytes.csv as UTF-8 text"));
}

// A file of INSERT statements exported from each engine goes back in through the engine's
// own client: `sqlite3` reading the file on its input (which drops a carriage return
// before a line feed), `psql -f`, and `mariadb` in its default text mode (which once
// dropped each carriage return inside a literal). Every value arrives with its bytes.
class InsertExportThroughClient : public ::testing::TestWithParam<Engine> {};

TEST_P(InsertExportThroughClient, LoadsBackExactly)
{
    const Engine engine = GetParam();
    std::unique_ptr<ConnectedTabs> tabs;
    switch (engine) {
    case Engine::sqlite: tabs = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE src (id INTEGER PRIMARY KEY, t TEXT)")); break;
    case Engine::postgres: tabs = ConnectedTabs::postgres(QStringLiteral("CREATE TABLE @.src (id int PRIMARY KEY, t text)")); break;
    case Engine::mariadb:
        tabs = ConnectedTabs::mariadbOwnDatabase(QStringLiteral("CREATE TABLE src (id INT PRIMARY KEY, t LONGTEXT)"));
        break;
    }
    MARLOX_REQUIRE_ENGINE(tabs, engine);
    QList<QByteArray> values = {
        QByteArray("e\r\ncr"), QByteArray("cr\ronly\r"), QByteArray("lf\nonly\n"), QByteArray("\r\n"),
        QByteArray("tab\tin\t"), QByteArray("C:\\tmp\\n \\r \\0"), QByteArray("O'Reilly \"q\" ''"),
        QByteArray("\r\n\r\r\n\n'\\"),
        // More line ends in a row than a function takes arguments, and more pieces than
        // an expression may nest.
        QByteArray(150, '\n'), QByteArray("x\r\n").repeated(5000),
        // Leading zeros, characters beyond 16 bits (a family emoji, a G clef), combining
        // marks, right-to-left text with its override, and 100,000 characters.
        QByteArray("007"), QByteArray("0012345"), QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467 \U0001D11E").toUtf8(),
        QStringLiteral("e\u0301 \u05E9\u05DC\u05D5\u05DD \u202E\u0645\u0631\u062D\u0628\u0627\u202C").toUtf8(),
        QStringLiteral("ab\"c'\\\r\n\t\U0001F600 007 ").toUtf8().repeated(6250),
    };
    if (engine != Engine::postgres) // PostgreSQL text holds no NUL
        values += {QByteArray("a\0b", 3), QByteArray("\\\r\n'\0\"", 6), QByteArray("\0\r\n", 3), QByteArray(300, '\0')};
    const SQLDialect dialect = tabs->session->dialect();
    const QString src = dialect.qualifiedName(TableRef{tabs->schema, QStringLiteral("src"), false});
    const QString sent = dialect.qualifiedName(TableRef{tabs->schema, QStringLiteral("sent"), false});
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString hex = QString::fromLatin1(values[i].toHex());
        const QString literal = engine == Engine::sqlite ? QStringLiteral("CAST(X'%1' AS TEXT)").arg(hex)
            : engine == Engine::postgres                 ? QStringLiteral("convert_from('\\x%1'::bytea, 'UTF8')").arg(hex)
                                                         : QStringLiteral("_utf8mb4 X'%1'").arg(hex);
        tabs->exec(QStringLiteral("INSERT INTO %1 VALUES (%2, %3)").arg(src).arg(i + 1).arg(literal));
    }

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("src.sql"));
    {
        auto tab = tabs->tableTab(QStringLiteral("src"));
        ExportRun run(tab.get(), Exporters::Format::insert, std::nullopt);
        runTask(run.exportTo(path));
        ASSERT_EQ(run.done(), path) << run.error().value_or(QString()).toStdString();
    }
    switch (engine) {
    case Engine::sqlite:
        tabs->exec(QStringLiteral("ALTER TABLE src RENAME TO sent; CREATE TABLE src (id INTEGER PRIMARY KEY, t TEXT)"));
        break;
    case Engine::postgres:
        tabs->exec(QStringLiteral("ALTER TABLE %1 RENAME TO sent; CREATE TABLE %1 (LIKE %2)").arg(src, sent));
        break;
    case Engine::mariadb: tabs->exec(QStringLiteral("RENAME TABLE src TO sent; CREATE TABLE src LIKE sent")); break;
    }

    const std::optional<QString> complaint = loadWithEnginesClient(engine, *tabs, path);
    ASSERT_FALSE(complaint) << complaint->toStdString();

    const QString select = QStringLiteral("SELECT id, t FROM %1 ORDER BY id");
    const ResultRows before = tabs->exec(select.arg(sent)).first().rows;
    const ResultRows back = tabs->exec(select.arg(src)).first().rows;
    ASSERT_EQ(before.size(), values.size());
    ASSERT_EQ(back.size(), values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        EXPECT_EQ(before.utf8(i, 1)->toByteArray().toHex(), values[i].toHex()) << "row " << i + 1;
        EXPECT_EQ(back.utf8(i, 1)->toByteArray().toHex(), values[i].toHex()) << "row " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, InsertExportThroughClient,
                         ::testing::Values(Engine::sqlite, Engine::postgres, Engine::mariadb),
                         [](const testing::TestParamInfo<Engine> &info) { return std::string(engineName(info.param)); });

} // namespace

namespace {

// Each row's value as its bytes, NULL as nothing, by id.
QList<std::optional<QByteArray>> storedBytes(const ConnectedTabs &tabs, const QString &table)
{
    const ResultRows rows = tabs.exec(QStringLiteral("SELECT id, t FROM %1 ORDER BY id").arg(table)).first().rows;
    QList<std::optional<QByteArray>> values;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const std::optional<QByteArrayView> value = rows.utf8(row, 1);
        values.append(value ? std::optional<QByteArray>(value->toByteArray()) : std::nullopt);
    }
    return values;
}

void expectSameBytes(const QList<std::optional<QByteArray>> &read, const QList<std::optional<QByteArray>> &sent)
{
    ASSERT_EQ(read.size(), sent.size());
    for (qsizetype row = 0; row < sent.size(); ++row) {
        if (read[row] == sent[row])
            continue;
        const auto shown = [](const std::optional<QByteArray> &value) {
            return value ? value->size() > 60 ? value->first(60).toHex().toStdString() + "… (" + std::to_string(value->size()) + " bytes)"
                                              : value->toHex().toStdString()
                         : std::string("NULL");
        };
        ADD_FAILURE() << "row " << row + 1 << ": sent " << shown(sent[row]) << ", read " << shown(read[row]);
    }
}

class ClientFileRoundTrip : public ::testing::TestWithParam<Engine> {};

} // namespace

// Files the engines' own clients write and read. A file the client wrote (`psql \copy
// … TO` in CSV, the `sqlite3` shell's CSV mode; for MariaDB, whose client writes no CSV,
// our own export) imports into a second table, that table exports as CSV, and the client
// loads the file into a third (`psql \copy … FROM`, `sqlite3 .import`, `LOAD DATA LOCAL
// INFILE`): all three hold the same bytes. `.import`, and LOAD DATA reading a file
// without escapes, read an empty field as the empty text, so there NULL comes back as
// that; LOAD DATA also reads the unquoted word NULL as NULL.
TEST_P(ClientFileRoundTrip, AFileTheClientWroteImportsAndOurExportLoadsThroughTheClient)
{
    const Engine engine = GetParam();
    std::unique_ptr<ConnectedTabs> tabs;
    const QString tables = engine == Engine::postgres ? QStringLiteral("@.src, @.back, @.again") : QStringLiteral("src, back, again");
    QString create;
    for (const QString &table : tables.split(QStringLiteral(", ")))
        create += QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, t %2);")
                      .arg(table, engine == Engine::mariadb ? QStringLiteral("LONGTEXT") : QStringLiteral("TEXT"));
    switch (engine) {
    case Engine::sqlite: tabs = ConnectedTabs::sqlite(create); break;
    case Engine::postgres: tabs = ConnectedTabs::postgres(create); break;
    case Engine::mariadb: tabs = ConnectedTabs::mariadbOwnDatabase(create); break;
    }
    MARLOX_REQUIRE_ENGINE(tabs, engine);
    const SQLDialect dialect = tabs->session->dialect();
    const auto table = [&](const char *name) { return TableRef{tabs->schema, QString::fromLatin1(name), false}; };
    const auto name = [&](const char *table_) { return dialect.qualifiedName(table(table_)); };
    for (qsizetype i = 0; i < kHostile.size(); ++i)
        tabs->exec(QStringLiteral("INSERT INTO %1 VALUES (%2, %3)").arg(name("src")).arg(i + 1).arg(dialect.quoteLiteral(kHostile[i])));
    const QList<std::optional<QByteArray>> sent = storedBytes(*tabs, name("src"));
    ASSERT_EQ(sent.size(), kHostile.size());

    QTemporaryDir folder;
    const QString script = folder.filePath(QStringLiteral("client.sql"));
    const auto runClient = [&](const QString &commands, const QStringList &options = {}) {
        writeFile(script, commands.toUtf8());
        const std::optional<QString> complaint = loadWithEnginesClient(engine, *tabs, script, options);
        EXPECT_FALSE(complaint) << complaint->toStdString();
    };
    const auto exportTable = [&](const char *source, const QString &path) {
        auto tab = tabs->tableTab(QString::fromLatin1(source));
        ExportRun run(tab.get(), Exporters::Format::csv, std::nullopt);
        runTask(run.exportTo(path));
        EXPECT_EQ(run.done(), path) << run.error().value_or(QString()).toStdString();
    };

    const QString written = folder.filePath(QStringLiteral("written.csv"));
    switch (engine) {
    case Engine::postgres:
        runClient(QStringLiteral("\\copy %1 TO '%2' WITH (FORMAT csv, HEADER)\n").arg(name("src"), written));
        break;
    case Engine::sqlite:
        runClient(QStringLiteral(".headers on\n.mode csv\n.once '%1'\nSELECT * FROM src ORDER BY id;\n").arg(written));
        break;
    case Engine::mariadb: exportTable("src", written); break;
    }
    {
        CSVImport import(*tabs->session, written, table("back"));
        runTask(import.appear());
        runTask(import.run());
        ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
    }
    expectSameBytes(storedBytes(*tabs, name("back")), sent);

    const QString ours = folder.filePath(QStringLiteral("ours.csv"));
    exportTable("back", ours);
    switch (engine) {
    case Engine::postgres:
        runClient(QStringLiteral("\\copy %1 FROM '%2' WITH (FORMAT csv, HEADER)\n").arg(name("again"), ours));
        break;
    case Engine::sqlite: runClient(QStringLiteral(".import --csv --skip 1 '%1' again\n").arg(ours)); break;
    case Engine::mariadb:
        runClient(QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE again CHARACTER SET utf8mb4 FIELDS TERMINATED BY ',' "
                                 "OPTIONALLY ENCLOSED BY '\"' ESCAPED BY '' LINES TERMINATED BY '\\n' IGNORE 1 LINES;\n")
                      .arg(ours),
                  {QStringLiteral("--local-infile=1")});
        break;
    }
    QList<std::optional<QByteArray>> expected = sent;
    if (engine != Engine::postgres)
        std::replace(expected.begin(), expected.end(), std::optional<QByteArray>(), std::optional<QByteArray>(QByteArray("")));
    if (engine == Engine::mariadb)
        std::replace(expected.begin(), expected.end(), std::optional<QByteArray>("NULL"), std::optional<QByteArray>());
    expectSameBytes(storedBytes(*tabs, name("again")), expected);
}

INSTANTIATE_TEST_SUITE_P(Engines, ClientFileRoundTrip, ::testing::Values(Engine::sqlite, Engine::postgres, Engine::mariadb),
                         [](const testing::TestParamInfo<Engine> &info) { return std::string(engineName(info.param)); });

namespace {

struct Pair {
    Engine source;
    Engine target;
};

class HostileTransfer : public ::testing::TestWithParam<Pair> {};

std::unique_ptr<ConnectedTabs> ownTabs(Engine engine)
{
    return engine == Engine::mariadb ? ConnectedTabs::mariadbOwnDatabase(QString()) : ConnectedTabs::open(engine);
}

} // namespace

// Copied into a table the copy creates on another engine, every hostile text arrives
// with its bytes.
TEST_P(HostileTransfer, EveryTextArrivesWithItsBytes)
{
    const auto source = ownTabs(GetParam().source);
    MARLOX_REQUIRE_ENGINE(source, GetParam().source);
    const auto target = ownTabs(GetParam().target);
    MARLOX_REQUIRE_ENGINE(target, GetParam().target);
    const SQLDialect dialect = source->session->dialect();
    const TableRef from{source->schema, QStringLiteral("src"), false};
    source->exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, t %2)")
                     .arg(dialect.qualifiedName(from),
                          GetParam().source == Engine::mariadb ? QStringLiteral("LONGTEXT") : QStringLiteral("TEXT")));
    for (qsizetype i = 0; i < kHostile.size(); ++i)
        source->exec(QStringLiteral("INSERT INTO %1 VALUES (%2, %3)")
                         .arg(dialect.qualifiedName(from))
                         .arg(i + 1)
                         .arg(dialect.quoteLiteral(kHostile[i])));

    TableTransfer transfer(*source->session, from);
    transfer.setTarget(target->session);
    transfer.setTargetSchema(target->schema.value_or(QString()));
    transfer.setTargetName(QStringLiteral("copied"));
    runTask(transfer.run());
    ASSERT_FALSE(transfer.error()) << transfer.error()->message.toStdString();
    expectSameBytes(storedBytes(*target, target->session->dialect().qualifiedName(
                                             TableRef{target->schema, QStringLiteral("copied"), false})),
                    storedBytes(*source, dialect.qualifiedName(from)));
}

INSTANTIATE_TEST_SUITE_P(Engines, HostileTransfer,
                         ::testing::Values(Pair{Engine::postgres, Engine::mariadb}, Pair{Engine::mariadb, Engine::postgres},
                                           Pair{Engine::postgres, Engine::sqlite}, Pair{Engine::sqlite, Engine::postgres},
                                           Pair{Engine::mariadb, Engine::sqlite}, Pair{Engine::sqlite, Engine::mariadb}),
                         [](const testing::TestParamInfo<Pair> &info) {
                             return std::string(engineName(info.param.source)) + "To" + engineName(info.param.target);
                         });
