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

// Reads, over a connection of its own, the locks one PostgreSQL backend holds, and notes
// their number each time it is asked.
class LockCounter {
public:
    explicit LockCounter(const ConnectedTabs &tabs)
        : m_observer(openPostgresEngine()),
          m_pid(tabs.exec(QStringLiteral("SELECT pg_backend_pid()")).first().rows.value(0, 0).value_or(QString()))
    {
    }

    void count()
    {
        const SqlOutcome held = m_observer->run(
            QStringLiteral("SELECT sum(n), string_agg(n || ' ' || kind, ', ' ORDER BY kind) FROM (SELECT count(*) AS n, "
                           "locktype || ' ' || mode AS kind FROM pg_locks WHERE pid = %1 GROUP BY 2) AS held")
                .arg(m_pid));
        ASSERT_EQ(held.error, QString());
        counts.append(held.rows.value(0).value(0).value_or(QString()).toInt());
        if (first.isEmpty())
            first = held.rows.value(0).value(1).value_or(QString());
        last = held.rows.value(0).value(1).value_or(QString());
    }

    QList<int> counts;
    QString first; // what the first count saw, for the message of a failure
    QString last;

private:
    std::unique_ptr<SqlEngine> m_observer;
    QString m_pid;
};

QByteArray numberedFile(int rows)
{
    QByteArray text = "id,name\n";
    text.reserve(rows * 16);
    for (int i = 1; i <= rows; ++i)
        text += QByteArray::number(i) + ",name " + QByteArray::number(i) + '\n';
    return text;
}

} // namespace

// Every batch of a PostgreSQL import runs from a savepoint, so that a refused one can be
// searched for its row. A savepoint kept to the end holds a lock of its own, and the
// server's lock table, shared by every session, runs out after some tens of thousands:
// a large import failed with "out of shared memory". Each is let go once its batch is in.
TEST(BatchLocks, APostgreSQLImportHoldsAsManyLocksAtItsLastBatchAsAtItsFirst)
{
    constexpr int kRows = 200000;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("many.csv"));
    writeFile(path, numberedFile(kRows));
    for (const bool autoCommit : {true, false}) {
        SCOPED_TRACE(autoCommit ? "auto-commit" : "auto-commit off");
        auto tabs = ConnectedTabs::postgres(QStringLiteral("CREATE TABLE @.many (id bigint PRIMARY KEY, name text)"));
        MARLOX_REQUIRE_PG_TABS(tabs);
        LockCounter locks(*tabs);
        tabs->session->setAutoCommit(autoCommit);

        CSVImport import(*tabs->session, path, TableRef{tabs->schema, QStringLiteral("many"), false});
        QObject::connect(&import, &CSVImport::importedChanged, [&] {
            if (import.importing() && import.imported() > 0)
                locks.count();
        });
        runTask(import.appear());
        runTask(import.run());
        ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
        EXPECT_EQ(import.imported(), kRows);
        ASSERT_EQ(locks.counts.size(), kRows / CSVImport::kBatchRows);
        EXPECT_EQ(locks.counts.last(), locks.counts.first())
            << "first batch: " << locks.first.toStdString() << "\nlast batch: " << locks.last.toStdString();
        EXPECT_EQ(*std::max_element(locks.counts.cbegin(), locks.counts.cend()), locks.counts.first());
        const TableRef many{tabs->schema, QStringLiteral("many"), false};
        EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*), sum(id) FROM ") + tabs->session->dialect().qualifiedName(many))
                      .first()
                      .rows.at(0)
                      .values,
                  (TextRow{QString::number(kRows), QString::number(qint64(kRows) * (kRows + 1) / 2)}));
    }
}

// A copy into PostgreSQL goes through the same batches: its locks stay as few.
TEST(BatchLocks, ACopyIntoPostgreSQLHoldsAsManyLocksAtItsLastBatchAsAtItsFirst)
{
    auto target = ConnectedTabs::postgres(QString());
    MARLOX_REQUIRE_PG_TABS(target);
    auto source = ConnectedTabs::sqlite(
        QStringLiteral("CREATE TABLE rows (id INTEGER PRIMARY KEY, name TEXT);"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                       "INSERT INTO rows SELECT i, 'name ' || i FROM n"));
    LockCounter locks(*target);

    TableTransfer transfer(*source->session, TableRef{std::nullopt, QStringLiteral("rows"), false});
    transfer.setTarget(target->session);
    transfer.setTargetSchema(*target->schema);
    QObject::connect(&transfer, &TableTransfer::copiedChanged, [&] {
        if (transfer.running() && transfer.copied() > 0)
            locks.count();
    });
    runTask(transfer.run());
    ASSERT_FALSE(transfer.error()) << transfer.error()->message.toStdString();
    EXPECT_EQ(transfer.copied(), 20000);
    ASSERT_GE(locks.counts.size(), 40);
    EXPECT_EQ(locks.counts.last(), locks.counts.first())
        << "first batch: " << locks.first.toStdString() << "\nlast batch: " << locks.last.toStdString();
    const TableRef copied{target->schema, QStringLiteral("rows"), false};
    EXPECT_EQ(target->exec(QStringLiteral("SELECT count(*) FROM ") + target->session->dialect().qualifiedName(copied))
                  .first()
                  .rows.value(0, 0),
              QStringLiteral("20000"));
}
