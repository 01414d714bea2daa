/*
 * Checks how staged edits, deletes and inserts on one table become the statements that apply them.
 * Edits are kept by row key and column, deletes by row key, and inserts as rows with an id of
 * their own; sql and mongoCommands then turn that state into text. Deletes come first, then
 * updates, then inserts. For SQL, a RowIdentifier names the key columns that the predicate
 * compares, while the Mongo commands find a document by _id and write values by the types in
 * MongoTypes.
 */
#include "model/PendingChanges.h"

#include <gtest/gtest.h>

using namespace marlox;

namespace {

const SQLDialect kPostgres(SQLDialect::postgres);
const SQLDialect kMySQL(SQLDialect::mysql);
const SQLDialect kSQLite(SQLDialect::sqlite);
// Without a schema the name stands alone in the statements, as "t" or `t`.
const TableRef kTable{std::nullopt, QStringLiteral("t"), false};
const RowIdentifier kById = RowIdentifier::primaryKeyColumns({QStringLiteral("id")});

// The cells are the values of the key columns in the identifier's order, and std::nullopt stands
// for a NULL. An empty list gives a key without cells, which is not the same as a key holding one
// NULL.
RowKey key(std::initializer_list<Cell> values)
{
    return RowKey{QList<Cell>(values)};
}

} // namespace

TEST(PendingChangesStaging, SetRevertAndValue)
{
    PendingChanges pending;
    EXPECT_TRUE(pending.isEmpty());
    const RowKey row = key({QStringLiteral("1")});
    pending.set(row, QStringLiteral("a"), QStringLiteral("x"));
    pending.set(row, QStringLiteral("a"), QStringLiteral("y"));
    pending.set(row, QStringLiteral("b"), std::nullopt);
    EXPECT_EQ(pending.count(), 1) << "an updated row counts once";
    EXPECT_EQ(pending.value(row, QStringLiteral("a")), std::optional<Cell>(QStringLiteral("y")));
    // A Cell is itself optional, so the result has two levels: an outer value holding an empty
    // Cell means the column is staged to become NULL, while an empty outer value, as for column c
    // below, means nothing is staged.
    EXPECT_EQ(pending.value(row, QStringLiteral("b")), std::optional<Cell>(Cell()));
    EXPECT_EQ(pending.value(row, QStringLiteral("c")), std::nullopt);
    EXPECT_EQ(pending.value(key({QStringLiteral("2")}), QStringLiteral("a")), std::nullopt);

    // Column c was never edited, so this revert changes nothing. Taking back a and then b removes
    // the row's last edits, and the row must then vanish too, or isEmpty would still report a
    // change.
    pending.revert(row, QStringLiteral("c"));
    pending.revert(row, QStringLiteral("a"));
    pending.revert(row, QStringLiteral("b"));
    EXPECT_TRUE(pending.isEmpty());
    EXPECT_TRUE(pending.sql(kTable, kById, kSQLite).isEmpty());

    // The row brings its own id, which is how setInsert finds it again in the list. A value for an
    // id that is not in the list is dropped and does not create a row, so the insert ends up with
    // column a alone.
    const InsertRow insert;
    pending.inserts.append(insert);
    pending.setInsert(insert.id, QStringLiteral("a"), std::nullopt);
    pending.setInsert(QUuid::createUuid(), QStringLiteral("b"), QStringLiteral("ignored"));
    EXPECT_EQ(pending.inserts[0].values, (QMap<QString, Cell>{{QStringLiteral("a"), std::nullopt}}));
}

TEST(PendingChangesSQL, OrderOfStatementsKeysAndColumns)
{
    PendingChanges pending;
    pending.inserts.append(InsertRow{});
    // Row 9 is both edited here and deleted below. The edit is not dropped in favour of the
    // delete: both statements appear, the DELETE ahead of the UPDATE.
    pending.set(key({QStringLiteral("9")}), QStringLiteral("b"), QStringLiteral("1"));
    pending.set(key({QStringLiteral("9")}), QStringLiteral("a"), QStringLiteral("2"));
    // Columns are written in the order of their character codes, not of staging: b, a, Z comes out
    // as Z, a, b because capitals sort before small letters.
    pending.set(key({QStringLiteral("9")}), QStringLiteral("Z"), std::nullopt);
    // The keys go in unsorted, and the statements come out in a fixed order that compares ids as
    // text: 10, 100, 9, with the NULL key last. A numeric order would have put 9 first.
    for (const Cell &id : {Cell(QStringLiteral("9")), Cell(), Cell(QStringLiteral("100")),
                                Cell(QStringLiteral("10"))})
        pending.deletes.insert(key({id}));

    EXPECT_EQ(pending.sql(kTable, kById, kSQLite),
              (QStringList{QStringLiteral(R"x(DELETE FROM "t" WHERE "id" = '10')x"),
                           QStringLiteral(R"x(DELETE FROM "t" WHERE "id" = '100')x"),
                           QStringLiteral(R"x(DELETE FROM "t" WHERE "id" = '9')x"),
                           QStringLiteral(R"x(DELETE FROM "t" WHERE "id" IS NULL)x"),
                           QStringLiteral(R"x(UPDATE "t" SET "Z" = NULL, "a" = '2', "b" = '1' WHERE "id" = '9')x"),
                           QStringLiteral(R"x(INSERT INTO "t" DEFAULT VALUES)x")}));
    // An insert without values needs a form of its own in each dialect: SQLite takes DEFAULT
    // VALUES, while MySQL has no such clause and gets empty lists of columns and values.
    PendingChanges blank;
    blank.inserts.append(InsertRow{});
    EXPECT_EQ(blank.sql(kTable, kById, kMySQL), QStringList{QStringLiteral("INSERT INTO `t` () VALUES ()")});
}

TEST(PendingChangesSQL, TargetsAndPredicatesPerIdentifier)
{
    // Both names hold a backtick and a double quote. Only the character that the dialect quotes
    // with is doubled, so MySQL doubles the backtick and PostgreSQL the double quote, and the
    // other one passes through unchanged.
    const TableRef qualified{QStringLiteral("my`s\"ch"), QStringLiteral("ta`b\"le"), false};
    PendingChanges drop;
    drop.deletes.insert(key({QStringLiteral("1"), QStringLiteral("x")}));
    const RowIdentifier composite = RowIdentifier::primaryKeyColumns({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(drop.sql(qualified, composite, kMySQL).first(),
              QStringLiteral("DELETE FROM `my``s\"ch`.`ta``b\"le` WHERE `a` = '1' AND `b` = 'x'"));
    EXPECT_EQ(drop.sql(qualified, composite, kPostgres).first(),
              QStringLiteral(R"x(DELETE FROM "my`s""ch"."ta`b""le" WHERE "a" = '1' AND "b" = 'x')x"));

    // Key cells pair with key columns by position, and the shorter list sets the number of
    // conditions: for columns a and b, three cells give two conditions and one cell gives one. An
    // identifier that cannot address a row gives an empty predicate. A NULL ctid is compared with
    // =, which is never true in SQL, so it matches no row. For PostgreSQL a text with a backslash
    // becomes an E'' literal, with both the backslash and the quote doubled.
    const struct {
        RowIdentifier identifier;
        RowKey key;
        SQLDialect dialect;
        QString predicate;
    } cases[] = {
        {RowIdentifier::physicalAddress(), key({QStringLiteral("(0,7)")}), kPostgres, QStringLiteral("ctid = '(0,7)'::tid")},
        {RowIdentifier::physicalAddress(), key({std::nullopt}), kPostgres, QStringLiteral("ctid = NULL::tid")},
        {RowIdentifier::sqliteRowid(), key({QStringLiteral("42")}), kSQLite, QStringLiteral("rowid = '42'")},
        {composite, key({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}), kSQLite, QStringLiteral(R"x("a" = '1' AND "b" = '2')x")},
        {composite, key({QStringLiteral("1")}), kSQLite, QStringLiteral(R"x("a" = '1')x")},
        {RowIdentifier::unaddressable(), key({QStringLiteral("1")}), kSQLite, QString()},
        {kById, key({QStringLiteral("it's \\ here")}), kPostgres, QStringLiteral(R"x("id" = E'it''s \\ here')x")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.identifier.predicate(c.key, c.dialect), c.predicate);
    EXPECT_EQ(RowIdentifier::physicalAddress().keyColumns(), QStringList{QStringLiteral("ctid")});
    EXPECT_EQ(RowIdentifier::sqliteRowid().keyColumns(), QStringList{QStringLiteral("rowid")});
    EXPECT_TRUE(RowIdentifier::unaddressable().keyColumns().isEmpty());
}

TEST(PendingChangesSQL, InsertsListOnlyTheColumnsThatWereSet)
{
    PendingChanges pending;
    InsertRow row;
    // A column staged as NULL is still a column that was set, so it is listed with an explicit
    // NULL. A column missing from the map is left out of the statement, and the server then
    // applies its default.
    row.values.insert(QStringLiteral("a"), std::nullopt);
    row.values.insert(QStringLiteral("c"), QStringLiteral("é"));
    pending.inserts.append(row);
    EXPECT_EQ(pending.sql(kTable, kById, kMySQL), QStringList{QStringLiteral("INSERT INTO `t` (`a`, `c`) VALUES (NULL, 'é')")});
}

TEST(PendingChangesMongo, CommandsAndValueTyping)
{
    const TableRef users{QStringLiteral("shop"), QStringLiteral("users"), false};
    const QString collection = QStringLiteral(R"x(db.getSiblingDB("shop").getCollection("users"))x");
    // The first map gives the type of each column on the page. The second, empty here, holds types
    // for single documents, so the page types decide how the values below are written.
    const MongoTypes types{{{QStringLiteral("_id"), QStringLiteral("objectId")},
                            {QStringLiteral("name"), QStringLiteral("string")},
                            {QStringLiteral("age"), QStringLiteral("int")}},
                           {}};
    PendingChanges pending;
    const RowKey ann = key({QStringLiteral(R"x(ObjectId("65a0"))x")});
    pending.set(ann, QStringLiteral("name"), QStringLiteral("Ann"));
    pending.set(ann, QStringLiteral("age"), QStringLiteral("31"));
    // This key has no cells at all, and the absent id is written as null.
    pending.deletes.insert(key({}));
    InsertRow insert;
    // The same text 42 goes into a string field and an int field, so the type alone decides
    // between "42" and 42.
    insert.values.insert(QStringLiteral("name"), QStringLiteral("42"));
    insert.values.insert(QStringLiteral("age"), QStringLiteral("42"));
    // A default QString inside a Cell is a text that is present but empty, so it is written as ""
    // and not as null. The field note has no type in the map.
    insert.values.insert(QStringLiteral("note"), QString());
    pending.inserts.append(insert);
    pending.inserts.append(InsertRow{});

    const QStringList commands = pending.mongoCommands(users, kMySQL, types);
    EXPECT_EQ(commands, (QStringList{
                            collection + QStringLiteral(R"x(.deleteOne({"_id": null}))x"),
                            collection + QStringLiteral(R"x(.updateOne({"_id": ObjectId("65a0")}, {"$set": {"age": 31, "name": "Ann"}}))x"),
                            collection + QStringLiteral(R"x(.insertOne({"age": 42, "name": "42", "note": ""}))x"),
                            collection + QStringLiteral(".insertOne({})"),
                        }));
    EXPECT_EQ(pending.mongoCommands(users, kPostgres, types), commands) << "the dialect is not consulted";
    // A table without a database name falls back to the database called test.
    EXPECT_EQ(pending.mongoCommands(TableRef{std::nullopt, QStringLiteral("c"), false}, kMySQL, {}).first(),
              QStringLiteral(R"x(db.getSiblingDB("test").getCollection("c").deleteOne({"_id": null}))x"));
}

TEST(PendingChangesMongo, NoIdOrValueCanChangeTheCommand)
{
    const TableRef table{QStringLiteral("d"), QStringLiteral("c"), false};
    // Stages a single delete and returns its command. The given type is the page type of _id,
    // which applies because no document has types of its own here.
    const auto deleteFor = [&](const QString &id, const char *type) {
        PendingChanges pending;
        pending.deletes.insert(key({id}));
        return pending.mongoCommands(table, kMySQL, MongoTypes{{{QStringLiteral("_id"), QString::fromLatin1(type)}}, {}})
            .first();
    };
    const QString prefix = QStringLiteral(R"x(db.getSiblingDB("d").getCollection("c").deleteOne()x");
    // A string id shows as its JSON literal and stays exactly that.
    EXPECT_EQ(deleteFor(QStringLiteral(R"x("abc")x"), "string"), prefix + QStringLiteral(R"x({"_id": "abc"}))x"));
    // A text that is not a well-formed literal is quoted, never spliced.
    EXPECT_EQ(deleteFor(QStringLiteral(R"x("a"}); db.dropDatabase(); ({"x": "y")x"), "string"),
              prefix + QStringLiteral(R"x({"_id": "\"a\"}); db.dropDatabase(); ({\"x\": \"y\""}))x"));
    // A document id is matched by equality, so operator keys inside it stay data.
    EXPECT_EQ(deleteFor(QStringLiteral(R"x({ "$ne" : null })x"), "object"),
              prefix + QStringLiteral(R"x({"_id": {"$eq": { "$ne" : null }}}))x"));
    // The type says int but the text is not a number, so the whole text is written as a quoted
    // string instead of a bare number.
    EXPECT_EQ(deleteFor(QStringLiteral("7; db.x.drop()"), "int"), prefix + QStringLiteral(R"x({"_id": "7; db.x.drop()"}))x"));

    PendingChanges edit;
    // The text begins as a valid array, [1], but goes on after it. Since the whole is not one JSON
    // value, all of it is quoted.
    edit.set(key({QStringLiteral(R"x(ObjectId("65a0"))x")}), QStringLiteral("tags"), QStringLiteral(R"x([1]}}); db.dropDatabase(); ({)x"));
    EXPECT_TRUE(edit.mongoCommands(table, kMySQL, MongoTypes{{{QStringLiteral("_id"), QStringLiteral("objectId")}}, {}})
                    .first()
                    .endsWith(QStringLiteral(R"x({"$set": {"tags": "[1]}}); db.dropDatabase(); ({"}}))x")));
}

// Each document is found by its own _id in its own type and each value is written in the
// type its field has in that document; the page's column type serves fields a document
// does not hold, and new documents.
TEST(PendingChangesMongo, EachDocumentKeepsItsOwnIdAndFieldTypes)
{
    const TableRef table{QStringLiteral("d"), QStringLiteral("c"), false};
    const QString prefix = QStringLiteral(R"x(db.getSiblingDB("d").getCollection("c").)x");
    // The id cell holds the text shown for the id, so the number 42 and the string "42", which
    // keeps its quotes, are different keys. The third id is a string whose own value contains
    // quotes, which is why they appear escaped within the outer pair.
    const RowKey intId = key({QStringLiteral("42")});
    const RowKey stringId = key({QStringLiteral(R"x("42")x")});
    const RowKey quotedId = key({QStringLiteral(R"x("\"abc\"")x")});
    MongoTypes types{{{QStringLiteral("_id"), QStringLiteral("string")}, {QStringLiteral("price"), QStringLiteral("int")},
                      {QStringLiteral("zip"), QStringLiteral("int")}},
                     {}};
    // This document overrides the page for _id and price but says nothing of zip. Its price 3 is
    // therefore written as the double 3.0, and its zip falls back to the page's int, turning 02139
    // into 2139.
    types.documents.insert(intId, {{QStringLiteral("_id"), QStringLiteral("int")},
                                   {QStringLiteral("price"), QStringLiteral("double")}});
    types.documents.insert(stringId, {{QStringLiteral("_id"), QStringLiteral("string")},
                                      {QStringLiteral("zip"), QStringLiteral("string")}});
    // There is no price type for this document, so its 3 is written as the page's int, without a
    // decimal point.
    types.documents.insert(quotedId, {{QStringLiteral("_id"), QStringLiteral("string")}});

    PendingChanges pending;
    pending.deletes.insert(stringId);
    pending.set(intId, QStringLiteral("price"), QStringLiteral("3"));
    pending.set(intId, QStringLiteral("zip"), QStringLiteral("02139"));
    pending.set(quotedId, QStringLiteral("price"), QStringLiteral("3"));
    InsertRow insert;
    insert.values.insert(QStringLiteral("zip"), QStringLiteral("02139"));
    pending.inserts.append(insert);
    EXPECT_EQ(pending.mongoCommands(table, kMySQL, types),
              (QStringList{prefix + QStringLiteral(R"x(deleteOne({"_id": "42"}))x"),
                           prefix + QStringLiteral(R"x(updateOne({"_id": 42}, {"$set": {"price": 3.0, "zip": 2139}}))x"),
                           prefix + QStringLiteral(R"x(updateOne({"_id": "\"abc\""}, {"$set": {"price": 3}}))x"),
                           prefix + QStringLiteral(R"x(insertOne({"zip": 2139}))x")}));

    // The roles are swapped, so that delete and update are each seen with both kinds of id. In the
    // string document zip is a string, and 02138 keeps its leading zero.
    PendingChanges other;
    other.deletes.insert(intId);
    other.set(stringId, QStringLiteral("zip"), QStringLiteral("02138"));
    EXPECT_EQ(other.mongoCommands(table, kMySQL, types),
              (QStringList{prefix + QStringLiteral(R"x(deleteOne({"_id": 42}))x"),
                           prefix + QStringLiteral(R"x(updateOne({"_id": "42"}, {"$set": {"zip": "02138"}}))x")}));
}
