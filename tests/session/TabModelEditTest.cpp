/*
 * Exercises the staging of row changes in a table tab, from the first edit to the SQL that would
 * be applied. Edits, added rows and deletions collect in pending(), while the states before them
 * pile up in pendingUndo(), from which requestUndo() steps back. Applying turns what is staged
 * into statements, and the session can switch editing off or withdraw the undo of saved changes.
 * The last test stands apart: it takes a record of changes already saved and checks the SQL that
 * would reverse them.
 */
#include "session/SessionTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace marlox;
using namespace marlox::test;

namespace {

// A table tab with a loaded page of three rows keyed by "id"; no connection is needed
// for staging.
class Staging : public ::testing::Test {
protected:
    // Puts the page and the row identifier straight into the tab in place of a load. Both are
    // needed: the page supplies the rows to edit, and the identifier says which column names a row
    // in a statement.
    void SetUp() override
    {
        session = harness.add(sqliteConfig(makeSqliteFile(harness.folder)));
        TabState state;
        state.kind = TabKind::forTable(TableRef{std::nullopt, QStringLiteral("t"), false});
        tab = std::make_unique<TabModel>(state, session);
        QueryResult page;
        page.columns = {ColumnMeta{0, QStringLiteral("id"), {}}, ColumnMeta{1, QStringLiteral("v"), {}}};
        // Row ids run from 0 to 2 while the "id" column holds "1" to "3", so row 0 has the key "1"
        // and the value "v1". Deletions and selections take row ids; staged updates and deletes
        // are filed under keys.
        for (int id = 0; id < 3; ++id)
            page.rows.append(ResultRow{id, {QString::number(id + 1), QStringLiteral("v%1").arg(id + 1)}});
        tab->setResult(page);
        tab->setRowIdentifier(RowIdentifier::primaryKeyColumns({QStringLiteral("id")}));
    }

    ResultRow pageRow(int index) const { return tab->result()->rows.at(index); }
    ColumnMeta v() const { return tab->result()->columns[1]; }
    // Cells are held as text, so a key is the text of the id cell and not a number.
    static RowKey key(const char *id) { return RowKey{{QString::fromLatin1(id)}}; }

    // Declared before the tab so that it is destroyed after it, because the tab was built with a
    // session that the harness handed out.
    AppHarness harness;
    Session *session = nullptr;
    std::unique_ptr<TabModel> tab;
};

TEST_F(Staging, EditingBackToTheLoadedValueUnstagesTheRowInTwoUndoSteps)
{
    tab->edit(pageRow(0), v(), QStringLiteral("x"));
    // The second member tells whether the value shown is a staged one.
    EXPECT_EQ(tab->displayValue(pageRow(0), v()), (CellDisplay{QStringLiteral("x"), true}));
    tab->edit(pageRow(0), v(), QStringLiteral("v1"));
    EXPECT_TRUE(tab->pending().isEmpty());
    // Going back to the loaded value empties the staged changes but still counts as a step, so
    // undo can return to "x".
    EXPECT_EQ(tab->pendingUndo().size(), 2);
    EXPECT_EQ(tab->displayValue(pageRow(0), v()), (CellDisplay{QStringLiteral("v1"), false}));

    tab->edit(pageRow(1), v(), std::nullopt);
    EXPECT_EQ(tab->displayValue(pageRow(1), v()), (CellDisplay{std::nullopt, true})) << "a staged NULL is an edit";
}

TEST_F(Staging, AddedRowsAreNumberedFromMinusOneAndRenumberWhenOneGoes)
{
    tab->addRow();
    tab->addRow();
    // Adding a row moves the cell editor to the first column of the new row, here the second added
    // row with the number -2.
    EXPECT_EQ(tab->editingCell(), (CellAddress{-2, 0}));
    tab->addRow();
    // Copied before the deletion, because row numbers shift afterwards and the ids are what still
    // tells the added rows apart.
    const QList<InsertRow> inserts = tab->pending().inserts;
    // For an added row the negative number is enough to find it; the row passed in carries no
    // values.
    tab->edit(ResultRow{-3, {}}, v(), QStringLiteral("third"));
    EXPECT_EQ(tab->insertedRow(-3)->values.value(QStringLiteral("v")), QStringLiteral("third"));

    // The rows behind the deleted one move up: -2 becomes -1 and -3 becomes -2. Code that holds on
    // to such a number across a deletion would point at another row.
    tab->deleteRows({-1});
    ASSERT_EQ(tab->pending().inserts.size(), 2);
    EXPECT_EQ(tab->insertedRow(-1)->id, inserts[1].id);
    EXPECT_EQ(tab->insertedRow(-2)->id, inserts[2].id);
    EXPECT_FALSE(tab->insertedRow(-3));

    // Both numbers refer to the rows as they stand before the call. Were they looked up one after
    // the other with renumbering in between, -2 would no longer exist once -1 was gone.
    tab->deleteRows({-1, -2});
    EXPECT_TRUE(tab->pending().inserts.isEmpty());
}

TEST_F(Staging, DeletingDropsTheRowsEditsAndOnlyGridUndoBringsThemBack)
{
    tab->edit(pageRow(0), v(), QStringLiteral("x"));
    tab->setSelection({0});
    tab->deleteRows({0});
    EXPECT_TRUE(tab->pending().updates.isEmpty());
    EXPECT_EQ(tab->pending().deletes, QSet<RowKey>{key("1")});
    EXPECT_TRUE(tab->selection().isEmpty());

    // The state with the deletion staged, which the first undo has to restore exactly.
    PendingChanges deleted = tab->pending();
    tab->undeleteRows({0});
    EXPECT_TRUE(tab->pending().isEmpty()) << "undeleting does not bring the edits back";

    tab->requestUndo();
    EXPECT_EQ(tab->pending(), deleted);
    // The second undo takes back the deletion itself and returns to the state before it, where the
    // edit to "x" was still staged.
    tab->requestUndo();
    EXPECT_EQ(tab->pending().value(key("1"), QStringLiteral("v")), std::optional<Cell>(QStringLiteral("x")));
}

TEST_F(Staging, EachRowDeletedOrUndeletedIsItsOwnUndoStep)
{
    tab->addRow();
    tab->addRow();
    const QList<InsertRow> inserts = tab->pending().inserts;
    tab->edit(pageRow(1), v(), QStringLiteral("x"));
    const PendingChanges start = tab->pending();
    const qsizetype stepsAtStart = tab->pendingUndo().size();
    QSignalSpy changes(tab.get(), &TabModel::pendingChanged);

    // Covers both kinds at once: page rows, which become staged deletes, and added rows, which
    // simply vanish from the inserts. Row 1 also carries an edit that has to go with it.
    tab->deleteRows({0, 1, 2, -1, -2});
    EXPECT_EQ(changes.size(), 1) << "the views hear of one deletion once";
    EXPECT_EQ(tab->pendingUndo().size(), stepsAtStart + 5) << "two inserts and three page rows";
    EXPECT_EQ(tab->pending().deletes, (QSet<RowKey>{key("1"), key("2"), key("3")}));
    EXPECT_TRUE(tab->pending().inserts.isEmpty());
    EXPECT_TRUE(tab->pending().updates.isEmpty());

    // Back one row at a time: the page rows last to first, then the inserts.
    PendingChanges oneInsert = start;
    // The added rows are deleted first and the one numbered -1 leads, so after the first step the
    // second added row is what remains.
    oneInsert.inserts = {inserts[1]};
    PendingChanges noInserts = start;
    noInserts.inserts.clear();
    PendingChanges firstRow = noInserts;
    firstRow.deletes = {key("1")};
    PendingChanges twoRows = firstRow;
    twoRows.deletes.insert(key("2"));
    // The edit belonged to the row with key "2", so it disappears in the step that deletes that
    // row and is still there in the states before it.
    twoRows.updates.clear();
    const QList<PendingChanges> stepsBack = {twoRows, firstRow, noInserts, oneInsert, start};
    for (qsizetype step = 0; step < stepsBack.size(); ++step) {
        SCOPED_TRACE(step);
        tab->requestUndo();
        EXPECT_EQ(tab->pending(), stepsBack[step]);
    }
    EXPECT_EQ(tab->pendingUndo().size(), stepsAtStart);

    tab->deleteRows({0, 1, 2});
    const qsizetype stepsDeleted = tab->pendingUndo().size();
    changes.clear();
    // Three steps for undo but one signal for the views, the same as for a deletion of several
    // rows.
    tab->undeleteRows({0, 1, 2});
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(tab->pendingUndo().size(), stepsDeleted + 3);
    EXPECT_TRUE(tab->pending().deletes.isEmpty());
    tab->requestUndo();
    EXPECT_EQ(tab->pending().deletes, QSet<RowKey>{key("3")}) << "the last row undeleted comes back first";

    changes.clear();
    const qsizetype steps = tab->pendingUndo().size();
    // At this point the key "3" alone is staged for deletion. Rows 0 and 1 have nothing to
    // undelete, row 2 is deleted already and the last call names no row, so none of the three
    // calls changes anything.
    tab->undeleteRows({0, 1});
    tab->deleteRows({2});
    tab->deleteRows({});
    EXPECT_EQ(changes.size(), 0) << "staging that changes nothing is silent";
    EXPECT_EQ(tab->pendingUndo().size(), steps) << "and no undo step";
}

TEST_F(Staging, DeletingMoreRowsThanUndoStepsKeepsTheNewestStates)
{
    QueryResult page = *tab->result();
    page.rows.clear();
    for (int id = 0; id < 60; ++id)
        page.rows.append(ResultRow{id, {QString::number(id + 1), QStringLiteral("v")}});
    tab->setResult(page);
    // Both ends belong to the span, which makes 60 rows and therefore 60 steps.
    tab->deleteRows(RowSelection::span(0, 59));
    ASSERT_EQ(tab->pendingUndo().size(), TabModel::kMaxPendingUndo);
    EXPECT_EQ(tab->pending().deletes.size(), 60);
    // Fifty rounds, from 59 deletes left down to 10. The first undo brings back the row with key
    // "60", which was deleted last, so the key to look for is one above the number left. The first
    // ten deletions stay staged, and undo cannot reach them.
    for (qsizetype left = 59; left >= 10; --left) {
        tab->requestUndo();
        ASSERT_EQ(tab->pending().deletes.size(), left);
        EXPECT_FALSE(tab->pending().deletes.contains(RowKey{{QString::number(left + 1)}}));
    }
    EXPECT_TRUE(tab->pendingUndo().isEmpty()) << "the ten oldest steps fell out";
}

TEST_F(Staging, GridUndoKeepsTheNewestFiftySteps)
{
    // Each edit keeps the state before it, so 51 edits produce the empty state followed by "x1" to
    // "x50". One has to go to stay within fifty, and the oldest is dropped.
    for (int step = 1; step <= 51; ++step)
        tab->edit(pageRow(0), v(), QStringLiteral("x%1").arg(step));
    ASSERT_EQ(tab->pendingUndo().size(), TabModel::kMaxPendingUndo);
    EXPECT_EQ(tab->pendingUndo().first().value(key("1"), QStringLiteral("v")),
              std::optional<Cell>(QStringLiteral("x1"))) << "the empty state fell out";
    EXPECT_TRUE(tab->canUndo());

    // Clears the undo steps along with the changes, so a discard cannot be undone from the grid.
    tab->discard();
    EXPECT_TRUE(tab->pending().isEmpty());
    EXPECT_TRUE(tab->pendingUndo().isEmpty());
    EXPECT_FALSE(tab->canUndo()) << "nothing staged and no saved row change";
    tab->requestUndo();
    EXPECT_FALSE(tab->showUndo());
}

TEST_F(Staging, NothingIsStagedWhereEditingIsOff)
{
    EXPECT_TRUE(tab->isEditable());
    // While the session is changing rows, its tabs accept no edits. A direct edit and one made by
    // the callback of requestApply() are both dropped without an undo step.
    session->setChangingRows(true);
    EXPECT_FALSE(tab->isEditable());
    tab->edit(pageRow(0), v(), QStringLiteral("x"));
    tab->requestApply([&] { tab->edit(pageRow(0), v(), QStringLiteral("draft")); });
    EXPECT_TRUE(tab->pending().isEmpty());
    EXPECT_FALSE(tab->showApply());
    EXPECT_FALSE(tab->canUndo());
    session->setChangingRows(false);

    // Without a way to address a row no UPDATE or DELETE could name it, so the tab is not editable
    // even though its page is loaded.
    tab->setRowIdentifier(RowIdentifier::unaddressable());
    EXPECT_FALSE(tab->isEditable());
    tab->setRowIdentifier(RowIdentifier::primaryKeyColumns({QStringLiteral("id")}));

    // Nothing is staged before this call. The apply prompt can show only because the callback,
    // which stores the draft of an open editor, runs before the check for staged changes.
    tab->requestApply([&] { tab->edit(pageRow(0), v(), QStringLiteral("draft")); });
    EXPECT_TRUE(tab->showApply()) << "the open editor's draft was staged first";
}

// As SQLite runs them: a conflict clause of the table never drops or replaces a row.
TEST_F(Staging, StatementsOfTheApplyRunDeletesThenUpdatesThenInserts)
{
    // Staged in the opposite order of the statements expected below, so the order comes from the
    // kind of change and not from when it was made.
    tab->addRow();
    tab->edit(ResultRow{-1, {}}, v(), QStringLiteral("new"));
    tab->edit(pageRow(1), v(), QStringLiteral("it's"));
    tab->deleteRows({2});
    // The quote in the value is doubled for SQL. The insert names just the column that was filled
    // in and leaves the id to the database.
    EXPECT_EQ(tab->applySQL(), (QStringList{QStringLiteral("DELETE FROM \"t\" WHERE \"id\" = '3'"),
                                            QStringLiteral("UPDATE OR ABORT \"t\" SET \"v\" = 'it''s' WHERE \"id\" = '2'"),
                                            QStringLiteral("INSERT OR ABORT INTO \"t\" (\"v\") VALUES ('new')")}));
    EXPECT_TRUE(tab->supportsSavedUndo());
    // Undo of saved changes is offered only with auto-commit on; the same tab loses it as soon as
    // the setting changes.
    session->setAutoCommit(false);
    EXPECT_FALSE(tab->supportsSavedUndo());
}

TEST(RowUndoPreview, ReversesChangesNewestFirst)
{
    RowUndoEntry entry;
    entry.table = TableRef{QStringLiteral("s"), QStringLiteral("t"), false};
    entry.identifier = RowIdentifier::primaryKeyColumns({QStringLiteral("id")});
    entry.columns = {QStringLiteral("id"), QStringLiteral("v")};
    // The key holds the plain text while the values are SQL literals, quotes included, and go into
    // the statement as they are.
    const RowSnapshot one{RowKey{{QStringLiteral("1")}}, {QStringLiteral("1"), QStringLiteral("'a'")}};
    const RowSnapshot oneChanged{RowKey{{QStringLiteral("1")}}, {QStringLiteral("1"), QStringLiteral("'b'")}};
    const RowSnapshot two{RowKey{{QStringLiteral("2")}}, {QStringLiteral("2"), QStringLiteral("NULL")}};
    // Each change pairs the row before with the row after, in the order they were made: a deleted
    // row, an updated one, one that came out the same, and an inserted one, which has no before.
    entry.changes = {RowChange{two, std::nullopt}, RowChange{one, oneChanged}, RowChange{one, one},
                     RowChange{std::nullopt, two}};

    // Read from the last change to the first: the insert becomes a DELETE, the unchanged row a
    // comment, the update sets "v" back to 'a', and the deleted row is inserted again. PostgreSQL
    // needs the OVERRIDING clause to accept a given id in a column that is GENERATED ALWAYS AS
    // IDENTITY.
    EXPECT_EQ(entry.sql(SQLDialect(SQLDialect::postgres)),
              QStringLiteral("DELETE FROM \"s\".\"t\" WHERE \"id\" = '2';\n"
                             "-- Row values were unchanged;\n"
                             "UPDATE \"s\".\"t\" SET \"v\" = 'a' WHERE \"id\" = '1';\n"
                             "INSERT INTO \"s\".\"t\" (\"id\", \"v\") OVERRIDING SYSTEM VALUE VALUES (2, NULL);"));
    // The SQL of a single change carries no closing semicolon, unlike the joined text above. For
    // SQLite it names ABORT, which takes precedence over a conflict clause declared in the table.
    EXPECT_EQ(entry.sql(SQLDialect(SQLDialect::sqlite), entry.changes[1]),
              QStringLiteral("UPDATE OR ABORT \"s\".\"t\" SET \"v\" = 'a' WHERE \"id\" = '1'"));
    EXPECT_EQ(entry.sql(SQLDialect(SQLDialect::sqlite), entry.changes[0]),
              QStringLiteral("INSERT OR ABORT INTO \"s\".\"t\" (\"id\", \"v\") VALUES (2, NULL)"));
    // A change with neither a before nor an after has nothing to reverse and gives an empty text.
    EXPECT_EQ(entry.sql(SQLDialect(SQLDialect::sqlite), RowChange{}), QString());
}

} // namespace
