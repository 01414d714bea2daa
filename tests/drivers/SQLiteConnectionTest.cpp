/*
 * Runs the SQLite driver against a real database file in a temporary folder. The fixture builds a
 * small library schema through a plain SQLiteDB handle, then opens the same file as a
 * SQLiteConnection, which the tests question through its asynchronous calls. runTask waits for a
 * call's result while the event loop goes on, so timers set up beforehand can cancel a running
 * statement. Failures take two forms here: execute reports a failing statement inside its results,
 * while open, explain and the catalog calls throw DatabaseError. A cancelled token ends a call
 * with TaskCancelled instead.
 */
#include "drivers/sqlite/SQLiteConnection.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace marlox;
using marlox::test::runTask;

namespace {

// Tables with and without rowid, a WITHOUT ROWID table whose key runs against column
// order, composite keys, implicit foreign-key targets, an expression index, a view,
// triggers, a generated column, and names the tree must hide.
const char *const kLibrarySchema = R"sql(
CREATE TABLE authors (id INTEGER PRIMARY KEY, name TEXT NOT NULL, email TEXT UNIQUE);
CREATE TABLE notes (body TEXT, created TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE editions (isbn TEXT, printing INTEGER, year INTEGER, PRIMARY KEY (printing, isbn));
CREATE TABLE tags (a INTEGER, b TEXT, label TEXT, PRIMARY KEY (b, a)) WITHOUT ROWID;
CREATE TABLE books (id INTEGER PRIMARY KEY, author_id INTEGER REFERENCES authors,
                    title varchar(200) NOT NULL DEFAULT 'untitled', price REAL,
                    doubled REAL GENERATED ALWAYS AS (price * 2) VIRTUAL);
CREATE TABLE loans (book_id INTEGER REFERENCES notes, edition_isbn TEXT, edition_printing INTEGER,
                    FOREIGN KEY (edition_printing, edition_isbn) REFERENCES editions (printing, isbn));
CREATE INDEX books_title ON books (title);
CREATE UNIQUE INDEX books_author_lower_title ON books (author_id, lower(title));
CREATE VIEW cheap_books AS SELECT id, title FROM books WHERE price < 10;
CREATE TRIGGER books_touch AFTER UPDATE ON books BEGIN UPDATE authors SET name = name WHERE id = NEW.author_id; END;
CREATE TRIGGER authors_guard BEFORE DELETE ON authors BEGIN SELECT RAISE(ABORT, 'authors are kept'); END;
CREATE TABLE sqlite1 (x);
CREATE TABLE SQLITEX (x);
CREATE TABLE "Zebra" (x);
INSERT INTO authors (name, email) VALUES ('Ada', 'ada@example.org'), ('Brian', NULL);
INSERT INTO books (author_id, title, price) VALUES (1, 'Notes', 5), (2, 'C', 30);
)sql";

// The schema stays at its default, so expected values built with this match the driver's
// references when those carry no schema name either.
TableRef table(const char *name, bool isView = false)
{
    TableRef ref;
    ref.name = QString::fromUtf8(name);
    ref.isView = isView;
    return ref;
}

// Each test gets its own copy of the library file, so tests may write to it without affecting one
// another.
class SQLiteConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("library.sqlite"));
        // Opened for writing and with the create flag, since the file does not exist yet.
        // SQLiteConnection::open has no such flag and refuses a missing file.
        SQLiteDB fixture(path, false, true);
        // One transaction around the whole schema spares a separate commit for every statement in
        // it.
        fixture.exec(QStringLiteral("BEGIN"));
        fixture.exec(QString::fromUtf8(kLibrarySchema));
        fixture.exec(QStringLiteral("COMMIT"));
        connection = runTask(SQLiteConnection::open(path, false));
    }

    // Members are destroyed in reverse order, so the connection is released before the folder
    // removes the database file under it.
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<SQLiteConnection> connection;
};

TEST_F(SQLiteConnectionTest, OpensOnlyExistingFiles)
{
    EXPECT_EQ(connection->kind(), DatabaseKind::sqlite);
    EXPECT_EQ(connection->dialect(), SQLDialect::sqlite);
    EXPECT_TRUE(connection->serverInfo().startsWith(QStringLiteral("SQLite 3."))) << qPrintable(connection->serverInfo());

    // SQLite itself can create a file on opening, so both the error and the absence of a new file
    // afterwards are checked.
    const QString missing = dir.filePath(QStringLiteral("missing.sqlite"));
    try {
        runTask(SQLiteConnection::open(missing, false));
        FAIL() << "opened a missing file";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message, QStringLiteral("No such file: ") + missing);
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(SQLiteConnectionTest, ReadOnlyConnectionsRefuseWrites)
{
    // Opening succeeds on an existing file; the refusal comes from the library when the write
    // runs, and arrives as the error of that statement's result, not as an exception.
    auto readOnly = runTask(SQLiteConnection::open(path, true));
    const auto results = runTask(readOnly->execute(QStringLiteral("INSERT INTO notes (body) VALUES ('x')"), std::nullopt));
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(results[0].error);
    EXPECT_EQ(results[0].error->message, QStringLiteral("attempt to write a readonly database"));
}

TEST_F(SQLiteConnectionTest, SchemaTreeListsTablesThenViewsAndHidesInternalNames)
{
    const auto schemas = runTask(connection->schemaTree());
    ASSERT_EQ(schemas.size(), 1);
    EXPECT_EQ(schemas[0].name, QStringLiteral("main"));
    // Views get a suffix so that one list comparison checks names, kinds and order together.
    QStringList names;
    for (const TableInfo &info : schemas[0].tables) {
        names.append(info.ref.name + (info.ref.isView ? QStringLiteral(" (view)") : QString()));
        EXPECT_EQ(info.ref.schema, std::nullopt);
        EXPECT_EQ(info.estimatedRows, std::nullopt);
    }
    // Case is ignored in the order: "Zebra" comes last among the tables, though its capital would
    // put it first in a byte-wise sort. sqlite1 and SQLITEX exist in the file but must not appear.
    EXPECT_EQ(names, (QStringList{"authors", "books", "editions", "loans", "notes", "tags", "Zebra",
                                  "cheap_books (view)"}));
}

TEST_F(SQLiteConnectionTest, ColumnsKeepDeclaredTypesDefaultsAndGeneratedColumns)
{
    const auto columns = runTask(connection->columns(table("books")));
    // The values are name, type, nullable, default, position in the primary key, ordinal and the
    // generated flag. Key positions count from 1 and ordinals from 0. The default is SQL text, so
    // it keeps its quotes. id counts as nullable because SQLite reports NOT NULL just where it is
    // declared or implied by WITHOUT ROWID.
    const QList<ColumnInfo> expected{
        {"id", "INTEGER", true, std::nullopt, 1, 0},
        {"author_id", "INTEGER", true, std::nullopt, std::nullopt, 1},
        {"title", "varchar(200)", false, QStringLiteral("'untitled'"), std::nullopt, 2},
        {"price", "REAL", true, std::nullopt, std::nullopt, 3},
        {"doubled", "REAL", true, std::nullopt, std::nullopt, 4, true},
    };
    EXPECT_EQ(columns, expected);

    // The key is declared as (b, a) while the columns are stored as a, b, so key position and
    // ordinal must not be mixed up.
    const auto keyed = runTask(connection->columns(table("tags")));
    ASSERT_EQ(keyed.size(), 3);
    EXPECT_EQ(keyed[0].pkPosition, 2); // a is the second key column
    EXPECT_EQ(keyed[1].pkPosition, 1);
    EXPECT_FALSE(keyed[1].nullable); // WITHOUT ROWID keys are NOT NULL

    const auto viewColumns = runTask(connection->columns(table("cheap_books", true)));
    ASSERT_EQ(viewColumns.size(), 2);
    EXPECT_EQ(viewColumns[1].name, QStringLiteral("title"));
}

TEST_F(SQLiteConnectionTest, HiddenColumnsOfVirtualTablesAreLeftOut)
{
    // An fts5 table has hidden columns besides the declared one, among them rank. Without
    // filtering them the count below would exceed 1.
    ASSERT_TRUE(runTask(connection->execute(QStringLiteral("CREATE VIRTUAL TABLE docs USING fts5(body)"))).size() == 1);
    const auto columns = runTask(connection->columns(table("docs")));
    ASSERT_EQ(columns.size(), 1);
    EXPECT_EQ(columns[0].name, QStringLiteral("body"));
}

TEST_F(SQLiteConnectionTest, IndexesWithTheirColumnsAndDefinitions)
{
    const auto indexes = runTask(connection->indexes(table("books")));
    // The flags are unique, then primary. An indexed expression such as lower(title) has no column
    // name and leaves an empty entry, which keeps the later positions right. The id column needs
    // no index, as an INTEGER PRIMARY KEY is the rowid itself. The list is in name order although
    // books_title was created first.
    const QList<IndexInfo> expected{
        {"books_author_lower_title", {"author_id", ""}, true, false,
         "CREATE UNIQUE INDEX books_author_lower_title ON books (author_id, lower(title))"},
        {"books_title", {"title"}, false, false, "CREATE INDEX books_title ON books (title)"},
    };
    EXPECT_EQ(indexes, expected);

    // Indexes the library made for constraints have no SQL of their own.
    EXPECT_EQ(runTask(connection->indexes(table("authors"))),
              (QList<IndexInfo>{{"sqlite_autoindex_authors_1", {"email"}, true, false, "(auto index)"}}));
    // This index backs the primary key, so both flags are set; the one for the UNIQUE email column
    // above is unique but not primary. Its columns follow the key's order, b before a.
    EXPECT_EQ(runTask(connection->indexes(table("tags"))),
              (QList<IndexInfo>{{"sqlite_autoindex_tags_1", {"b", "a"}, true, true, "(auto index)"}}));
    EXPECT_EQ(runTask(connection->indexes(table("editions"))),
              (QList<IndexInfo>{{"sqlite_autoindex_editions_1", {"printing", "isbn"}, true, true, "(auto index)"}}));
}

TEST_F(SQLiteConnectionTest, ForeignKeysOnePerColumnWithImplicitTargets)
{
    // books declares REFERENCES authors without a column, so the target has to be resolved to the
    // parent's primary key, id.
    EXPECT_EQ(runTask(connection->foreignKeys(table("books"))),
              (QList<ForeignKeyInfo>{{"fk_0", "author_id", table("authors"), "id"}}));
    // The composite key shares one name; a parent without a declared key is addressed by rowid.
    EXPECT_EQ(runTask(connection->foreignKeys(table("loans"))),
              (QList<ForeignKeyInfo>{{"fk_0", "edition_printing", table("editions"), "printing"},
                                     {"fk_0", "edition_isbn", table("editions"), "isbn"},
                                     {"fk_1", "book_id", table("notes"), "rowid"}}));
    EXPECT_TRUE(runTask(connection->foreignKeys(table("authors"))).isEmpty());
}

// Another program changes the file's tables while the connection is open: columns, keys
// and indexes are read from the file as it is now, not from the schema loaded earlier.
TEST_F(SQLiteConnectionTest, TableReadsSeeTablesChangedByAnotherProgram)
{
    // Asking for a table that does not exist yet gives an empty list. These first two reads also
    // make the connection load the schema that the other handle is about to change.
    ASSERT_TRUE(runTask(connection->foreignKeys(table("shelves"))).isEmpty());
    ASSERT_EQ(runTask(connection->columns(table("books"))).size(), 5);
    {
        // The inner block closes the second handle before the connection reads again.
        SQLiteDB other(path, false, true);
        other.exec(QStringLiteral("CREATE TABLE shelves (id INTEGER PRIMARY KEY, book INTEGER REFERENCES books(id))"));
        other.exec(QStringLiteral("CREATE INDEX shelves_book ON shelves (book)"));
        other.exec(QStringLiteral("ALTER TABLE books ADD COLUMN isbn TEXT"));
    }
    EXPECT_EQ(runTask(connection->foreignKeys(table("shelves"))),
              (QList<ForeignKeyInfo>{{"fk_0", "book", table("books"), "id"}}));
    EXPECT_EQ(runTask(connection->indexes(table("shelves"))).size(), 1);
    // The five columns read before the change, plus the added isbn.
    EXPECT_EQ(runTask(connection->columns(table("books"))).size(), 6);
}

TEST_F(SQLiteConnectionTest, TableDDLHasTheTableItsTriggersThenItsIndexes)
{
    const QString ddl = runTask(connection->tableDDL(table("books")));
    // Splitting at blank lines works because no statement in this schema contains one. Splitting
    // at semicolons would cut the trigger, whose body has its own.
    const QStringList statements = ddl.split(QStringLiteral("\n\n"));
    ASSERT_EQ(statements.size(), 4) << qPrintable(ddl);
    EXPECT_TRUE(statements[0].startsWith(QStringLiteral("CREATE TABLE books (id INTEGER PRIMARY KEY")));
    EXPECT_TRUE(statements[1].startsWith(QStringLiteral("CREATE TRIGGER books_touch AFTER UPDATE ON books")));
    EXPECT_EQ(statements[2],
              QStringLiteral("CREATE UNIQUE INDEX books_author_lower_title ON books (author_id, lower(title));"));
    EXPECT_EQ(statements[3], QStringLiteral("CREATE INDEX books_title ON books (title);"));
    for (const QString &statement : statements)
        EXPECT_TRUE(statement.endsWith(u';'));

    EXPECT_EQ(runTask(connection->tableDDL(table("cheap_books", true))),
              QStringLiteral("CREATE VIEW cheap_books AS SELECT id, title FROM books WHERE price < 10;"));
    // An unknown table gives an empty text, not an error.
    EXPECT_EQ(runTask(connection->tableDDL(table("nothing"))), QString());
}

TEST_F(SQLiteConnectionTest, RowIdentifiersPreferRowidThenThePrimaryKey)
{
    struct Case {
        TableRef table;
        RowIdentifier expected;
    };
    // A rowid wins even where a primary key is declared, since SQLite lets key columns of a rowid
    // table hold NULL, and such a key need not pick out one row. tags has no rowid and falls back
    // to its key, in key order. A view's rows cannot be addressed at all.
    const Case cases[] = {
        {table("notes"), RowIdentifier::sqliteRowid()},
        {table("editions"), RowIdentifier::sqliteRowid()}, // a composite key on a rowid table
        {table("tags"), RowIdentifier::primaryKeyColumns({"b", "a"})},
        {table("cheap_books", true), RowIdentifier::unaddressable()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runTask(connection->rowIdentifier(c.table)), c.expected) << qPrintable(c.table.name);
}

TEST_F(SQLiteConnectionTest, TriggersAreTheSchemaObjects)
{
    // The order is by name: authors_guard comes first although books_touch was created before it.
    // The detail of a trigger is the table it belongs to.
    const auto objects = runTask(connection->objects());
    ASSERT_EQ(objects.size(), 2);
    EXPECT_EQ(objects[0].kind, ObjectKind::trigger);
    EXPECT_EQ(objects[0].name, QStringLiteral("authors_guard"));
    EXPECT_EQ(objects[0].detail, QStringLiteral("authors"));
    EXPECT_EQ(objects[0].schema, std::nullopt);
    EXPECT_EQ(objects[1].name, QStringLiteral("books_touch"));

    EXPECT_EQ(runTask(connection->objectDDL(objects[0])),
              QStringLiteral("CREATE TRIGGER authors_guard BEFORE DELETE ON authors BEGIN SELECT RAISE(ABORT, "
                             "'authors are kept'); END;"));
    EXPECT_EQ(connection->dropObjectSQL(objects[1]), QStringLiteral("DROP TRIGGER \"books_touch\""));
    // SQLite stores no functions in a database file, so for that kind there is no statement to
    // offer.
    DBObject function = objects[0];
    function.kind = ObjectKind::function;
    EXPECT_EQ(connection->dropObjectSQL(function), std::nullopt);
    EXPECT_EQ(runTask(connection->activity()), std::nullopt);
}

TEST_F(SQLiteConnectionTest, ExplainReadsTheQueryPlan)
{
    const auto plan = runTask(connection->explain(QStringLiteral("SELECT * FROM books WHERE title = 'x'"), false));
    ASSERT_TRUE(plan.root);
    // A plan of one step becomes the root itself. The join below has several steps, which are
    // gathered under a root titled "QUERY PLAN".
    EXPECT_EQ(plan.root->title, QStringLiteral("SEARCH books USING INDEX books_title (title=?)"));
    EXPECT_EQ(plan.text, plan.root->title);

    const QString join = QStringLiteral("SELECT * FROM books b JOIN authors a ON a.id = b.author_id ORDER BY a.name");
    const auto joined = runTask(connection->explain(join, false));
    EXPECT_EQ(joined.root->title, QStringLiteral("QUERY PLAN"));
    // A lower bound, because the exact steps are up to the library's planner.
    EXPECT_GE(joined.root->children.size(), 2);
    EXPECT_EQ(runTask(connection->explain(join, true)).text, joined.text); // never executed

    // Unlike execute, explain throws on a syntax error.
    try {
        runTask(connection->explain(QStringLiteral("SELEC * FROM books"), false));
        FAIL() << "no error";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message, QStringLiteral("near \"SELEC\": syntax error"));
    }
}

TEST_F(SQLiteConnectionTest, ExplainRefusesTextsThatAreNotOneStatement)
{
    // Reads the count through the same connection, so a DELETE that slipped through explain would
    // show up in it.
    const auto bookCount = [&] {
        return runTask(connection->execute(QStringLiteral("SELECT count(*) FROM books"), CancelToken()))
            .first()
            .rows.value(0, 0);
    };
    const std::optional<QString> before = bookCount();
    // The first text has a second statement that would empty the table; the other has no statement
    // at all. Both are tried with and without analyze.
    for (const QString &text : {QStringLiteral("SELECT * FROM books; DELETE FROM books"), QStringLiteral(" ;; ")}) {
        for (const bool analyze : {false, true})
            EXPECT_THROW(runTask(connection->explain(text, analyze)), DatabaseError) << qPrintable(text);
    }
    EXPECT_EQ(bookCount(), before) << "the statement after the first never ran";
}

TEST_F(SQLiteConnectionTest, TableSizesComeFromDbstat)
{
    const TableSizes sizes = runTask(connection->tableSizes());
    EXPECT_GT(sizes.value(table("books")), 0);
    EXPECT_GT(sizes.value(table("authors")), 0);
    EXPECT_TRUE(sizes.contains(table("books_title"))); // indexes under their own names
    // A view stores no pages, so it has no size to report.
    EXPECT_FALSE(sizes.contains(table("cheap_books")));
}

TEST_F(SQLiteConnectionTest, ExecuteRunsScriptsWithRowLimits)
{
    // The limit of 1 cuts the two authors to one row and marks the result truncated, but does not
    // restrict the UPDATE, which changes both books. The third statement fails and ends the
    // script, so four statements give three results.
    const auto results = runTask(connection->execute(
        QStringLiteral("SELECT name FROM authors ORDER BY id; UPDATE books SET price = price + 1; SELECT nope FROM books; SELECT 1"),
        1));
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0].rows.size(), 1);
    EXPECT_TRUE(results[0].truncated);
    EXPECT_EQ(results[1].affectedRows, 2);
    ASSERT_TRUE(results[2].error);
    EXPECT_EQ(results[2].error->message, QStringLiteral("no such column: nope"));
}

TEST_F(SQLiteConnectionTest, ACallOutlivesTheLastOwnerOfTheDriver)
{
    auto pending = connection->execute(QStringLiteral("SELECT count(*) FROM books"), std::nullopt);
    // Drops the fixture's reference before the call has been awaited, so the pending task has to
    // keep the driver alive until it has its answer.
    connection.reset();
    const auto results = runTask(std::move(pending));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].rows.value(0, 0), QStringLiteral("2"));
}

// The recursion has no end condition, and count(*) returns nothing before its input ends, so this
// runs until interrupted. A row limit could not stop it either.
const QString kEndless = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");

TEST_F(SQLiteConnectionTest, CancelFromTheGuiThreadEndsALongStatementAsACancelledResult)
{
    int ticks = 0;
    int ticksBeforeCancel = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QTimer::singleShot(300, [&] {
        // Saved at the moment of cancelling, so ticks that arrive afterwards cannot make the check
        // below pass.
        ticksBeforeCancel = ticks;
        connection->cancel();
    });

    // cancel() ends the statement as an ordinary result with its cancelled flag set, whereas
    // cancelling a token, as in the next test, makes the call throw.
    const auto results = runTask(connection->execute(kEndless + QStringLiteral("; SELECT 2"), std::nullopt));
    ASSERT_EQ(results.size(), 1); // the rest of the script does not run
    ASSERT_TRUE(results[0].error);
    EXPECT_TRUE(results[0].error->cancelled);
    EXPECT_EQ(results[0].error->message, QStringLiteral("Cancelled"));
    EXPECT_EQ(results[0].error->sqlState, QStringLiteral("57014"));
    // The event loop kept running while the statement did (how often depends on the
    // machine's load: valgrind runs it a few times only).
    EXPECT_GT(ticksBeforeCancel, 0);

    // The connection is usable again.
    EXPECT_EQ(runTask(connection->execute(QStringLiteral("SELECT 3"), std::nullopt))[0].rows.value(0, 0),
              QStringLiteral("3"));
}

TEST_F(SQLiteConnectionTest, CancellingATokenInterruptsTheRunningCall)
{
    auto token = CancelToken::create();
    // The lambda holds a copy of the token. Cancelling that copy has to reach the call that was
    // given the original, so copies share one state.
    QTimer::singleShot(200, [token]() mutable { token.cancel(); });
    EXPECT_THROW(runTask(connection->execute(kEndless, std::nullopt, token)), TaskCancelled);
    // The statement was interrupted, not left running: the queue answers at once.
    EXPECT_EQ(runTask(connection->execute(QStringLiteral("SELECT 4"), std::nullopt))[0].rows.value(0, 0),
              QStringLiteral("4"));
}

TEST_F(SQLiteConnectionTest, ACallWithAnAlreadyCancelledTokenNeverRuns)
{
    auto token = CancelToken::create();
    token.cancel();
    EXPECT_THROW(runTask(connection->execute(QStringLiteral("INSERT INTO notes (body) VALUES ('x')"), std::nullopt, token)),
                 TaskCancelled);
    // Catalog calls obey the token in the same way as execute.
    EXPECT_THROW(runTask(connection->columns(table("books"), token)), TaskCancelled);
    // notes starts out empty, so a count of 0 shows that the INSERT never reached the file.
    EXPECT_EQ(runTask(connection->execute(QStringLiteral("SELECT count(*) FROM notes"), std::nullopt))[0].rows.value(0, 0),
              QStringLiteral("0"));
}

TEST_F(SQLiteConnectionTest, CatalogCallsFailWithTheLibrarysError)
{
    // A name that is not a table gives an empty pragma answer, not an error; a broken file does.
    EXPECT_TRUE(runTask(connection->columns(table("nothing"))).isEmpty());
    QFile file(dir.filePath(QStringLiteral("junk.sqlite")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The content must not be empty, because SQLite takes an empty file for an empty database.
    file.write(QByteArray(4096, 'x'));
    file.close();
    // Outside the try block on purpose of order: opening has to succeed, since SQLite does not
    // read the file's header until a statement needs it. The error then comes from the first
    // catalog read.
    auto junk = runTask(SQLiteConnection::open(file.fileName(), false));
    try {
        runTask(junk->schemaTree());
        FAIL() << "no error";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message, QStringLiteral("file is not a database"));
    }
}

} // namespace
