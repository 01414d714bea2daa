/*
 * Runs staged table edits against real database engines and checks what ends up stored, what stays
 * staged and what state the session is left in. A test opens a table through a fixture, stages
 * edits, deletions and added rows on its tab, runs the tab's apply as a task and compares a dump
 * of the table with what it expects. The apply yields an optional error, so an empty result means
 * success. On the SQL engines a failure has to leave both the table and the staged edits as they
 * were; on MongoDB the commands that already ran stay done. Some tests hold the apply half
 * finished, so that they can use or destroy the tab and the session meanwhile.
 */
#include "model/TableDesign.h"
#include "session/EditFixture.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

const QString kColumns = QStringLiteral("id INTEGER PRIMARY KEY, v TEXT");
const QString kRows = QStringLiteral("(1, 'one'), (2, 'two'), (3, 'three')");

// After C++ unescaping the text holds a lone single quote, a doubled one, double quotes, single
// backslashes and a backslash directly before a quote. Each is a place where quoting a literal by
// the wrong rule would change the value or end it early.
const QString kQuotes = QStringLiteral("it's a \"quote\" '' and \\back\\slash\\ \\' end");
const QString kNonAscii = QStringLiteral("Grüße, 東京, emoji 🦊, combining é");

// GoogleTest builds a new instance for each test and engine, so a test starts from its own freshly
// opened table with rows 1, 2 and 3 and nothing staged by another test.
class Apply : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        fixture = EditFixture::open(GetParam(), kColumns, kRows);
        // Has to come before the first use of the fixture, because tab() and the test bodies
        // dereference it unchecked.
        MARLOX_REQUIRE_SERVICE(fixture, "MARLOX_TEST_PG / MARLOX_TEST_MYSQL");
    }

    // Must not be called once a test has reset fixture->tab, since it dereferences that pointer.
    TabModel &tab() { return *fixture->tab; }

    std::unique_ptr<EditFixture> fixture;
};

// An empty optional stands for SQL NULL, which keeps it distinct from an empty string when dumps
// are compared. The id is given as text because dumps hold text values.
TextRow textRow(const char *id, const std::optional<QString> &value)
{
    return {QString::fromLatin1(id), value};
}

TEST_P(Apply, UpdatesInsertsAndDeletesWithAwkwardValuesReadBackExactly)
{
    // The non-ASCII tail comes after 20000 plain characters, so a value cut short anywhere loses
    // it and the comparison of the whole text fails.
    const QString longText = QString(20000, u'x') + kNonAscii;
    tab().edit(fixture->row(QStringLiteral("1")), fixture->column(QStringLiteral("v")), kQuotes);
    tab().edit(fixture->row(QStringLiteral("2")), fixture->column(QStringLiteral("v")), std::nullopt);
    tab().deleteRows({fixture->row(QStringLiteral("3")).id});
    tab().addRow();
    // Added rows have no stored key yet and are addressed by negative ids in the order they were
    // added: the first addRow() gives -1, the second -2. The row's values can be left empty, as
    // the id is enough to find it.
    tab().edit(ResultRow{-1, {}}, fixture->column(QStringLiteral("id")), QStringLiteral("4"));
    tab().edit(ResultRow{-1, {}}, fixture->column(QStringLiteral("v")), longText);
    tab().addRow();
    tab().edit(ResultRow{-2, {}}, fixture->column(QStringLiteral("id")), QStringLiteral("5"));
    tab().edit(ResultRow{-2, {}}, fixture->column(QStringLiteral("v")), kNonAscii);

    const std::optional<DatabaseError> error = runTask(tab().apply(false));
    ASSERT_FALSE(error) << error->message.toStdString();

    // Row 3 is gone, row 2 holds NULL rather than an empty text, and the two added rows appear
    // under the keys typed into them.
    const QList<TextRow> expected{textRow("1", kQuotes), textRow("2", std::nullopt), textRow("4", longText),
                                  textRow("5", kNonAscii)};
    EXPECT_EQ(fixture->dump(), expected);
    EXPECT_TRUE(tab().pending().isEmpty());
    EXPECT_TRUE(tab().pendingUndo().isEmpty());
    EXPECT_FALSE(fixture->session->inTransaction());
    EXPECT_FALSE(fixture->session->applyingTab());
    EXPECT_TRUE(fixture->session->rowUndoHistory().isEmpty()) << "no saved undo was asked for";

    QStringList recorded;
    for (const HistoryEntry &entry : fixture->harness.history(*fixture->session))
        recorded.append(entry.sql);
    // Two updates, one delete and two inserts make five. The id and v edits of an added row go
    // into one insert, so the seven edits, deletions and additions that touch cells or rows do not
    // each become a statement.
    EXPECT_EQ(recorded.size(), 5) << "the staged statements reach the history, BEGIN and COMMIT do not";
}

// Editing a row already staged for deletion is allowed; the deletion wins.
TEST_P(Apply, AnEditOfARowStagedForDeletionGoesWithTheRow)
{
    tab().deleteRows({fixture->row(QStringLiteral("2")).id});
    // The edit must not be sent as an update of its own after the delete: it would find no row,
    // and an apply whose update finds no row fails as a whole. Success here therefore also shows
    // that the edit was dropped.
    tab().edit(fixture->row(QStringLiteral("2")), fixture->column(QStringLiteral("v")), QStringLiteral("late edit"));
    tab().edit(fixture->row(QStringLiteral("1")), fixture->column(QStringLiteral("v")), QStringLiteral("kept"));

    const std::optional<DatabaseError> error = runTask(tab().apply(false));
    ASSERT_FALSE(error) << error->message.toStdString();
    EXPECT_EQ(fixture->dump(), (QList<TextRow>{textRow("1", QStringLiteral("kept")), textRow("3", QStringLiteral("three"))}));
    EXPECT_TRUE(tab().pending().isEmpty());
}

TEST_P(Apply, FailingSecondStatementRollsBackAndKeepsTheEditsStaged)
{
    // The update runs first and succeeds; the insert of an existing key then fails.
    tab().edit(fixture->row(QStringLiteral("1")), fixture->column(QStringLiteral("v")), QStringLiteral("changed"));
    // The fixture already holds id 2, so this insert breaks the primary key.
    tab().addRow();
    tab().edit(ResultRow{-1, {}}, fixture->column(QStringLiteral("id")), QStringLiteral("2"));
    // The staged changes and their undo steps are copied before the apply, so that the comparisons
    // below show a failed apply took nothing away from either.
    const PendingChanges staged = tab().pending();
    const QList<PendingChanges> steps = tab().pendingUndo();
    const QList<TextRow> before = fixture->dump();

    const std::optional<DatabaseError> error = runTask(tab().apply(false));
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->message.isEmpty());
    // The update of row 1 had already succeeded when the insert failed, so an unchanged table
    // shows that it was undone.
    EXPECT_EQ(fixture->dump(), before);
    EXPECT_EQ(tab().pending(), staged);
    EXPECT_EQ(tab().pendingUndo(), steps);
    EXPECT_FALSE(fixture->session->inTransaction());

    // Corrected, the same edits apply.
    tab().edit(ResultRow{-1, {}}, fixture->column(QStringLiteral("id")), QStringLiteral("9"));
    // Typing the id again replaces the staged 2 with 9, without adding a second row. Three stored
    // rows and one insert give the four counted next.
    EXPECT_FALSE(runTask(tab().apply(false)));
    EXPECT_EQ(fixture->dump().size(), 4);
}

TEST_P(Apply, KeyedStatementThatFindsNoRowRollsEverythingBack)
{
    tab().deleteRows({fixture->row(QStringLiteral("2")).id});
    tab().edit(fixture->row(QStringLiteral("3")), fixture->column(QStringLiteral("v")), QStringLiteral("changed"));
    // Someone else removes the updated row after it was staged.
    fixture->outside(QStringLiteral("DELETE FROM ") + fixture->other->dialect().quoteIdentifier(fixture->name)
                     + QStringLiteral(" WHERE id = 3"));
    // Read after the outside delete, so it holds rows 1 and 2. If the apply's own delete of row 2
    // survived, the later dump would hold row 1 alone.
    const QList<TextRow> before = fixture->dump();
    const PendingChanges staged = tab().pending();

    const std::optional<DatabaseError> error = runTask(tab().apply(false));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, QStringLiteral("Expected to change exactly one row. Your changes were rolled back."));
    EXPECT_EQ(fixture->dump(), before) << "the delete of row 2 was rolled back too";
    EXPECT_EQ(tab().pending(), staged);
}

TEST_P(Apply, UpdateToTheStoredValueCountsAsItsRow)
{
    // The page shows 'one'; staging a value the engine stores the same way is still one row.
    fixture->outside(QStringLiteral("UPDATE ") + fixture->other->dialect().quoteIdentifier(fixture->name)
                     + QStringLiteral(" SET v = 'same' WHERE id = 1"));
    // The stored value is already 'same', so the update matches one row but changes none. MariaDB
    // by default reports changed rows, here 0, while the check for exactly one row has to go by
    // matched rows, here 1. The edit is still staged because the tab's page was loaded with 'one'.
    tab().edit(fixture->row(QStringLiteral("1")), fixture->column(QStringLiteral("v")), QStringLiteral("same"));
    const std::optional<DatabaseError> error = runTask(tab().apply(false));
    EXPECT_FALSE(error) << error->message.toStdString();
}

TEST_P(Apply, InsideTheUsersTransactionNothingIsCommittedForThem)
{
    // With auto-commit off the apply runs inside a transaction that belongs to the user, so it may
    // neither commit it nor roll all of it back.
    fixture->session->setAutoCommit(false);
    tab().edit(fixture->row(QStringLiteral("1")), fixture->column(QStringLiteral("v")), QStringLiteral("mine"));
    const QList<TextRow> before = fixture->dump();

    // Passing true asks for a saved undo. It cannot be kept here, but that alone must not make the
    // apply fail: the edits are written and only the undo history stays empty.
    const std::optional<DatabaseError> error = runTask(tab().apply(true));
    ASSERT_FALSE(error) << error->message.toStdString();
    EXPECT_TRUE(tab().pending().isEmpty());
    EXPECT_TRUE(fixture->session->inTransaction()) << "the transaction stays the user's";
    EXPECT_TRUE(fixture->session->rowUndoHistory().isEmpty()) << "saved undo needs auto-commit";

    // A failing apply inside the same transaction undoes only itself.
    tab().addRow();
    // Id 2 is taken, so the insert fails after the update of row 1 has already been applied in the
    // same transaction.
    tab().edit(ResultRow{-1, {}}, fixture->column(QStringLiteral("id")), QStringLiteral("2"));
    ASSERT_TRUE(runTask(tab().apply(false)));
    EXPECT_TRUE(fixture->session->inTransaction());
    const auto tableName = fixture->other->dialect().quoteIdentifier(fixture->name);
    // Read over the session's own connection, because an uncommitted change cannot be seen from
    // another one. The value must be 'mine' even though a later apply failed.
    const QList<QueryResult> mine = runTask(fixture->session->run(
        QStringLiteral("SELECT v FROM ") + tableName + QStringLiteral(" WHERE id = 1"), std::nullopt, &tab(), false));
    ASSERT_EQ(mine.size(), 1);
    ASSERT_FALSE(mine.first().error) << mine.first().error->message.toStdString();
    EXPECT_EQ(mine.first().rows.value(0, 0), QStringLiteral("mine")) << "the earlier apply survives in the transaction";

    runTask(fixture->session->endTransaction(Session::TransactionKeyword::rollback));
    EXPECT_FALSE(fixture->session->inTransaction());
    EXPECT_EQ(fixture->dump(), before) << "rolling back the user's transaction takes the apply with it";
}

TEST_P(Apply, HoldsTheConnectionUntilItEnds)
{
    auto other = queryTab(fixture->session);
    tab().edit(fixture->row(QStringLiteral("1")), fixture->column(QStringLiteral("v")), QStringLiteral("held"));
    const PendingChanges staged = tab().pending();

    Started<std::optional<DatabaseError>> applying(tab().apply(false));
    // The checks that follow mean something only while the apply is still under way; had it
    // finished at once, they would be looking at an idle session.
    ASSERT_FALSE(applying.done());
    EXPECT_EQ(fixture->session->applyingTab(), tab().id());
    EXPECT_FALSE(tab().isEditable());
    // The edit and the added row are ignored without an error, which is why the staged changes are
    // compared with the copy taken before the apply started.
    tab().edit(fixture->row(QStringLiteral("2")), fixture->column(QStringLiteral("v")), QStringLiteral("late"));
    tab().addRow();
    EXPECT_EQ(tab().pending(), staged) << "nothing is staged while the apply runs";
    // A statement refused because of the running apply is reported by an exception, unlike an SQL
    // error, which comes back inside its QueryResult. Reaching the line after the call is
    // therefore the failure.
    try {
        runTask(fixture->session->run(QStringLiteral("SELECT 1"), std::nullopt, other.get(), true));
        ADD_FAILURE() << "another tab's statement ran inside the apply";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message, QStringLiteral("Changes are being applied. Try again when they finish."));
    }
    // The refusal is returned as an error and must not disturb the first apply, which is still
    // expected to succeed below.
    EXPECT_TRUE(runTask(tab().apply(false))) << "a second apply is refused";

    ASSERT_TRUE(waitUntil([&] { return applying.done(); }));
    EXPECT_FALSE(applying.result());
    EXPECT_FALSE(fixture->session->applyingTab());
    EXPECT_TRUE(tab().isEditable());
    // The same statement from the same tab that was refused above now goes through, so the refusal
    // lasted only as long as the apply.
    EXPECT_NO_THROW(runTask(fixture->session->run(QStringLiteral("SELECT 1"), std::nullopt, other.get(), true)));
}

TEST_P(Apply, TabClosedWhileApplyingRollsBackAndFreesTheConnection)
{
    tab().edit(fixture->row(QStringLiteral("1")), fixture->column(QStringLiteral("v")), QStringLiteral("orphan"));
    const QList<TextRow> before = fixture->dump();

    Started<std::optional<DatabaseError>> applying(tab().apply(false));
    ASSERT_FALSE(applying.done());
    // Destroys the tab model while its apply is suspended. The task must still run to its end
    // without the tab, roll back and release the session.
    fixture->tab.reset();
    ASSERT_TRUE(waitUntil([&] { return applying.done(); }));

    EXPECT_TRUE(applying.result()) << "an apply whose tab closed does not report success";
    EXPECT_FALSE(fixture->session->applyingTab());
    EXPECT_EQ(fixture->dump(), before);
    auto other = queryTab(fixture->session);
    EXPECT_NO_THROW(runTask(fixture->session->run(QStringLiteral("SELECT 1"), std::nullopt, other.get(), true)));
}

TEST_P(Apply, AValueHoldingANulIsRefusedBeforeAnythingIsSentNamingItsColumn)
{
    // A valid update is staged ahead of the bad insert. If values were checked only as each
    // statement was sent, this one would reach the server first and show up in the history.
    tab().edit(fixture->row(QStringLiteral("1")), fixture->column(QStringLiteral("v")), QStringLiteral("fine"));
    tab().addRow();
    tab().edit(ResultRow{-1, {}}, fixture->column(QStringLiteral("id")), QStringLiteral("4"));
    tab().edit(ResultRow{-1, {}}, fixture->column(QStringLiteral("v")), QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    const QList<TextRow> before = fixture->dump();
    const PendingChanges staged = tab().pending();

    // Both kinds of apply have to refuse the value. The first refusal leaves the edits staged, so
    // the second round starts from the same changes.
    for (const bool reversible : {false, true}) {
        const std::optional<DatabaseError> error = runTask(tab().apply(reversible));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message, QStringLiteral("The value for column \"v\" holds a NUL character, which cannot be saved "
                                                 "as text. Remove it and apply again."));
        EXPECT_EQ(fixture->dump(), before);
        EXPECT_EQ(tab().pending(), staged);
    }
    EXPECT_TRUE(fixture->harness.history(*fixture->session).isEmpty()) << "nothing reached the server";
}

// The grid shows MariaDB and SQLite binary values as X'…'; typed back into a binary
// column that notation means those bytes, not its own characters.
class BinaryNotation : public ::testing::TestWithParam<Engine> {};

TEST_P(BinaryNotation, TypedIntoABinaryColumnItIsWrittenAsBytes)
{
    const auto fixture = EditFixture::open(GetParam(), QStringLiteral("id INTEGER PRIMARY KEY, b BLOB, t TEXT"),
                                           QStringLiteral("(1, X'00FF', 'x')"));
    MARLOX_REQUIRE_SERVICE(fixture, "MARLOX_TEST_MYSQL");
    TabModel &tab = *fixture->tab;
    const ColumnMeta id = fixture->column(QStringLiteral("id"));
    const ColumnMeta b = fixture->column(QStringLiteral("b"));
    const ColumnMeta t = fixture->column(QStringLiteral("t"));
    tab.edit(fixture->row(QStringLiteral("1")), b, QStringLiteral("X'DEADbeef'"));
    tab.edit(fixture->row(QStringLiteral("1")), t, QStringLiteral("X'41'")); // a text column keeps the text
    // The first two are the notation: a lower-case prefix with one byte, and no bytes at all. The
    // last two are not, since "X'0'" has an odd number of digits and "X'00' or 1" goes on after
    // the closing quote, so their characters are stored as text.
    const struct {
        const char *id;
        const char *typed;
    } inserts[] = {{"2", "x'0a'"}, {"3", "X''"}, {"4", "X'0'"}, {"5", "X'00' or 1"}};
    for (qsizetype i = 0; i < qsizetype(std::size(inserts)); ++i) {
        tab.addRow();
        // Counts down with the rows just added: i = 0 addresses -1, i = 3 addresses -4.
        tab.edit(ResultRow{-(i + 1), {}}, id, QString::fromLatin1(inserts[i].id));
        tab.edit(ResultRow{-(i + 1), {}}, b, QString::fromLatin1(inserts[i].typed));
    }
    const std::optional<DatabaseError> error = runTask(tab.apply(false));
    ASSERT_FALSE(error) << error->message.toStdString();

    // hex() turns the stored bytes into text that can be compared exactly. Notation kept as text
    // shows up as its character codes: X'0' is 58 27 30 27. Column t is NULL in rows 2 to 5
    // because nothing was typed there.
    const SqlOutcome stored = fixture->other->run(QStringLiteral("SELECT id, hex(b), t FROM ")
                                                  + fixture->other->dialect().quoteIdentifier(fixture->name)
                                                  + QStringLiteral(" ORDER BY id"));
    ASSERT_EQ(stored.error, QString());
    const QList<TextRow> expected{
        {QStringLiteral("1"), QStringLiteral("DEADBEEF"), QStringLiteral("X'41'")},
        {QStringLiteral("2"), QStringLiteral("0A"), std::nullopt},
        {QStringLiteral("3"), QStringLiteral(""), std::nullopt},
        {QStringLiteral("4"), QStringLiteral("58273027"), std::nullopt}, // not the notation: its text
        {QStringLiteral("5"), QStringLiteral("5827303027206F722031"), std::nullopt},
    };
    EXPECT_EQ(stored.rows, expected);
    // SQLite keeps a type with each value, so a BLOB column can also hold text, and hex() gives
    // the same output for text and blob with equal bytes. An empty text and an empty blob both
    // give no digits, for instance; only typeof() tells them apart.
    if (GetParam() == Engine::sqlite) {
        const SqlOutcome types = fixture->other->run(QStringLiteral("SELECT typeof(b) FROM ")
                                                     + fixture->other->dialect().quoteIdentifier(fixture->name)
                                                     + QStringLiteral(" WHERE id <= 3 ORDER BY id"));
        EXPECT_EQ(types.rows, (QList<TextRow>{{QStringLiteral("blob")}, {QStringLiteral("blob")}, {QStringLiteral("blob")}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, BinaryNotation, ::testing::Values(Engine::mariadb, Engine::sqlite),
                         [](const auto &info) { return std::string(engineName(info.param)); });

// The user may switch their MariaDB session to NO_BACKSLASH_ESCAPES at any time; from then
// on a backslash doubled in a literal would be stored twice.
TEST(ApplyOnMariaDB, ValuesKeepTheirBackslashesAfterTheUserSwitchesTheSQLMode)
{
    const auto fixture = EditFixture::open(Engine::mariadb, kColumns, kRows);
    MARLOX_REQUIRE_SERVICE(fixture, "MARLOX_TEST_MYSQL");
    // Run on the session's own connection, since the mode belongs to one connection. CONCAT adds
    // to the modes already set instead of replacing them.
    const QList<QueryResult> set = runTask(fixture->session->run(
        QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"), std::nullopt, nullptr, false));
    ASSERT_EQ(set.size(), 1);
    ASSERT_FALSE(set.first().error) << set.first().error->message.toStdString();

    TabModel &tab = *fixture->tab;
    tab.edit(fixture->row(QStringLiteral("1")), fixture->column(QStringLiteral("v")), kQuotes);
    tab.addRow();
    tab.edit(ResultRow{-1, {}}, fixture->column(QStringLiteral("id")), QStringLiteral("4"));
    // The value ends in a backslash, which shows both mistakes: with backslash escapes on, a
    // single one would swallow the closing quote, and with them off, a doubled one would be stored
    // as two.
    tab.edit(ResultRow{-1, {}}, fixture->column(QStringLiteral("v")), QStringLiteral("C:\\tmp\\"));
    const std::optional<DatabaseError> error = runTask(tab.apply(false));
    ASSERT_FALSE(error) << error->message.toStdString();

    const QList<TextRow> expected{textRow("1", kQuotes), textRow("2", QStringLiteral("two")),
                                  textRow("3", QStringLiteral("three")), textRow("4", QStringLiteral("C:\\tmp\\"))};
    EXPECT_EQ(fixture->dump(), expected);
}

namespace {

// A MariaDB table edited by a session whose SQL mode is not strict, as a server set up
// with sql_mode='' leaves it: such a server stores a value it cannot take adjusted.
struct LenientMariaDB {
    LenientMariaDB()
    {
        fixture = EditFixture::open(Engine::mariadb, QStringLiteral("id INTEGER PRIMARY KEY, n INTEGER"),
                                    QStringLiteral("(1, 5), (2, NULL)"));
        // The fixture is null when no server is available. The tests check for that themselves
        // after construction, so the constructor only has to avoid using it.
        if (fixture) {
            EXPECT_EQ(sqlMode(QStringLiteral("SET SESSION sql_mode = ''; SELECT @@SESSION.sql_mode")), QString());
        }
    }

    // The last result's first value of a script run on the session's own connection.
    std::optional<QString> sqlMode(const QString &script = QStringLiteral("SELECT @@SESSION.sql_mode")) const
    {
        const QList<QueryResult> results = runTask(fixture->session->run(script, std::nullopt, nullptr, false));
        // A script yields one result per statement, so after a SET followed by a SELECT the last
        // one carries the mode. With no results the answer is an empty optional, which does not
        // compare equal to any string.
        return results.isEmpty() ? std::nullopt : results.last().rows.value(0, 0);
    }

    std::unique_ptr<EditFixture> fixture;
};

} // namespace

// A word typed into an int cell would be stored as 0: the apply is refused, the table
// keeps its value, the edit stays staged, and the session keeps its own SQL mode.
TEST(ApplyOnMariaDB, AValueTheServerWouldAdjustIsRefusedWhateverTheSessionsSQLMode)
{
    LenientMariaDB lenient;
    MARLOX_REQUIRE_SERVICE(lenient.fixture, "MARLOX_TEST_MYSQL");
    EditFixture &fixture = *lenient.fixture;
    fixture.tab->edit(fixture.row(QStringLiteral("1")), fixture.column(QStringLiteral("n")), QStringLiteral("abc"));
    const std::optional<DatabaseError> error = runTask(fixture.tab->apply(false));
    ASSERT_TRUE(error) << "the word was stored as a number";
    EXPECT_TRUE(error->message.contains(QStringLiteral("abc"))) << error->message.toStdString();
    EXPECT_EQ(fixture.dump(), (QList<TextRow>{textRow("1", QStringLiteral("5")), textRow("2", std::nullopt)}));
    EXPECT_FALSE(fixture.tab->pending().isEmpty());
    // Read over the same connection after the failed apply, so a stricter mode left behind by the
    // apply would show here.
    EXPECT_EQ(lenient.sqlMode(), QString());
}

// The designer makes a column NOT NULL while a row holds NULL there: the server would
// store 0 instead; the change is refused and the NULL stays.
TEST(ApplyOnMariaDB, ADesignChangeTheServerWouldAdjustValuesForIsRefused)
{
    LenientMariaDB lenient;
    MARLOX_REQUIRE_SERVICE(lenient.fixture, "MARLOX_TEST_MYSQL");
    EditFixture &fixture = *lenient.fixture;
    TableDesign design = runTask(fixture.session->loadTableDesign(fixture.table));
    ASSERT_EQ(design.columns.size(), 2);
    // Index 1 is column n, which is NULL in row 2. Changing only this flag makes the generated
    // ALTER concern that column alone.
    design.columns[1].nullable = false;
    const DesignApplyOutcome outcome =
        runTask(fixture.session->applyTableDesign(design.alterSQL(fixture.session->dialect()), fixture.table));
    ASSERT_TRUE(outcome.error) << "the NULL was stored as 0";
    EXPECT_EQ(fixture.dump(), (QList<TextRow>{textRow("1", QStringLiteral("5")), textRow("2", std::nullopt)}));
    EXPECT_EQ(lenient.sqlMode(), QString());
}

// Add Row without touching a cell leaves every column to its default.
TEST_P(Apply, AnAddedRowWithEveryCellAtItsDefaultIsInserted)
{
    // SQLite's INTEGER PRIMARY KEY takes the next rowid by itself.
    const QString id = GetParam() == Engine::sqlite ? QStringLiteral("id INTEGER PRIMARY KEY")
                                                    : QStringLiteral("id INTEGER DEFAULT 2 PRIMARY KEY");
    // Opens a table of its own because the shared one has no default for v. Id 1 is taken by the
    // seeded row, so a default of 2 is free, and SQLite's next rowid is 2 as well; one expected
    // result fits all engines.
    const auto defaults = EditFixture::open(GetParam(), id + QStringLiteral(", v VARCHAR(20) DEFAULT 'dflt'"),
                                            QStringLiteral("(1, 'one')"));
    MARLOX_REQUIRE_SERVICE(defaults, "MARLOX_TEST_PG / MARLOX_TEST_MYSQL");
    defaults->tab->addRow();
    const std::optional<DatabaseError> error = runTask(defaults->tab->apply(false));
    ASSERT_FALSE(error) << error->message.toStdString();
    EXPECT_EQ(defaults->dump(), (QList<TextRow>{textRow("1", QStringLiteral("one")), textRow("2", QStringLiteral("dflt"))}));
}

INSTANTIATE_TEST_SUITE_P(Engines, Apply, ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         [](const auto &info) { return std::string(engineName(info.param)); });

// A collection on the MongoDB test server holding the document {_id: 7, v: 1}, and a
// table tab on it that stages two inserts: _id 8, then an _id the server refuses.
class ApplyCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::optional<ConnectionConfig> mongo = mongoConfig();
        MARLOX_REQUIRE_SERVICE(mongo, "MARLOX_TEST_MONGO");
        session = harness.add(*mongo);
        connectOrFail(session);
        query = queryTab(session);
        const QList<QueryResult> seeded = runTask(
            session->run(target + QStringLiteral(".insertOne({\"_id\": 7, \"v\": 1})"), std::nullopt, query.get(), false));
        ASSERT_EQ(seeded.size(), 1);
        ASSERT_FALSE(seeded.first().error) << seeded.first().error->message.toStdString();

        TabState state;
        state.kind = TabKind::forTable(collection);
        tab = std::make_unique<TabModel>(state, session);
        QueryResult page;
        // The page is built by hand and has no rows: staging inserts needs only the columns and a
        // row identifier, so no collection has to be read first.
        page.columns = {ColumnMeta{0, QStringLiteral("_id"), QStringLiteral("int")},
                        ColumnMeta{1, QStringLiteral("v"), QStringLiteral("int")}};
        tab->setResult(page);
        tab->setRowIdentifier(RowIdentifier::primaryKeyColumns({QStringLiteral("_id")}));
        tab->addRow();
        tab->edit(ResultRow{-1, {}}, page.columns[0], QStringLiteral("8"));
        tab->addRow();
        tab->edit(ResultRow{-2, {}}, page.columns[0], QStringLiteral("not an id"));
    }

    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, and then query is still null and there is
        // no session to use. A test that replaces the session must set query again, or its
        // database is not dropped.
        if (query)
            runTask(session->run(QStringLiteral("db.getSiblingDB(\"%1\").dropDatabase()").arg(database), std::nullopt,
                                 query.get(), false));
    }

    qint64 documents() const
    {
        const QList<QueryResult> count =
            runTask(session->run(target + QStringLiteral(".countDocuments({})"), std::nullopt, query.get(), false));
        // Returns -1 when the count gave no rows, so that a failed count is not mistaken for an
        // empty collection.
        return count.value(0).rows.isEmpty() ? -1 : count.first().rows.value(0, 0).value_or(QString()).toLongLong();
    }

    // Declared before the tabs because members are destroyed in reverse order: the tabs go first,
    // while the session they work on still exists.
    AppHarness harness;
    std::unique_ptr<AppHarness> reopened; // for a test that ends the first one's model
    Session *session = nullptr;
    std::unique_ptr<TabModel> query;
    std::unique_ptr<TabModel> tab;
    // These three are initialised in the order they are declared, and each uses the one before it,
    // so they must not be reordered. The unique name keeps runs on the same server apart.
    const QString database = uniqueName(QStringLiteral("apply"));
    const TableRef collection{database, QStringLiteral("c"), false};
    const QString target = SQLDialect::mongoCollection(collection);
};

// MongoDB has no transaction around the commands: those that ran before a failing one
// stay applied, so they must not stay staged either.
TEST_F(ApplyCommands, CommandsThatRanBeforeAFailureAreUnstaged)
{
    // Copied before the apply, because the successful insert of _id 8 leaves the list and this one
    // moves from index 1 to 0.
    const InsertRow failing = tab->pending().inserts[1];

    const std::optional<DatabaseError> error = runTask(tab->apply(false));
    ASSERT_TRUE(error) << "the test server takes no text as an _id";
    EXPECT_EQ(tab->pending().inserts, QList<InsertRow>{failing}) << "only the command that failed stays staged";
    // The seeded document 7 and the inserted 8; the refused insert adds none.
    EXPECT_EQ(documents(), 2);
}

// The tab closing while its commands run changes nothing about what they did: a command
// that failed is still reported.
TEST_F(ApplyCommands, ATabClosedWhileTheyRunStillReportsTheFailure)
{
    Started<std::optional<DatabaseError>> applying(tab->apply(false));
    ASSERT_FALSE(applying.done());
    tab.reset();
    ASSERT_TRUE(waitUntil([&] { return applying.done(); }));

    const std::optional<DatabaseError> error = applying.result();
    ASSERT_TRUE(error) << "a failed command was reported as applied";
    EXPECT_FALSE(session->applyingTab());
    // Where the SQL engines roll back when the tab closes, document 8 stays beside the seeded 7.
    EXPECT_EQ(documents(), 2) << "the command before the failing one ran";
}

// The session going away (the connection deleted, the program quitting) while the commands
// run leaves their outcome unknown, and the apply says so instead of anything else.
TEST_F(ApplyCommands, ASessionDeletedWhileTheyRunLeavesTheOutcomeUnknown)
{
    Started<std::optional<DatabaseError>> applying(tab->apply(false));
    ASSERT_FALSE(applying.done());
    // Both tabs go before the application object that owns their session. From the reset of
    // harness.app on, the session pointer dangles until it is assigned again below.
    tab.reset();
    query.reset();
    harness.app.reset();
    ASSERT_TRUE(waitUntil([&] { return applying.done(); }));

    const std::optional<DatabaseError> error = applying.result();
    ASSERT_TRUE(error) << "an apply whose session went away reported success";
    EXPECT_TRUE(error->message.contains(QStringLiteral("which of them took effect is unknown")))
        << error->message.toStdString();

    reopened = std::make_unique<AppHarness>();
    // A new connection is needed to look at the collection, and TearDown uses this same session
    // and query tab to drop the database.
    session = reopened->add(*mongoConfig());
    connectOrFail(session);
    query = queryTab(session);
    EXPECT_GE(documents(), 1) << "the first command had run";
}

} // namespace
