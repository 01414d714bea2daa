#include "session/EditFixture.h"
#include "session/TabTestSupport.h"
#include "support/EventWait.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <functional>

using namespace marlox;
using namespace marlox::test;

namespace {

// A failure the server reports only late in an apply (at COMMIT, or at a statement after
// others succeeded), how to provoke it and how to take its cause away again.
struct LateFailure {
    const char *name;
    Engine engine;
    QString columns;
    // Stages the edit that will fail, and sets up the cause outside the session.
    std::function<void(EditFixture &)> provoke;
    std::function<void(EditFixture &)> removeCause;
};

QString quoted(const EditFixture &fixture)
{
    return fixture.other->dialect().quoteIdentifier(fixture.name);
}

QList<LateFailure> lateFailures()
{
    const QString plain = QStringLiteral("id INTEGER PRIMARY KEY, v TEXT");
    return {
        {"PostgresDeferredUniqueAtCommit", Engine::postgres,
         QStringLiteral("id INTEGER PRIMARY KEY, v TEXT UNIQUE DEFERRABLE INITIALLY DEFERRED"),
         [](EditFixture &f) {
             f.tab->edit(f.row(QStringLiteral("1")), f.column(QStringLiteral("v")), QStringLiteral("two"));
         },
         [](EditFixture &f) { f.outside(QStringLiteral("UPDATE ") + quoted(f) + QStringLiteral(" SET v = 'zwei' WHERE id = 2")); }},
        {"SQLiteFileHeldByAReader", Engine::sqlite, plain,
         [](EditFixture &f) {
             // The session waits for the reader only briefly, so the COMMIT gives up.
             runTask(f.session->run(QStringLiteral("PRAGMA busy_timeout = 200"), std::nullopt, nullptr, false));
             f.tab->edit(f.row(QStringLiteral("1")), f.column(QStringLiteral("v")), QStringLiteral("changed"));
             f.outside(QStringLiteral("BEGIN"));
             f.outside(QStringLiteral("SELECT * FROM ") + quoted(f));
         },
         [](EditFixture &f) {
             f.outside(QStringLiteral("ROLLBACK"));
             // Nothing of the failed apply still holds the file: another writer gets in.
             f.outside(QStringLiteral("UPDATE ") + quoted(f) + QStringLiteral(" SET v = 'zwei' WHERE id = 2"));
         }},
        {"MariaDBDuplicateKeyAfterAnEarlierStatement", Engine::mariadb, plain,
         [](EditFixture &f) {
             f.tab->edit(f.row(QStringLiteral("3")), f.column(QStringLiteral("v")), QStringLiteral("changed"));
             f.tab->edit(f.row(QStringLiteral("1")), f.column(QStringLiteral("id")), QStringLiteral("2"));
         },
         [](EditFixture &f) { f.outside(QStringLiteral("DELETE FROM ") + quoted(f) + QStringLiteral(" WHERE id = 2")); }},
    };
}

struct Case {
    LateFailure failure;
    bool reversible;
};

class LateApplyFailure : public ::testing::TestWithParam<Case> {};

// Neither apply path may report a refused change as saved: the error comes back, the
// table keeps its rows, the edits stay staged and the connection is left outside any
// transaction, so that the same edits apply once the cause is gone.
TEST_P(LateApplyFailure, ReportsTheErrorKeepsTheEditsAndAppliesThemLater)
{
    const LateFailure &failure = GetParam().failure;
    const auto fixture = EditFixture::open(failure.engine, failure.columns,
                                           QStringLiteral("(1, 'one'), (2, 'two'), (3, 'three')"));
    MARLOX_REQUIRE_SERVICE(fixture, "MARLOX_TEST_PG / MARLOX_TEST_MYSQL");
    TabModel &tab = *fixture->tab;
    failure.provoke(*fixture);
    const PendingChanges staged = tab.pending();
    const QList<TextRow> before = fixture->dump();

    const std::optional<DatabaseError> error = runTask(tab.apply(GetParam().reversible));
    ASSERT_TRUE(error) << "the refused change was reported saved";
    EXPECT_FALSE(error->message.isEmpty());
    EXPECT_EQ(fixture->dump(), before);
    EXPECT_EQ(tab.pending(), staged);
    EXPECT_FALSE(fixture->session->inTransaction());
    EXPECT_TRUE(fixture->session->rowUndoHistory().isEmpty());
    EXPECT_EQ(fixture->keptEdits(), QStringList()) << "the history shows rolled-back changes as kept";
    EXPECT_TRUE(fixture->session->state().is(SessionState::connected));

    failure.removeCause(*fixture);
    const std::optional<DatabaseError> again = runTask(tab.apply(GetParam().reversible));
    ASSERT_FALSE(again) << again->message.toStdString();
    EXPECT_TRUE(tab.pending().isEmpty());
    EXPECT_NE(fixture->dump(), before);
    EXPECT_FALSE(fixture->session->inTransaction());
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const LateFailure &failure : lateFailures()) {
        all.push_back({failure, false});
        if (failure.engine != Engine::mariadb) // no saved undo on MariaDB
            all.push_back({failure, true});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Engines, LateApplyFailure, ::testing::ValuesIn(cases()), [](const auto &info) {
    return std::string(info.param.failure.name) + (info.param.reversible ? "Reversible" : "Plain");
});

// A SQLite table whose one row the user changed in a transaction of their own, with
// auto-commit off, waiting briefly on locks.
struct UserChange {
    std::unique_ptr<EditFixture> fixture;
    std::unique_ptr<TabModel> editor;
};

UserChange userChangeOnSQLite()
{
    UserChange change;
    change.fixture = EditFixture::open(Engine::sqlite, QStringLiteral("id INTEGER PRIMARY KEY, v TEXT"),
                                       QStringLiteral("(1, 'one')"));
    if (!change.fixture)
        return change;
    Session &session = *change.fixture->session;
    session.setAutoCommit(false);
    change.editor = queryTab(&session);
    runTask(session.run(QStringLiteral("PRAGMA busy_timeout = 200"), std::nullopt, nullptr, false));
    runTask(session.run(QStringLiteral("UPDATE ") + quoted(*change.fixture) + QStringLiteral(" SET v = 'mine'"),
                        std::nullopt, change.editor.get(), true));
    return change;
}

// The user's own COMMIT from the toolbar that SQLite refuses while another connection
// reads: the engine keeps the transaction for another try, and so does the session,
// which says so instead of throwing the user's work away for a passing lock.
TEST(RefusedUserCommit, KeepsATransactionTheEngineKeptOpenUntilTheCommitGoesThrough)
{
    const UserChange change = userChangeOnSQLite();
    const auto &fixture = change.fixture;
    ASSERT_TRUE(fixture);
    Session &session = *fixture->session;
    ASSERT_TRUE(session.inTransaction());
    fixture->outside(QStringLiteral("BEGIN"));
    fixture->outside(QStringLiteral("SELECT * FROM ") + quoted(*fixture));

    runTask(session.endTransaction(Session::TransactionKeyword::commit));
    EXPECT_TRUE(session.inTransaction());
    EXPECT_EQ(logTexts(session).last(),
              QStringLiteral("The commit did not complete; the transaction is still open. Commit again or roll back."));
    EXPECT_TRUE(session.state().is(SessionState::connected));
    EXPECT_EQ(fixture->dump(), (QList<TextRow>{{QStringLiteral("1"), QStringLiteral("one")}})) << "nothing committed yet";

    // The reader is done: the same transaction commits, with the user's change in it.
    fixture->outside(QStringLiteral("ROLLBACK"));
    runTask(session.endTransaction(Session::TransactionKeyword::commit));
    EXPECT_FALSE(session.inTransaction());
    EXPECT_EQ(logTexts(session).last(), QStringLiteral("Committed"));
    EXPECT_EQ(fixture->dump(), (QList<TextRow>{{QStringLiteral("1"), QStringLiteral("mine")}}));
    fixture->outside(QStringLiteral("UPDATE ") + quoted(*fixture) + QStringLiteral(" SET v = 'theirs'"));
    EXPECT_EQ(fixture->dump(), (QList<TextRow>{{QStringLiteral("1"), QStringLiteral("theirs")}}))
        << "the session holds no lock on the file";
}

// The same refusal, and the user rolls back instead: the change is gone and the file free.
TEST(RefusedUserCommit, ATransactionKeptOpenRollsBackOnRequest)
{
    const UserChange change = userChangeOnSQLite();
    const auto &fixture = change.fixture;
    ASSERT_TRUE(fixture);
    Session &session = *fixture->session;
    fixture->outside(QStringLiteral("BEGIN"));
    fixture->outside(QStringLiteral("SELECT * FROM ") + quoted(*fixture));
    runTask(session.endTransaction(Session::TransactionKeyword::commit));
    ASSERT_TRUE(session.inTransaction());

    runTask(session.endTransaction(Session::TransactionKeyword::rollback));
    EXPECT_FALSE(session.inTransaction());
    EXPECT_EQ(logTexts(session).last(), QStringLiteral("Rolled back"));
    fixture->outside(QStringLiteral("ROLLBACK"));
    fixture->outside(QStringLiteral("UPDATE ") + quoted(*fixture) + QStringLiteral(" SET v = 'theirs'"));
    EXPECT_EQ(fixture->dump(), (QList<TextRow>{{QStringLiteral("1"), QStringLiteral("theirs")}}));
}

// The user's COMMIT on PostgreSQL that does not go through, and what the session then
// knows: a refused COMMIT has ended the transaction, so it was rolled back, and no
// ROLLBACK is sent after it (a connection that goes right after the refusal is found
// by the next statement); or the connection went during the COMMIT itself and its
// outcome is unknown.
enum class Termination { none, beforeTheCommit, onceTheCommitIsAnswered };

struct CommitEnding {
    const char *name;
    bool violatesADeferredConstraint;
    Termination termination;
    QString says;
    bool lost;
};

void PrintTo(const CommitEnding &ending, std::ostream *out)
{
    *out << ending.name;
}

class FailedCommit : public ::testing::TestWithParam<CommitEnding> {};

TEST_P(FailedCommit, SaysWhatIsKnownAndMarksALostConnection)
{
    const CommitEnding &ending = GetParam();
    const std::unique_ptr<SqlEngine> outside = openPostgresEngine();
    QString backend;
    const auto terminate = [&] {
        // With a timeout the call waits until the backend has gone.
        const SqlOutcome ended =
            outside->run(QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(backend));
        EXPECT_EQ(ended.error, QString());
        EXPECT_EQ(ended.rows, (QList<TextRow>{{QStringLiteral("t")}}));
    };
    bool terminateOnCommit = false;
    TestConnectionOptions options;
    options.answered = [&](const QString &script) {
        if (terminateOnCommit && script == QStringLiteral("COMMIT")) {
            terminateOnCommit = false;
            terminate();
        }
    };
    const auto tabs = ConnectedTabs::postgres(
        QStringLiteral("CREATE TABLE @.t (id integer PRIMARY KEY, v text UNIQUE DEFERRABLE INITIALLY DEFERRED);"
                       "INSERT INTO @.t VALUES (1, 'one'), (2, 'two')"),
        options);
    MARLOX_REQUIRE_PG_TABS(tabs);
    ASSERT_TRUE(outside);
    Session &session = *tabs->session;
    const QString table = u'"' + *tabs->schema + QStringLiteral("\".t");
    // The fixture drops its schema through the session, which a lost connection cannot.
    const auto dropSchema = qScopeGuard([&] {
        if (!session.connection())
            outside->run(QStringLiteral("DROP SCHEMA \"%1\" CASCADE").arg(*tabs->schema));
    });
    backend = tabs->exec(QStringLiteral("SELECT pg_backend_pid()")).value(0).rows.value(0, 0).value_or(QString());
    ASSERT_FALSE(backend.isEmpty());

    session.setAutoCommit(false);
    const auto editor = tabs->queryTab(QString());
    const QString value = ending.violatesADeferredConstraint ? QStringLiteral("two") : QStringLiteral("changed");
    const QList<QueryResult> updated = runTask(session.run(
        QStringLiteral("UPDATE %1 SET v = '%2' WHERE id = 1").arg(table, value), std::nullopt, editor.get(), true));
    ASSERT_EQ(updated.size(), 1);
    ASSERT_FALSE(updated.first().error) << updated.first().error->message.toStdString();
    ASSERT_TRUE(session.inTransaction());
    // The tree's object and size reads run behind the setup; one still queued would be
    // the statement that finds the connection gone, between the COMMIT and its settling.
    ASSERT_TRUE(waitUntil([&] { return session.tableSizes().contains(TableRef{*tabs->schema, QStringLiteral("t")}); }));
    if (ending.termination == Termination::beforeTheCommit)
        terminate();
    terminateOnCommit = ending.termination == Termination::onceTheCommitIsAnswered;

    runTask(session.endTransaction(Session::TransactionKeyword::commit));
    const QStringList log = logTexts(session);
    EXPECT_TRUE(log.contains(ending.says)) << log.join(u'\n').toStdString();
    if (ending.termination == Termination::beforeTheCommit) {
        EXPECT_FALSE(log.contains(QStringLiteral("The commit failed; the transaction was rolled back.")))
            << "a rollback that did not happen is reported";
    }
    EXPECT_TRUE(tabs->sent(QStringLiteral("ROLLBACK")).isEmpty()) << "the server had ended the transaction already";
    if (ending.termination == Termination::onceTheCommitIsAnswered) {
        EXPECT_TRUE(session.state().is(SessionState::connected));
        EXPECT_THROW(runTask(session.run(QStringLiteral("SELECT 1"), std::nullopt, editor.get(), true)), DatabaseError);
    }
    EXPECT_FALSE(session.inTransaction());
    EXPECT_EQ(session.state().is(SessionState::failed), ending.lost) << "the session knows whether its connection is gone";
    EXPECT_EQ(!session.connection(), ending.lost);
    const SqlOutcome rows = outside->run(QStringLiteral("SELECT v FROM %1 ORDER BY id").arg(table));
    EXPECT_EQ(rows.rows, (QList<TextRow>{{QStringLiteral("one")}, {QStringLiteral("two")}})) << "nothing was committed";
}

INSTANTIATE_TEST_SUITE_P(
    Postgres, FailedCommit,
    ::testing::Values(
        CommitEnding{"RefusedAndRolledBack", true, Termination::none,
                     QStringLiteral("The commit failed; the transaction was rolled back."), false},
        CommitEnding{"RefusedAndTheConnectionLostRightAfter", true, Termination::onceTheCommitIsAnswered,
                     QStringLiteral("The commit failed; the transaction was rolled back."), true},
        CommitEnding{"ConnectionLostDuringTheCommit", false, Termination::beforeTheCommit,
                     QStringLiteral("The connection was lost during the commit, so whether the transaction was "
                                    "committed is unknown."),
                     true}),
    [](const auto &info) { return std::string(info.param.name); });

// A MariaDB table without transactions keeps what ran before a failure: the apply sheet
// says so beforehand, and afterwards exactly the changes that took effect are unstaged.
struct StorageEngine {
    const char *name;
    const char *tableOptions;
    std::optional<QString> nonTransactional;
};

class NonTransactionalTable : public ::testing::TestWithParam<StorageEngine> {};

// The rows of the tab's page as the grid shows them, without staged edits.
QList<TextRow> pageRows(const TabModel &tab)
{
    QList<TextRow> rows;
    if (!tab.result())
        return rows;
    const ResultRows &page = tab.result()->rows;
    for (qsizetype row = 0; row < page.size(); ++row) {
        TextRow values;
        for (qsizetype column = 0; column < page.cellCount(row); ++column)
            values.append(page.value(row, column));
        rows.append(values);
    }
    return rows;
}

TEST_P(NonTransactionalTable, WarnsBeforeApplyingAndUnstagesWhatTookEffect)
{
    const auto fixture = EditFixture::open(Engine::mariadb, QStringLiteral("id INTEGER PRIMARY KEY, v TEXT"),
                                           QStringLiteral("(1, 'one'), (2, 'two'), (3, 'three')"),
                                           QString::fromLatin1(GetParam().tableOptions));
    MARLOX_REQUIRE_SERVICE(fixture, "MARLOX_TEST_MYSQL");
    TabModel &tab = *fixture->tab;
    runTask(tab.loadMetadata());
    EXPECT_EQ(tab.nonTransactionalEngine(), GetParam().nonTransactional);
    EXPECT_EQ(tab.applyWarning().has_value(), GetParam().nonTransactional.has_value());
    if (GetParam().nonTransactional) {
        EXPECT_TRUE(tab.applyWarning()->contains(*GetParam().nonTransactional));
        EXPECT_TRUE(tab.applyWarning()->contains(QStringLiteral("cannot be rolled back")));
    }

    // Deletions run first, then updates, then inserts: the duplicate insert fails last.
    tab.deleteRows({fixture->row(QStringLiteral("3")).id});
    tab.edit(fixture->row(QStringLiteral("1")), fixture->column(QStringLiteral("v")), QStringLiteral("changed"));
    tab.addRow();
    tab.edit(ResultRow{-1, {}}, fixture->column(QStringLiteral("id")), QStringLiteral("2"));
    const InsertRow failing = tab.pending().inserts.first();
    const QList<TextRow> before = fixture->dump();

    const std::optional<DatabaseError> error = runTask(tab.apply(false));
    ASSERT_TRUE(error);
    if (!GetParam().nonTransactional) {
        EXPECT_EQ(fixture->dump(), before);
        EXPECT_EQ(tab.pending().count(), 3);
        return;
    }
    const QList<TextRow> written{{QStringLiteral("1"), QStringLiteral("changed")}, {QStringLiteral("2"), QStringLiteral("two")}};
    EXPECT_EQ(fixture->dump(), written);
    EXPECT_EQ(pageRows(tab), written) << "the page shows the old values of changes that took effect";
    EXPECT_EQ(tab.pending().inserts, QList<InsertRow>{failing});
    EXPECT_TRUE(tab.pending().updates.isEmpty());
    EXPECT_TRUE(tab.pending().deletes.isEmpty());
    EXPECT_TRUE(tab.pendingUndo().isEmpty()) << "no grid step brings back what was written";
    EXPECT_TRUE(error->message.contains(QStringLiteral("2 change(s) took effect"))) << error->message.toStdString();
    EXPECT_EQ(fixture->keptEdits().size(), 2) << "what took effect is kept in the history";
    EXPECT_TRUE(error->message.contains(QStringLiteral("DELETE FROM"))) << error->message.toStdString();

    tab.edit(ResultRow{-1, {}}, fixture->column(QStringLiteral("id")), QStringLiteral("9"));
    const std::optional<DatabaseError> again = runTask(tab.apply(false));
    ASSERT_FALSE(again) << again->message.toStdString();
    EXPECT_EQ(fixture->dump().size(), 3);
}

// A keyed change whose row another connection deleted finds nothing: the apply fails.
// What a table without transactions was given stays written and is named; the change
// that found nothing stays staged. An update that sets the values the row holds already
// found its row, though MariaDB counts no row changed.
TEST_P(NonTransactionalTable, AChangeThatFindsNoRowFailsAndSaysWhatWasWritten)
{
    const auto fixture = EditFixture::open(Engine::mariadb, QStringLiteral("id INTEGER PRIMARY KEY, v TEXT"),
                                           QStringLiteral("(1, 'one'), (2, 'two'), (3, 'three')"),
                                           QString::fromLatin1(GetParam().tableOptions));
    MARLOX_REQUIRE_SERVICE(fixture, "MARLOX_TEST_MYSQL");
    TabModel &tab = *fixture->tab;
    runTask(tab.loadMetadata());
    tab.deleteRows({fixture->row(QStringLiteral("3")).id});
    tab.edit(fixture->row(QStringLiteral("1")), fixture->column(QStringLiteral("v")), QStringLiteral("uno"));
    tab.edit(fixture->row(QStringLiteral("2")), fixture->column(QStringLiteral("v")), QStringLiteral("zwei"));
    tab.addRow();
    tab.edit(ResultRow{-1, {}}, fixture->column(QStringLiteral("id")), QStringLiteral("9"));
    const PendingChanges staged = tab.pending();
    fixture->outside(QStringLiteral("UPDATE ") + quoted(*fixture) + QStringLiteral(" SET v = 'uno' WHERE id = 1"));
    fixture->outside(QStringLiteral("DELETE FROM ") + quoted(*fixture) + QStringLiteral(" WHERE id = 2"));
    const QList<TextRow> before = fixture->dump();

    const std::optional<DatabaseError> error = runTask(tab.apply(false));
    ASSERT_TRUE(error) << "a change that found no row was reported applied";
    if (!GetParam().nonTransactional) {
        EXPECT_EQ(fixture->dump(), before);
        EXPECT_EQ(tab.pending(), staged);
        EXPECT_TRUE(error->message.contains(QStringLiteral("rolled back"))) << error->message.toStdString();
        return;
    }
    const QList<TextRow> written{{QStringLiteral("1"), QStringLiteral("uno")}, {QStringLiteral("9"), std::nullopt}};
    EXPECT_EQ(fixture->dump(), written);
    ASSERT_EQ(tab.pending().count(), 1) << "only the change that found no row stays staged";
    EXPECT_EQ(tab.pending().updates.size(), 1);
    EXPECT_FALSE(error->message.contains(QStringLiteral("rolled back."))) << error->message.toStdString();
    EXPECT_TRUE(error->message.contains(QStringLiteral("found no row"))) << error->message.toStdString();
    EXPECT_TRUE(error->message.contains(QStringLiteral("3 changes took effect"))) << error->message.toStdString();
    for (const char *statement : {"DELETE FROM", "'uno'", "INSERT INTO"})
        EXPECT_TRUE(error->message.contains(QString::fromLatin1(statement))) << error->message.toStdString();
    EXPECT_TRUE(error->message.contains(QStringLiteral("'zwei'"))) << error->message.toStdString();
    EXPECT_FALSE(fixture->session->inTransaction());
}

INSTANTIATE_TEST_SUITE_P(Engines, NonTransactionalTable,
                         ::testing::Values(StorageEngine{"MyISAM", "ENGINE=MyISAM", QStringLiteral("MyISAM")},
                                           StorageEngine{"Aria", "ENGINE=Aria TRANSACTIONAL=0", QStringLiteral("Aria")},
                                           StorageEngine{"InnoDB", "ENGINE=InnoDB", std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A connection killed while an apply runs on a table that cannot roll back: the changes
// the server answered stay written and must leave the staging, the one it was running
// may or may not have been made, and the rest was never sent.
struct KilledApply {
    const char *name;
    // Stages 600 changes: updates of the 600 rows there, or 600 inserts into nothing.
    bool inserts;
};

class KilledNonTransactionalApply : public ::testing::TestWithParam<KilledApply> {};

TEST_P(KilledNonTransactionalApply, UnstagesExactlyWhatTookEffectAndSaysWhatIsUnknown)
{
    const bool inserts = GetParam().inserts;
    QStringList rows;
    for (int id = 1; id <= 600 && !inserts; ++id)
        rows.append(QStringLiteral("(%1, 'old')").arg(id));
    const auto fixture = EditFixture::open(Engine::mariadb, QStringLiteral("id INTEGER PRIMARY KEY, v TEXT"),
                                           rows.join(u','), QStringLiteral("ENGINE=MyISAM"));
    MARLOX_REQUIRE_SERVICE(fixture, "MARLOX_TEST_MYSQL");
    TabModel &tab = *fixture->tab;
    runTask(tab.loadMetadata());
    ASSERT_TRUE(tab.applyWarning());
    // Every row takes a while, so that the kill lands in the middle of the script.
    const QString table = quoted(*fixture);
    fixture->outside(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW SET NEW.v = IF(SLEEP(0.01) = 0, "
                                    "NEW.v, NEW.v)")
                         .arg(fixture->other->dialect().quoteIdentifier(fixture->name + QStringLiteral("_slow")),
                              inserts ? QStringLiteral("INSERT") : QStringLiteral("UPDATE"), table));
    for (int id = 1; id <= 600; ++id) {
        if (inserts) {
            tab.addRow();
            tab.edit(ResultRow{-id, {}}, fixture->column(QStringLiteral("id")), QString::number(id));
            tab.edit(ResultRow{-id, {}}, fixture->column(QStringLiteral("v")), QStringLiteral("new"));
        } else {
            tab.edit(fixture->row(QString::number(id)), fixture->column(QStringLiteral("v")), QStringLiteral("new"));
        }
    }
    const auto written = [&] {
        const SqlOutcome counted =
            fixture->other->run(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE v = 'new'"));
        return counted.rows.isEmpty() ? -1 : counted.rows.first().first()->toInt();
    };

    const QList<QueryResult> connectionID =
        runTask(fixture->session->run(QStringLiteral("SELECT CONNECTION_ID()"), std::nullopt, nullptr, false));
    const QString thread = connectionID.value(0).rows.value(0, 0).value_or(QString());
    ASSERT_FALSE(thread.isEmpty());
    Started<std::optional<DatabaseError>> applying(tab.apply(false));
    ASSERT_TRUE(waitUntil([&] { return written() >= 50; }, 30000));
    fixture->outside(QStringLiteral("KILL ") + thread);
    ASSERT_TRUE(waitUntil([&] { return applying.done(); }, 30000));

    const std::optional<DatabaseError> error = applying.result();
    ASSERT_TRUE(error);
    const int changed = written();
    const int unstaged = 600 - int(tab.pending().count());
    EXPECT_GT(unstaged, 0);
    EXPECT_LT(changed, 600) << "the kill came too late to show anything";
    EXPECT_TRUE(changed == unstaged || changed == unstaged + 1)
        << changed << " rows changed, " << unstaged << " changes unstaged";
    EXPECT_TRUE(error->message.contains(QString::number(unstaged) + QStringLiteral(" change(s) took effect")))
        << error->message.toStdString();
    EXPECT_TRUE(error->message.contains(QStringLiteral("whether it took effect is unknown")))
        << error->message.toStdString();
    EXPECT_TRUE(fixture->session->state().is(SessionState::failed)) << "the session knows its connection is gone";

    connectOrFail(fixture->session);
    if (inserts) {
        // Nobody has looked at the table yet: the interrupted insert is not sent blind.
        const std::optional<DatabaseError> refused = runTask(tab.apply(false));
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->message.contains(QStringLiteral("may be in the table already"))) << refused->message.toStdString();
        EXPECT_EQ(written(), changed);
        // Having looked, the user drops the row the table holds already.
        if (changed == unstaged + 1)
            tab.deleteRows({-1});
    }
    const std::optional<DatabaseError> again = runTask(tab.apply(false));
    ASSERT_FALSE(again) << again->message.toStdString();
    EXPECT_EQ(written(), 600);
    EXPECT_EQ(fixture->dump().size(), 600) << "no row twice, none missing";
}

INSTANTIATE_TEST_SUITE_P(Changes, KilledNonTransactionalApply,
                         ::testing::Values(KilledApply{"Updates", false}, KilledApply{"Inserts", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
