// The chain probe: the same hostile values moved along every path data takes between the
// engines, by table transfer (SQLite → PostgreSQL → MariaDB → SQLite and PostgreSQL →
// MariaDB → SQLite → PostgreSQL) and through CSV, TSV and SQL INSERT files exported and
// imported on each engine. At every stop a value is there byte for byte, or as the same
// value in that engine's spelling (numbers equal as numbers, instants equal, JSON equal),
// or its move was refused with an error that names the row and the column. A value that
// changed on the way fails the probe.
#include "session/CSVImport.h"
#include "session/ExportRun.h"
#include "model/BinaryText.h"
#include "session/TabTestSupport.h"
#include "session/TableRowReader.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"
#include "support/TestFiles.h"
#include "transfer/TableTransfer.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// The one column of each probe table. namesRowAndColumn searches refusals for this exact name, so
// a table made with another column name would turn proper refusals into faults.
const QString kColumn = QStringLiteral("probe_value");

// How a value that arrived is judged the same as the one that left.
enum class Judge { text, bytes, number, floating, boolean, instant, json };

// The value's column type and SQL literal on an engine where it starts; an empty type
// when the engine cannot hold it.
struct Origin {
    // Empty in a default-built Origin, and both tests then skip the probe on that engine.
    QString type;
    // Pasted as it stands into INSERT ... VALUES (...), so it carries its own quotes and may be an
    // expression, such as the repeat() that builds the long text.
    QString literal;
};

// The probe list fills this by position, so moving a field silently changes what the brace lists
// mean.
struct Probe {
    QString name;
    Judge judge;
    Origin sqlite;
    Origin postgres;
    Origin mariadb;
    // What the engine where it starts reads back, when that is known: a double's shortest
    // text, not the literal's digits.
    QString expected = {};

    const Origin &on(Engine engine) const
    {
        return engine == Engine::sqlite ? sqlite : engine == Engine::postgres ? postgres : mariadb;
    }
};

// A text every engine holds, as each one's quoted literal.
Probe text(const QString &name, const std::optional<QString> &value)
{
    const auto literal = [&](SQLDialect dialect) { return dialect.quoteLiteral(value); };
    return {name, Judge::text, {"TEXT", literal(SQLDialect::sqlite)}, {"text", literal(SQLDialect::postgres)},
            {"LONGTEXT", literal(SQLDialect::mysql)}};
}

Probe blob(const QString &name, const QByteArray &bytes)
{
    const auto literal = [&](SQLDialect dialect) { return BinaryText::sqlLiteral(dialect, bytes); };
    return {name, Judge::bytes, {"BLOB", literal(SQLDialect::sqlite)}, {"bytea", literal(SQLDialect::postgres)},
            {"LONGBLOB", literal(SQLDialect::mysql)}};
}

// For values whose literal the three engines read alike: the one spelling goes to each of them
// unchanged, and only the column type differs.
Probe same(const QString &name, Judge judge, const QString &sqliteType, const QString &postgresType,
           const QString &mariadbType, const QString &literal, const QString &expected = {})
{
    return {name, judge, {sqliteType, literal}, {postgresType, literal}, {mariadbType, literal}, expected};
}

Probe floating(const QString &name, const QString &literal, const QString &expected)
{
    // The expected text matters where the literal is no double: 9007199254740993 lies halfway
    // between two doubles and is stored as 9007199254740992.
    return same(name, Judge::floating, "REAL", "double precision", "DOUBLE", literal, expected);
}

QList<Probe> probes()
{
    QByteArray hundred;
    // 73 is odd, so the 100 steps give 100 different byte values: i = 0 gives 39, a single quote,
    // i = 17 gives 1280 & 0xFF = 0, a NUL, and i = 35 gives 2594 & 0xFF = 34, a double quote.
    for (int i = 0; i < 100; ++i)
        hundred.append(char((i * 73 + 39) & 0xFF)); // quotes, backslashes and NULs among them
    const Origin none;
    return {
        text("NULL", std::nullopt),
        text("empty", QString()),
        text("whitespace", QStringLiteral(" \t  ")),
        text("quotes", QStringLiteral("say \"hi\" it's `so`")),
        text("delimiters", QStringLiteral("a,b\tc;d|e")),
        text("CR", QStringLiteral("cr\rend")),
        text("LF", QStringLiteral("lf\nend")),
        text("CRLF", QStringLiteral("crlf\r\nend\r\n")),
        text("combining mark", QString(QChar(0x0301)) + QStringLiteral("mark")),
        text("BOM", QString(QChar(0xFEFF)) + QStringLiteral("bom")),
        text("backslashes", QStringLiteral("C:\\new\\table\\")),
        text("four-byte character", QString::fromUtf8("\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E")),
        {"20 MB text", Judge::text,
         {"TEXT", "replace(hex(zeroblob(2621440)), '00', 'a\"b,' || char(9, 13, 10) || 'c')"},
         {"text", "repeat(E'a\"b,\\t\\r\\nc', 2621440)"},
         none},
        {"NUL in text", Judge::text, {"TEXT", "'a' || char(0) || 'b'"}, none, {"LONGTEXT", "CONCAT('a', CHAR(0), 'b')"}},
        {"non-UTF-8 text", Judge::bytes, {"TEXT", "CAST(X'4DFC6C6C6572' AS TEXT)"}, none, none},
        blob("empty BLOB", QByteArray()),
        blob("one-byte BLOB", QByteArray(1, '\0')),
        blob("100-byte BLOB", hundred),
        floating("0.1 + 0.2", "0.30000000000000004", "0.30000000000000004"),
        floating("2^53 + 1", "9007199254740993.0", "9007199254740992"),
        floating("17 digits", "123456.78901234567", "123456.78901234567"),
        floating("largest double", "1.7976931348623157e308", "1.7976931348623157e308"),
        floating("smallest double", "5e-324", "5e-324"),
        {"NaN", Judge::floating, none, {"double precision", "'NaN'"}, none, "NaN"},
        {"Infinity", Judge::floating, none, {"double precision", "'Infinity'"}, none, "Infinity"},
        {"-Infinity", Judge::floating, none, {"double precision", "'-Infinity'"}, none, "-Infinity"},
        same("int64 max", Judge::number, "INTEGER", "bigint", "BIGINT", "9223372036854775807"),
        same("int64 min", Judge::number, "INTEGER", "bigint", "BIGINT", "-9223372036854775808"),
        same("2^31", Judge::number, "INTEGER", "bigint", "BIGINT", "2147483648"),
        {"30 digits", Judge::number, none, {"numeric", "123456789012345678901234567890"},
         {"DECIMAL(65,30)", "123456789012345678901234567890"}},
        {"30 decimals", Judge::number, none, {"numeric", "0.000000000000000000000000000001"},
         {"DECIMAL(65,30)", "0.000000000000000000000000000001"}},
        {"signed fraction", Judge::number, none, {"numeric(40,10)", "-12345678901234567890.1234567890"},
         {"DECIMAL(40,10)", "-12345678901234567890.1234567890"}},
        same("true", Judge::boolean, "BOOLEAN", "boolean", "BOOLEAN", "1 = 1"),
        same("false", Judge::boolean, "BOOLEAN", "boolean", "BOOLEAN", "1 = 0"),
        {"instant with offset", Judge::instant, {"TIMESTAMPTZ", "'2024-03-07 23:30:00.123456+01:00'"},
         {"timestamptz", "'2024-03-07 23:30:00.123456+01'"}, none},
        same("local time", Judge::instant, "DATETIME", "timestamp", "DATETIME(6)", "'2024-03-07 23:30:00.5'"),
        {"nine fractional digits", Judge::instant, {"DATETIME", "'2024-03-07 23:30:00.123456789'"}, none, none},
        {"date", Judge::instant, {"DATE", "'1999-12-31'"}, {"date", "'1999-12-31'"}, {"DATE", "'1999-12-31'"}},
        {"JSON", Judge::json, {"TEXT", "'{\"b\": [1, 2.5, null], \"a\": {\"c\": \"\\u00e9\"}}'"},
         {"jsonb", "'{\"b\": [1, 2.5, null], \"a\": {\"c\": \"\\u00e9\"}}'"},
         {"JSON", "'{\"b\": [1, 2.5, null], \"a\": {\"c\": \"\\\\u00e9\"}}'"}},
        {"array", Judge::text, none, {"integer[]", "'{1,2,3}'"}, none},
        {"text array", Judge::text, none, {"text[]", "ARRAY['a,b', NULL, 'c\"d']"}, none},
        {"interval", Judge::text, none, {"interval", "'1 day 02:03:04.5'"}, none},
        {"point", Judge::text, none, {"point", "'(1.5,-2)'"}, none},
    };
}

// ---- what a stop holds, and how it is judged

struct Held {
    // A fresh Held is NULL. Code that fills in bytes must clear this, or change() ignores them.
    bool null = true;
    bool binary = false;
    QByteArray bytes; // the text's UTF-8 or the binary value

    // For messages only: a long value is cut to 24 bytes of hex or 48 bytes of text, while the
    // judging always uses the whole value.
    QString shown() const
    {
        if (null)
            return QStringLiteral("NULL");
        const QString text = binary ? QStringLiteral("bytes ") + QString::fromLatin1(bytes.left(24).toHex())
                                    : QString::fromUtf8(bytes.left(48));
        return text + (bytes.size() > 48 ? QStringLiteral("… (%1 bytes)").arg(bytes.size()) : QString());
    }
};

// An exact decimal: sign, digits without leading or trailing zeros, power of ten of the
// last digit; the words of the non-finite doubles as themselves.
QString numberKey(QString text)
{
    // Works on the digits as text, since a double or a 64-bit integer could not hold the 30-digit
    // probes. "-0120.50" gives the digits 012050 with exponent -2, then 12050 without the leading
    // zero, then 1205 with exponent -1, so its key is "-1205e-1".
    text = text.trimmed().toLower();
    if (text == QLatin1String("nan"))
        return text;
    if (text == QLatin1String("inf") || text == QLatin1String("infinity") || text == QLatin1String("+infinity"))
        return QStringLiteral("inf");
    if (text == QLatin1String("-inf") || text == QLatin1String("-infinity"))
        return QStringLiteral("-inf");
    static const QRegularExpression pattern(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?(?:e([+-]?\\d+))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    // The text stays part of the key, so an unreadable value equals only the same unreadable text
    // and never a number.
    if (!match.hasMatch())
        return QStringLiteral("not a number: ") + text;
    QString digits = match.captured(2) + match.captured(3);
    // A missing exponent reads as 0. Each digit after the point lowers the power by one, because
    // the point itself is dropped when the two groups are joined.
    qint64 exponent = match.captured(4).toLongLong() - match.captured(3).size();
    while (digits.startsWith(u'0'))
        digits.remove(0, 1);
    // Each zero cut from the end raises the exponent, so the value stays the same. This is what
    // makes 1.5 equal the 1.500000 that a column with a fixed scale returns.
    while (digits.endsWith(u'0')) {
        digits.chop(1);
        ++exponent;
    }
    // Any zero ends up here, whatever its sign, scale or exponent, so -0.00 and 0 have the same
    // key.
    if (digits.isEmpty())
        return QStringLiteral("0");
    return (match.captured(1) == QLatin1String("-") ? QStringLiteral("-") : QString()) + digits + u'e'
        + QString::number(exponent);
}

// A double's value: the same double however many digits spell it.
QString doubleKey(const QString &text)
{
    // numberKey sorts out the words first: "inf" at the end covers both infinities, and "not" at
    // the start marks a text that is no number.
    const QString key = numberKey(text);
    if (key == QLatin1String("nan") || key.endsWith(QLatin1String("inf")) || key.startsWith(QLatin1String("not")))
        return key;
    bool ok = false;
    // Seventeen significant digits tell any two doubles apart, so texts of different length match
    // exactly when they parse to the same double.
    const double value = text.trimmed().toDouble(&ok);
    return ok ? QString::number(value, 'g', 17) : QStringLiteral("not a double: ") + text;
}

// Only these spellings count. Any other text gives nullopt, which change() must not take for
// false.
std::optional<bool> truth(const QString &text)
{
    const QString lower = text.trimmed().toLower();
    if (lower == QLatin1String("t") || lower == QLatin1String("true") || lower == QLatin1String("1"))
        return true;
    if (lower == QLatin1String("f") || lower == QLatin1String("false") || lower == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// Seconds since 1970 and the fraction's digits; a time without an offset counts as UTC
// (MariaDB keeps instants in UTC without one).
QString instantKey(const QString &text)
{
    // Takes a date alone, a date and time, a fraction of any length, and an offset written as Z,
    // +01, +0100 or +01:00. For example "2024-03-07 23:30:00.123456+01:00" is 22:30 UTC and gives
    // "1709850600.123456".
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4}-\\d{2}-\\d{2})(?:[ T](\\d{2}:\\d{2}:\\d{2})(?:\\.(\\d+))?)?\\s*(Z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return QStringLiteral("not an instant: ") + text;
    // A date alone counts as midnight, so a DATE that arrives as a date and time at 00:00:00 is
    // still the same instant. The fraction is left out here and kept as digits below.
    QDateTime at = QDateTime::fromString(match.captured(1) + u'T' + (match.captured(2).isEmpty() ? QStringLiteral("00:00:00")
                                                                                                  : match.captured(2)),
                                         Qt::ISODate);
    int offset = 0;
    const QString zone = match.captured(4);
    if (!zone.isEmpty() && zone != QLatin1String("Z")) {
        // Without the colon the hours are the first two digits and the minutes the next two;
        // missing minutes read as 0. The sign applies to both: "-03:30" is -(10800 + 1800) =
        // -12600 seconds.
        const QString digits = zone.mid(1).remove(u':');
        offset = (digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60) * (zone.startsWith(u'-') ? -1 : 1);
    }
    // setTimeZone keeps the clock time and only changes the zone it is read in. Without it the
    // parsed time would count in the local zone of the machine that runs the test.
    at.setTimeZone(QTimeZone(offset));
    // QDateTime keeps no more than milliseconds, so the fraction is compared as text. The probe
    // with nine fractional digits would otherwise match a value cut to three.
    QString fraction = match.captured(3);
    // Engines pad fractions to the column's precision: .5 comes back from a DATETIME(6) as
    // .500000.
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    return QString::number(at.toSecsSinceEpoch()) + u'.' + fraction;
}

// Empty when `now` is the value `then` was; otherwise what changed.
QString change(const Held &then, const Held &now, Judge judge)
{
    // NULL equals only NULL under every judge, so a NULL that arrives as an empty text is a
    // change, and so is the reverse.
    if (then.null || now.null)
        return then.null == now.null ? QString() : then.shown() + QStringLiteral(" became ") + now.shown();
    const QString a = QString::fromUtf8(then.bytes);
    const QString b = QString::fromUtf8(now.bytes);
    bool same = false;
    switch (judge) {
    // The bytes are compared undecoded, and a text that arrives as a binary value fails even when
    // its bytes are equal.
    case Judge::text: same = !now.binary && then.bytes == now.bytes; break;
    // The binary flag is not compared here, so the same bytes pass whether they are read as text
    // or as binary.
    case Judge::bytes: same = then.bytes == now.bytes; break;
    case Judge::number: same = numberKey(a) == numberKey(b); break;
    case Judge::floating: same = doubleKey(a) == doubleKey(b); break;
    // The first truth(a) asks whether the text was read at all, not whether it is true. Without it
    // two unreadable texts would compare equal as two empty optionals.
    case Judge::boolean: same = truth(a) && truth(a) == truth(b); break;
    case Judge::instant: same = instantKey(a) == instantKey(b); break;
    case Judge::json:
        // Comparing parsed documents ignores spacing and the order of keys, which jsonb does not
        // keep. Text that fails to parse gives a null document, so the first test stops two
        // unparsable texts from passing as equal.
        same = !QJsonDocument::fromJson(then.bytes).isNull()
            && QJsonDocument::fromJson(then.bytes) == QJsonDocument::fromJson(now.bytes);
        break;
    }
    return same ? QString() : then.shown() + QStringLiteral(" became ") + now.shown();
}

// Empty when the engine the value starts on reads it back as expected.
QString originFault(const Probe &probe, const Held &left)
{
    // The first read is the reference for all later comparisons, so a value misread at the start
    // would otherwise go unnoticed. Probes without an expected text are not checked here.
    if (probe.expected.isEmpty())
        return QString();
    Held expected;
    expected.null = false;
    expected.bytes = probe.expected.toUtf8();
    const QString changed = change(expected, left, probe.judge);
    return changed.isEmpty() ? QString() : QStringLiteral("reads back as ") + left.shown() + QStringLiteral(", not ") + probe.expected;
}

// A refusal must say which value it refuses.
bool namesRowAndColumn(const QString &message)
{
    // Each probe table holds a single row, so the row to name is always row 1. Case is ignored
    // because a message may begin with "Row 1".
    return message.contains(kColumn) && message.contains(QStringLiteral("row 1"), Qt::CaseInsensitive);
}

// ---- the engines

struct Stop {
    std::unique_ptr<ConnectedTabs> tabs;
    std::optional<QString> schema;
    // Names handed out by newTable, which the destructor drops, whether or not a table was ever
    // made under them.
    QStringList tables;

    explicit Stop(Engine engine) : tabs(ConnectedTabs::open(engine))
    {
        // On MariaDB the selected database takes the place of the schema. With no tabs it stays
        // unset, and the tests check tabs before they use the stop.
        if (tabs)
            schema = engine == Engine::mariadb ? tabs->session->selectedDatabase() : tabs->schema;
    }
    ~Stop()
    {
        if (!tabs || !tabs->session->connection())
            return;
        // IF EXISTS is needed because a name is listed before its table exists, and because the
        // INSERT file case renames a table away from its listed name.
        for (const QString &table : tables)
            runTask(tabs->session->run(QStringLiteral("DROP TABLE IF EXISTS ") + name(table), std::nullopt, nullptr, false));
    }

    TableRef ref(const QString &table) const { return TableRef{schema, table, false}; }
    QString name(const QString &table) const { return tabs->session->dialect().qualifiedName(ref(table)); }
    QString newTable()
    {
        // The name is recorded before anything is created, so a table is dropped even when an
        // assertion ends the test or a move fails halfway.
        tables.append(uniqueName(QStringLiteral("probe_")));
        return tables.last();
    }

    // The first error of a script, or "".
    QString run(const QString &sql) const
    {
        // Only errors the statements return are reported. Callers that drop the answer see a
        // failed statement later, when held() reads the table.
        for (const QueryResult &result : runTask(tabs->session->run(sql, std::nullopt, nullptr, false))) {
            if (result.error)
                return result.error->message;
        }
        return QString();
    }

    // The one value of a table, read as exports and copies read it.
    Held held(const QString &table) const
    {
        // Stays NULL when the row is there but has neither binary nor text content.
        Held out;
        try {
            TableRowReader reader(*tabs->session, TableReadRequest{ref(table), {kColumn}, std::nullopt, {}});
            const QueryResult page = runTask(reader.nextPage());
            // A missing or doubled row becomes a value of its own, such as "(0 rows)", so change()
            // reports it, even for the NULL probe.
            if (page.rows.size() != 1) {
                out = {false, false, "(" + QByteArray::number(page.rows.size()) + " rows)"};
            } else if (const std::optional<QByteArray> bytes = reader.binaryCells().bytes(page.rows, 0, 0)) {
                // Binary cells are asked first and keep their raw bytes; only a cell that is not
                // binary is taken as text.
                out = {false, true, *bytes};
            } else if (const std::optional<QByteArrayView> text = page.rows.utf8(0, 0)) {
                out = {false, false, text->toByteArray()};
            }
        } catch (const DatabaseError &error) {
            // A failed read becomes the value too, so it shows up as a change in the list of
            // faults and the other probes still run.
            out = {false, false, "(unread: " + error.message.toUtf8() + ")"};
        }
        return out;
    }
};

} // namespace

// ---- table transfer along both chains

class ChainProbeTransfer : public ::testing::TestWithParam<QList<Engine>> {};

TEST_P(ChainProbeTransfer, EveryValueArrivesOrIsRefusedNamingRowAndColumn)
{
    const QList<Engine> chain = GetParam();
    // One stop per engine, even when the chain comes back to it: the last hop then writes a new
    // table through the same session the first one used.
    std::map<Engine, std::unique_ptr<Stop>> stops;
    for (const Engine engine : chain) {
        if (!stops.count(engine)) {
            stops[engine] = std::make_unique<Stop>(engine);
            MARLOX_REQUIRE_ENGINE(stops[engine]->tabs, engine);
        }
    }
    // Faults are collected and reported together at the end, so one bad value does not hide the
    // others.
    QStringList faults;
    for (const Probe &probe : probes()) {
        const Origin &origin = probe.on(chain.first());
        if (origin.type.isEmpty())
            continue;
        Stop &first = *stops[chain.first()];
        QString table = first.newTable();
        // The names and the literal go into the text in one arg call for each statement, so a
        // percent sign inside a value is not taken for a placeholder.
        const QString made = first.run(QStringLiteral("CREATE TABLE %1 (%2 %3)")
                                           .arg(first.name(table), first.tabs->session->dialect().quoteIdentifier(kColumn), origin.type)
                                       + QStringLiteral("; INSERT INTO %1 VALUES (%2)").arg(first.name(table), origin.literal));
        // A literal the engine will not take ends the whole test here, because there is no value
        // to follow; the stops still drop their tables.
        ASSERT_EQ(made, QString()) << probe.name.toStdString();
        const Held left = first.held(table);
        if (const QString shown = originFault(probe, left); !shown.isEmpty()) {
            faults.append(probe.name + QStringLiteral(", on ") + engineName(chain.first()) + QStringLiteral(": ") + shown);
            continue;
        }
        Stop *from = &first;
        for (qsizetype hop = 1; hop < chain.size(); ++hop) {
            Stop &to = *stops[chain[hop]];
            const QString next = to.newTable();
            // The target name is new, so the transfer has to create the table, and its choice of
            // column type is tested along with the value.
            TableTransfer transfer(*from->tabs->session, from->ref(table));
            transfer.setTarget(to.tabs->session);
            transfer.setTargetSchema(to.schema.value_or(QString()));
            transfer.setTargetName(next);
            runTask(transfer.run());
            const QString path = QStringLiteral("%1 → %2").arg(engineName(chain[hop - 1]), engineName(chain[hop]));
            // A refusal that names the row and the column is an accepted end of the chain; any
            // other is a fault. Either way nothing arrived that a further hop could copy.
            if (transfer.error()) {
                if (!namesRowAndColumn(transfer.error()->message))
                    faults.append(probe.name + QStringLiteral(", ") + path + QStringLiteral(": refused without naming it: ")
                                  + transfer.error()->message.left(200));
                break;
            }
            // Compared with the value that left the first engine, not with the previous hop, so
            // small changes cannot add up unseen along the chain.
            const QString changed = change(left, to.held(next), probe.judge);
            if (!changed.isEmpty()) {
                faults.append(probe.name + QStringLiteral(", ") + path + QStringLiteral(": ") + changed);
                break;
            }
            // The session and the table name must move on together, since the next transfer reads
            // this table through this session.
            from = &to;
            table = next;
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Chains, ChainProbeTransfer,
                         ::testing::Values(QList<Engine>{Engine::sqlite, Engine::postgres, Engine::mariadb, Engine::sqlite},
                                           QList<Engine>{Engine::postgres, Engine::mariadb, Engine::sqlite, Engine::postgres}),
                         [](const testing::TestParamInfo<QList<Engine>> &info) {
                             // GoogleTest needs unique test names. The two chains start on
                             // different engines; another chain with the same start would need
                             // more in its name.
                             return std::string("From") + engineName(info.param.first());
                         });

// ---- files exported and imported on each engine

struct FileCase {
    Engine engine;
    Exporters::Format format;
};

class ChainProbeFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(ChainProbeFiles, EveryValueReadsBackOrIsRefusedNamingRowAndColumn)
{
    const auto [engine, format] = GetParam();
    Stop stop(engine);
    MARLOX_REQUIRE_ENGINE(stop.tabs, engine);
    // One folder serves all probes, since each file is named after its own unique table.
    QTemporaryDir folder;
    QStringList faults;
    for (const Probe &probe : probes()) {
        const Origin &origin = probe.on(engine);
        if (origin.type.isEmpty())
            continue;
        const QString table = stop.newTable();
        const QString column = stop.tabs->session->dialect().quoteIdentifier(kColumn);
        ASSERT_EQ(stop.run(QStringLiteral("CREATE TABLE %1 (%2 %3); INSERT INTO %1 VALUES (%4)")
                               .arg(stop.name(table), column, origin.type, origin.literal)),
                  QString())
            << probe.name.toStdString();
        const Held left = stop.held(table);
        // A value the engine already misreads is reported once and not exported, as its file would
        // prove nothing about the export.
        if (const QString shown = originFault(probe, left); !shown.isEmpty()) {
            faults.append(probe.name + QStringLiteral(": ") + shown);
            continue;
        }
        const QString path = folder.filePath(table + u'.' + ExportRun::fileExtension(format));
        auto tab = stop.tabs->tableTab(table);
        {
            ExportRun run(tab.get(), format, std::nullopt);
            runTask(run.exportTo(path));
            // A run that is not done leaves no file worth importing. When it gives no error
            // either, the empty message names nothing and counts as a fault.
            if (!run.done()) {
                if (!namesRowAndColumn(run.error().value_or(QString())))
                    faults.append(probe.name + QStringLiteral(": export refused without naming it: ")
                                  + run.error().value_or(QString()));
                continue;
            }
        }
        QString refusal;
        const QString back = stop.newTable();
        // An INSERT file carries its table's name, while CSV and TSV files go into any table. Both
        // branches leave the result under the name in back, so the check below is the same for
        // them.
        if (format == Exporters::Format::insert) {
            // The file names the table it came from: empty it and run the file.
            stop.run(QStringLiteral("DELETE FROM ") + stop.name(table));
            refusal = stop.run(QString::fromUtf8(contents(path)));
            // PostgreSQL takes only a bare name after RENAME TO, hence quoteIdentifier and not the
            // qualified name. The original name is then free, which the drop at the end allows
            // for.
            stop.run(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(stop.name(table), stop.tabs->session->dialect().quoteIdentifier(back)));
        } else {
            // The new table repeats the original column type, so the import converts the text for
            // the same type the value was exported from.
            stop.run(QStringLiteral("CREATE TABLE %1 (%2 %3)").arg(stop.name(back), column, origin.type));
            CSVImport import(*stop.tabs->session, path, stop.ref(back));
            runTask(import.appear());
            runTask(import.run());
            if (import.error())
                refusal = import.error()->message;
        }
        // Covers both branches: an error from running the INSERT file or from the import. A
        // refusal that names its place passes, and the table is not read.
        if (!refusal.isEmpty()) {
            if (!namesRowAndColumn(refusal))
                faults.append(probe.name + QStringLiteral(": refused without naming it: ") + refusal.left(200));
            continue;
        }
        const QString changed = change(left, stop.held(back), probe.judge);
        if (!changed.isEmpty())
            faults.append(probe.name + QStringLiteral(": ") + changed);
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// Every engine is paired with every format, nine cases in all; a new engine or format has to be
// added here by hand.
INSTANTIATE_TEST_SUITE_P(
    Files, ChainProbeFiles,
    ::testing::Values(FileCase{Engine::sqlite, Exporters::Format::csv}, FileCase{Engine::sqlite, Exporters::Format::tsv},
                      FileCase{Engine::sqlite, Exporters::Format::insert}, FileCase{Engine::postgres, Exporters::Format::csv},
                      FileCase{Engine::postgres, Exporters::Format::tsv}, FileCase{Engine::postgres, Exporters::Format::insert},
                      FileCase{Engine::mariadb, Exporters::Format::csv}, FileCase{Engine::mariadb, Exporters::Format::tsv},
                      FileCase{Engine::mariadb, Exporters::Format::insert}),
    [](const testing::TestParamInfo<FileCase> &info) {
        // Any format other than CSV and TSV is named "Insert", so adding a fourth one needs its
        // own name to keep the test names unique.
        const char *format = info.param.format == Exporters::Format::csv ? "CSV"
            : info.param.format == Exporters::Format::tsv                ? "TSV"
                                                                         : "Insert";
        return std::string(engineName(info.param.engine)) + format;
    });
