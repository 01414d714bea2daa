#include "session/EditFixture.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <functional>

using namespace marlox;
using namespace marlox::test;

namespace {

// A table whose own rules make a statement write something other than the row the user
// staged, with no error: a conflict clause that ignores or replaces, a trigger that
// drops the row.
struct SilentChange {
    const char *name;
    Engine engine;
    QString columns;
    // Sets the rule up; answers what removes it again (outside the table's own DROP).
    std::function<std::function<void()>(EditFixture &)> rule;
    std::function<void(EditFixture &)> stage;
};

QString quoted(const EditFixture &fixture, const QString &name)
{
    return fixture.other->dialect().quoteIdentifier(name);
}

std::function<void()> noRule(EditFixture &)
{
    return [] {};
}

// A BEFORE trigger that answers NULL: PostgreSQL then skips the row and reports it as
// written zero times, without an error.
std::function<void()> postgresTriggerDroppingRows(EditFixture &f, const char *event)
{
    const QString function = quoted(f, f.name + QStringLiteral("_drop"));
    f.outside(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$")
                  .arg(function));
    f.outside(QStringLiteral("CREATE TRIGGER drop_rows BEFORE %1 ON %2 FOR EACH ROW EXECUTE FUNCTION %3()")
                  .arg(QString::fromLatin1(event), quoted(f, f.name), function));
    return [&f, function] {
        // A transaction the session may still hold would keep the trigger's table locked.
        f.session->disconnect();
        f.outside(QStringLiteral("DROP FUNCTION IF EXISTS %1() CASCADE").arg(function));
    };
}

void insertRow(EditFixture &f, const QString &id, const QString &u)
{
    f.tab->addRow();
    const qsizetype grid = -f.tab->pending().inserts.size();
    f.tab->edit(ResultRow{grid, {}}, f.column(QStringLiteral("id")), id);
    f.tab->edit(ResultRow{grid, {}}, f.column(QStringLiteral("u")), u);
}

QList<SilentChange> silentChanges()
{
    const QString ignoring = QStringLiteral("id INTEGER PRIMARY KEY, u TEXT UNIQUE ON CONFLICT IGNORE");
    const QString replacing = QStringLiteral("id INTEGER PRIMARY KEY, u TEXT UNIQUE ON CONFLICT REPLACE");
    const QString plain = QStringLiteral("id INTEGER PRIMARY KEY, u TEXT");
    return {
        {"SQLiteInsertIgnoredByTheConflictClause", Engine::sqlite, ignoring, noRule,
         [](EditFixture &f) { insertRow(f, QStringLiteral("3"), QStringLiteral("a")); }},
        {"SQLiteInsertReplacingAnotherRow", Engine::sqlite, replacing, noRule,
         [](EditFixture &f) { insertRow(f, QStringLiteral("3"), QStringLiteral("a")); }},
        {"SQLiteUpdateReplacingAnotherRow", Engine::sqlite, replacing, noRule,
         [](EditFixture &f) {
             f.tab->edit(f.row(QStringLiteral("2")), f.column(QStringLiteral("u")), QStringLiteral("a"));
         }},
        {"SQLiteInsertATriggerIgnores", Engine::sqlite, plain,
         [](EditFixture &f) -> std::function<void()> {
             f.outside(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 BEGIN SELECT RAISE(IGNORE); END")
                           .arg(quoted(f, f.name + QStringLiteral("_ignore")), quoted(f, f.name)));
             return [] {};
         },
         [](EditFixture &f) { insertRow(f, QStringLiteral("3"), QStringLiteral("c")); }},
        {"PostgresInsertATriggerDrops", Engine::postgres, plain,
         [](EditFixture &f) { return postgresTriggerDroppingRows(f, "INSERT"); },
         [](EditFixture &f) {
             // The row before it is written, so that its being rolled back shows.
             f.tab->edit(f.row(QStringLiteral("1")), f.column(QStringLiteral("u")), QStringLiteral("changed"));
             insertRow(f, QStringLiteral("3"), QStringLiteral("c"));
         }},
    };
}

// How the apply reaches the table.
enum class Path { plain, savedUndo, usersTransaction, autoCommitOff };

struct Case {
    SilentChange change;
    Path path;
};

const char *pathName(Path path)
{
    switch (path) {
    case Path::plain: return "Plain";
    case Path::savedUndo: return "WithUndo";
    case Path::usersTransaction: return "InTheUsersTransaction";
    case Path::autoCommitOff: return "WithAutoCommitOff";
    }
    return "";
}

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.change.name << pathName(c.path);
}

class ApplyRowCount : public ::testing::TestWithParam<Case> {};

// Whatever the path, a change the engine answered without an error but did not make as
// staged (no row written, or another row gone with it) fails the apply: nothing of it
// stays in the table, the user hears it, and the edits stay staged to correct.
TEST_P(ApplyRowCount, AChangeTheTableDidNotMakeAsStagedFailsAndStaysStaged)
{
    const SilentChange &change = GetParam().change;
    const Path path = GetParam().path;
    const auto fixture = EditFixture::open(change.engine, change.columns, QStringLiteral("(1, 'a'), (2, 'b')"));
    MARLOX_REQUIRE_SERVICE(fixture, "MARLOX_TEST_PG");
    const auto removeRule = qScopeGuard(change.rule(*fixture));
    fixture->loadPage();
    Session &session = *fixture->session;
    TabModel &tab = *fixture->tab;
    const QList<TextRow> before = fixture->dump();
    const auto editor = queryTab(&session);
    if (path == Path::usersTransaction)
        runTask(session.run(QStringLiteral("BEGIN"), std::nullopt, editor.get(), true));
    if (path == Path::autoCommitOff)
        session.setAutoCommit(false);
    change.stage(*fixture);
    const PendingChanges staged = tab.pending();

    const std::optional<DatabaseError> error = runTask(tab.apply(path == Path::savedUndo));
    ASSERT_TRUE(error) << "reported as applied; the table holds " << fixture->dump().size() << " rows";
    EXPECT_FALSE(error->message.isEmpty());
    EXPECT_EQ(tab.pending(), staged);
    EXPECT_TRUE(session.rowUndoHistory().isEmpty());
    EXPECT_EQ(fixture->keptEdits(), QStringList()) << "the history shows rolled-back changes as kept";
    // The history gives the reason the apply gave the user: as the failure of the
    // statement that failed, as what undid the others.
    for (const HistoryEntry &entry : fixture->editHistory()) {
        const QString undoneBecause = QString(error->message).remove(u' ' + changesRolledBack());
        EXPECT_TRUE(entry.error == error->message || entry.error == QStringLiteral("Rolled back: ") + undoneBecause)
            << entry.sql.toStdString() << ": " << entry.error.value_or(QString()).toStdString();
    }
    const bool transactionOpen = path == Path::usersTransaction || path == Path::autoCommitOff;
    EXPECT_EQ(session.inTransaction(), transactionOpen);
    if (transactionOpen) {
        // Only the apply was undone: the user's transaction is theirs to end.
        const QList<QueryResult> seen = runTask(session.run(
            QStringLiteral("SELECT count(*) FROM ") + quoted(*fixture, fixture->name), std::nullopt, editor.get(), true));
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen.first().rows.value(0, 0), QString::number(before.size()));
        runTask(session.endTransaction(Session::TransactionKeyword::rollback));
    }
    EXPECT_EQ(fixture->dump(), before);
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const SilentChange &change : silentChanges()) {
        for (const Path path : {Path::plain, Path::savedUndo, Path::usersTransaction, Path::autoCommitOff})
            all.push_back({change, path});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Engines, ApplyRowCount, ::testing::ValuesIn(cases()), [](const auto &info) {
    return std::string(info.param.change.name) + pathName(info.param.path);
});

} // namespace

