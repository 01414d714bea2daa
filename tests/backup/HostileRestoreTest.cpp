// Values that break naive code through every way a database is saved and restored here:
// the program's own backup and restore, and a dump made by the engine's own tool
// (`pg_dump` in plain SQL, with COPY and with INSERT statements; `mariadb-dump` with its
// blobs as escaped strings and as hexadecimal) restored by the program. The restored
// table holds the bytes of every value: texts with line ends, NULs where the engine keeps
// them, characters beyond 16 bits, backslashes and quotes, 100,000 characters; binary
// values with every byte; the 64-bit integer limits; a code with leading zeros; times.
#include "BackupTestSupport.h"

#include "session/SessionTestSupport.h"
#include "support/SqlEngines.h"

#include <QCryptographicHash>
#include <QProcess>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// The 256 byte values in order, four times over, 1,024 bytes in all. The cast keeps the low eight
// bits, so 255 goes in as the byte FF even where char is signed.
QByteArray everyByte()
{
    QByteArray bytes;
    for (int repeat = 0; repeat < 4; ++repeat)
        for (int value = 0; value < 256; ++value)
            bytes.append(char(value));
    return bytes;
}

// One row as it is written to the table and as it is expected back; the setup SQL and
// expectedSummary both read it.
struct Row {
    // No value stands for SQL NULL, an empty array for an empty text. The two must come back as
    // different things.
    std::optional<QByteArray> text;
    std::optional<QByteArray> binary;
    // Kept as text with leading zeros, so a detour through a number would show: 007 would come
    // back as 7.
    QString code;
    QString number;
    // Written exactly as both summaries print it: no fraction when it is zero, otherwise six
    // digits. PostgreSQL drops trailing zeros of a fraction and the MariaDB query does not, so a
    // fraction ending in 0 would match only one of them.
    QString time;
    // The fifth row's text is 18 bytes of UTF-8 and its binary value 6, so 6250 repeats give
    // 112,500 and 37,500 bytes.
    int repeat = 1; // times the text and the binary value stand in a row
};

// By id from 1. PostgreSQL text holds no NUL, so its rows lack the texts that do.
QList<Row> rows(bool textMayHoldNul)
{
    // The texts hold what a restore could take for syntax: \. ends COPY data, \N is its NULL, and
    // \restrict and \! are psql commands if a value's line is ever read as one. 2026-03-29 02:30
    // does not exist on central European clocks and 2026-11-01 01:30 comes twice on those of the
    // United States, so a conversion through local time could move them.
    QList<Row> out = {
        {QByteArray("it's \"quoted\"\r\nand\rcr\n\\. \\N \\\\ \t"), QByteArray(1, '\0'), QStringLiteral("007"),
         QStringLiteral("-9223372036854775808"), QStringLiteral("2026-03-29 02:30:00.123456")},
        {QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467 \U0001D11E e\u0301 \u05E9\u05DC\u05D5\u05DD \u202Eevil\u202C")
             .toUtf8(),
         everyByte(), QStringLiteral("0012345"), QStringLiteral("9223372036854775807"),
         QStringLiteral("1999-12-31 23:30:00")},
        {QByteArray(), QByteArray(), QStringLiteral(""), QStringLiteral("0"), QStringLiteral("1970-01-01 00:00:00")},
        {std::nullopt, std::nullopt, QStringLiteral("00501"), QStringLiteral("-1"), QStringLiteral("2026-11-01 01:30:00")},
        {QStringLiteral("ab\"c'\\\r\n\t\U0001F600 007 ").toUtf8(), QByteArray("\0'\\\"\r\n", 6), QStringLiteral("0"),
         QStringLiteral("1"), QStringLiteral("2000-02-29 12:34:56.000001"), 6250},
        {QByteArray("\\restrict x\n\\! echo\n\\.\n;\nUSE other;\n-- c\n/*! x */"), QByteArray("\\.\n"), QStringLiteral("1"),
         QStringLiteral("2"), QStringLiteral("2024-02-29 00:00:00")},
    };
    // Appended last, so the other rows keep the ids 1 to 6 in both engines and this one is 7. The
    // lengths are given because a plain C string would end at its first NUL.
    if (textMayHoldNul)
        out.append({QByteArray("a\0b\0\r\n'\\", 8), QByteArray("\0\0", 2), QStringLiteral("2"), QStringLiteral("3"),
                    QStringLiteral("2024-03-01 00:00:00")});
    return out;
}

// Matches the queries' coalesce(md5(...), 'NULL'): a missing value gives the word NULL, while an
// empty one gives the digest of no bytes. Digests also keep line ends and separators of the values
// out of the summary.
QString md5(const std::optional<QByteArray> &bytes)
{
    return bytes ? QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Md5).toHex()) : QStringLiteral("NULL");
}

// What the summary queries below answer for `rows`, one line a row.
QString expectedSummary(const QList<Row> &rows)
{
    QStringList lines;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Repeats the unit here as the server did in the setup, so the digest is that of the whole
        // stored value; NULL stays NULL.
        const auto whole = [&](const std::optional<QByteArray> &unit) {
            return unit ? std::optional<QByteArray>(unit->repeated(rows[i].repeat)) : std::nullopt;
        };
        // The fourth row gives 4|NULL|NULL|00501|-1|2026-11-01 01:30:00. An empty code leaves two
        // bars side by side, as concat_ws does, which skips NULLs but not empty strings.
        lines.append(QStringList{QString::number(i + 1), md5(whole(rows[i].text)), md5(whole(rows[i].binary)), rows[i].code,
                                 rows[i].number, rows[i].time}
                         .join(u'|'));
    }
    return lines.join(u'\n');
}

// Each row's values, the texts and binary values by their MD5 digests.
const QString kPostgresSummary =
    QStringLiteral("SELECT string_agg(concat_ws('|', id, coalesce(md5(convert_to(t, 'UTF8')), 'NULL'), "
                   "coalesce(md5(b), 'NULL'), z, big, ts::text), E'\\n' ORDER BY id) FROM %1");
// The length limit is raised so that group_concat cannot cut the joined rows short. The IF leaves
// out a zero fraction, as PostgreSQL's text form does. QString::arg replaces only %1 here and
// passes date_format's own %Y or %f through.
const QString kMariaDBSummary =
    QStringLiteral("SET SESSION group_concat_max_len = 1000000; "
                   "SELECT group_concat(concat_ws('|', id, coalesce(md5(t), 'NULL'), coalesce(md5(b), 'NULL'), z, big, "
                   "IF(microsecond(ts) = 0, date_format(ts, '%Y-%m-%d %H:%i:%s'), date_format(ts, '%Y-%m-%d %H:%i:%s.%f'))) "
                   "ORDER BY id SEPARATOR ';') FROM %1");

// Hexadecimal digits need no escaping in either engine, so the setup does not depend on the
// quoting rules that the restores are tested for.
QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// Restores `file` on a connection to `database` with the program's Restore.
void restoreInto(AppHarness &harness, ConnectionConfig config, const QString &password, const QString &file)
{
    // The PostgreSQL test passes a copy of the source's config, id included; a new id makes this a
    // connection of its own.
    config.id = QUuid::createUuid();
    Session *to = harness.add(config, password);
    connectOrFail(to);
    BackupModel restore(*to, true);
    restore.setFilePath(file);
    restore.setConfirmed(true);
    runToEnd(restore);
    // EXPECT rather than ASSERT, so the loops in the tests go on to the other files after a failed
    // one.
    EXPECT_TRUE(restore.finished()) << restore.log().toStdString();
}

} // namespace

TEST(HostileRestore, PostgresValuesComeBackFromTheProgramsBackupAndFromPgDump)
{
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    AppHarness harness;
    QTemporaryDir dir;
    // Declared after the harness and so destroyed before it: the databases are dropped while
    // sessions may still be connected, which the drop's FORCE allows for.
    PostgresDatabases databases(*pg);
    const QString original = databases.create(QStringLiteral("marlox_hostile"));
    const QList<Row> values = rows(false);
    // The superuser runs this SQL, so the table is handed to the test user, as whom the backup and
    // pg_dump read it.
    QString setup = QStringLiteral("CREATE TABLE hostile (id int PRIMARY KEY, t text, b bytea, z varchar(10), big bigint, "
                                   "ts timestamp(6)); ALTER TABLE hostile OWNER TO %1;")
                        .arg(pg->user);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const Row &row = values[i];
        // The server does the repeating. Spelled out, the fifth text would take 225,000
        // hexadecimal digits, more than the 128 KiB Linux allows in one program argument.
        // PostgreSQL's repeat works on text, so the binary value is repeated as digits and then
        // decoded.
        setup += QStringLiteral("INSERT INTO hostile VALUES (%1, %2, %3, '%4', %5, '%6');")
                     .arg(i + 1)
                     .arg(row.text ? QStringLiteral("repeat(convert_from('\\x%1'::bytea, 'UTF8'), %2)").arg(hex(*row.text)).arg(row.repeat)
                                   : QStringLiteral("NULL"),
                          row.binary ? QStringLiteral("decode(repeat('%1', %2), 'hex')").arg(hex(*row.binary)).arg(row.repeat)
                                     : QStringLiteral("NULL"),
                          row.code, row.number, row.time);
    }
    postgresAdmin(*pg, setup, original);
    const QString summary = kPostgresSummary.arg(QStringLiteral("hostile"));
    // Checks the setup and the query themselves first; otherwise a wrong value written here would
    // look like a fault of the restore.
    ASSERT_EQ(postgresAdmin(*pg, summary, original).trimmed(), expectedSummary(values));

    ConnectionConfig source = postgresConfig(*pg);
    source.database = original;
    Session *from = harness.add(source, pg->password);
    connectOrFail(from);
    const QString backup = dir.filePath(QStringLiteral("own.dump"));
    {
        BackupModel model(*from, false);
        model.setFilePath(backup);
        runToEnd(model);
        ASSERT_TRUE(model.finished()) << model.log().toStdString();
    }
    // Connects as the test user, to whom the table belongs. --no-owner leaves the ownership
    // commands out of the script, so what it creates belongs to whoever restores it.
    const auto pgDump = [&](const QStringList &options, const QString &file) {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), pg->password);
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("pg_dump"), QStringList{QStringLiteral("--no-owner"), QStringLiteral("-f"), file} + options +
                                                  QStringList{pg->keywords() + QStringLiteral(" dbname=") + original});
        EXPECT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    };
    const QString copyDump = dir.filePath(QStringLiteral("copy.sql"));
    // Without options pg_dump writes the rows as COPY data, where line ends and backslashes are
    // escaped and a line holding only \. ends the table.
    pgDump({}, copyDump);
    const QString insertDump = dir.filePath(QStringLiteral("inserts.sql"));
    // Here the same values stand in quoted literals, with their line ends as they are, so one
    // statement runs over several lines.
    pgDump({QStringLiteral("--inserts")}, insertDump);

    for (const QString &file : {backup, copyDump, insertDump}) {
        SCOPED_TRACE(file.toStdString());
        // A new database for each file, so rows left by one restore cannot make the next one pass.
        const QString fresh = databases.create(QStringLiteral("marlox_back"));
        ConnectionConfig target = source;
        target.database = fresh;
        restoreInto(harness, target, pg->password, file);
        // Read back with psql rather than through the program, so an error in the program's own
        // reading cannot hide one in its restore.
        EXPECT_EQ(postgresAdmin(*pg, summary, fresh).trimmed(), expectedSummary(values));
    }
}

TEST(HostileRestore, MariaDBValuesComeBackFromTheProgramsBackupAndFromMariaDBDump)
{
    const auto my = mysqlServer();
    MARLOX_REQUIRE_SERVICE(my, "MARLOX_TEST_MYSQL");
    AppHarness harness;
    QTemporaryDir dir;
    const QString original = uniqueName("marlox_hostile");
    QStringList databases{original};
    // Captures the list by reference, so databases added later in the loop are dropped too. It
    // also runs when an ASSERT leaves the test early.
    const auto cleanup = qScopeGuard([&] {
        for (const QString &database : std::as_const(databases))
            mariadbClient(*my, my->database, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database));
    });
    mariadbClient(*my, my->database, QStringLiteral("CREATE DATABASE %1").arg(original));
    // MariaDB keeps NUL in text, so this test has the seventh row as well.
    const QList<Row> values = rows(true);
    QString setup = QStringLiteral("CREATE TABLE hostile (id int PRIMARY KEY, t longtext CHARACTER SET utf8mb4, b longblob, "
                                   "z varchar(10), big bigint, ts datetime(6));");
    for (qsizetype i = 0; i < values.size(); ++i) {
        const Row &row = values[i];
        // The _utf8mb4 prefix makes the hexadecimal literal text in that character set; without it
        // the literal is a binary string, as the blob column wants. repeat takes both, so nothing
        // is decoded afterwards.
        setup += QStringLiteral("INSERT INTO hostile VALUES (%1, %2, %3, '%4', %5, '%6');")
                     .arg(i + 1)
                     .arg(row.text ? QStringLiteral("repeat(_utf8mb4 X'%1', %2)").arg(hex(*row.text)).arg(row.repeat) : QStringLiteral("NULL"),
                          row.binary ? QStringLiteral("repeat(X'%1', %2)").arg(hex(*row.binary)).arg(row.repeat) : QStringLiteral("NULL"),
                          row.code,
                          row.number, row.time);
    }
    mariadbClient(*my, original, setup);
    const QString summary = kMariaDBSummary.arg(QStringLiteral("hostile"));
    // Lines a row, as in the PostgreSQL summary: the client prints a line feed as \n.
    const auto summaryOf = [&](const QString &database) {
        // No field can hold a semicolon, as the values are digests, digits and times, so each one
        // replaced is a separator.
        return mariadbClient(*my, database, summary).trimmed().replace(u';', u'\n');
    };
    ASSERT_EQ(summaryOf(original), expectedSummary(values));

    const ConnectionConfig source = mariaDBConfig(*my, original);
    Session *from = harness.add(source, my->password);
    connectOrFail(from);
    const QString backup = dir.filePath(QStringLiteral("own.sql"));
    {
        BackupModel model(*from, false);
        model.setFilePath(backup);
        runToEnd(model);
        ASSERT_TRUE(model.finished()) << model.log().toStdString();
    }
    const QString plainDump = dir.filePath(QStringLiteral("dump.sql"));
    // Given as a plain argument, without --databases, the database is not named by a USE in the
    // dump, so the file can be restored into another one.
    mariadbDump(*my, {QStringLiteral("--"), original}, plainDump);
    const QString hexDump = dir.filePath(QStringLiteral("hex.sql"));
    // --hex-blob changes only the binary column, to 0x literals; the texts are still escaped
    // strings.
    mariadbDump(*my, {QStringLiteral("--hex-blob"), QStringLiteral("--"), original}, hexDump);

    for (const QString &file : {backup, plainDump, hexDump}) {
        SCOPED_TRACE(file.toStdString());
        const QString fresh = uniqueName(QStringLiteral("marlox_back"));
        // Listed before it is created, so the cleanup covers it whatever happens next.
        databases.append(fresh);
        mariadbClient(*my, my->database, QStringLiteral("CREATE DATABASE %1").arg(fresh));
        restoreInto(harness, mariaDBConfig(*my, fresh), my->password, file);
        EXPECT_EQ(summaryOf(fresh), expectedSummary(values));
    }
}
