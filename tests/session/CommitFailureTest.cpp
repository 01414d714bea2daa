#include "session/EditFixture.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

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

// The user's own COMMIT from the toolbar that the server refuses: the session rolls
// back, so that no transaction stays open behind a flag that says none is.
TEST(RefusedUserCommit, RollsBackAndLeavesNoTransaction)
{
    const auto fixture = EditFixture::open(Engine::sqlite, QStringLiteral("id INTEGER PRIMARY KEY, v TEXT"),
                                           QStringLiteral("(1, 'one')"));
    ASSERT_TRUE(fixture);
    Session &session = *fixture->session;
    session.setAutoCommit(false);
    auto editor = queryTab(&session);
    runTask(session.run(QStringLiteral("PRAGMA busy_timeout = 200"), std::nullopt, nullptr, false));
    runTask(session.run(QStringLiteral("UPDATE ") + quoted(*fixture) + QStringLiteral(" SET v = 'mine'"), std::nullopt,
                        editor.get(), true));
    ASSERT_TRUE(session.inTransaction());
    fixture->outside(QStringLiteral("BEGIN"));
    fixture->outside(QStringLiteral("SELECT * FROM ") + quoted(*fixture));

    runTask(session.endTransaction(Session::TransactionKeyword::commit));
    EXPECT_FALSE(session.inTransaction());
    EXPECT_EQ(logTexts(session).last(), QStringLiteral("The commit failed; the transaction was rolled back."));
    fixture->outside(QStringLiteral("ROLLBACK"));
    fixture->outside(QStringLiteral("UPDATE ") + quoted(*fixture) + QStringLiteral(" SET v = 'theirs'"));
    EXPECT_EQ(fixture->dump(), (QList<TextRow>{{QStringLiteral("1"), QStringLiteral("theirs")}}))
        << "the session holds no lock on the file";
}

// A MariaDB table without transactions keeps what ran before a failure: the apply sheet
// says so beforehand, and afterwards exactly the changes that took effect are unstaged.
struct StorageEngine {
    const char *name;
    const char *tableOptions;
    std::optional<QString> nonTransactional;
};

class NonTransactionalTable : public ::testing::TestWithParam<StorageEngine> {};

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
    EXPECT_EQ(tab.pending().inserts, QList<InsertRow>{failing});
    EXPECT_TRUE(tab.pending().updates.isEmpty());
    EXPECT_TRUE(tab.pending().deletes.isEmpty());
    EXPECT_TRUE(tab.pendingUndo().isEmpty()) << "no grid step brings back what was written";
    EXPECT_TRUE(error->message.contains(QStringLiteral("2 change(s) took effect"))) << error->message.toStdString();
    EXPECT_TRUE(error->message.contains(QStringLiteral("DELETE FROM"))) << error->message.toStdString();

    tab.edit(ResultRow{-1, {}}, fixture->column(QStringLiteral("id")), QStringLiteral("9"));
    const std::optional<DatabaseError> again = runTask(tab.apply(false));
    ASSERT_FALSE(again) << again->message.toStdString();
    EXPECT_EQ(fixture->dump().size(), 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, NonTransactionalTable,
                         ::testing::Values(StorageEngine{"MyISAM", "ENGINE=MyISAM", QStringLiteral("MyISAM")},
                                           StorageEngine{"Aria", "ENGINE=Aria TRANSACTIONAL=0", QStringLiteral("Aria")},
                                           StorageEngine{"InnoDB", "ENGINE=InnoDB", std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
