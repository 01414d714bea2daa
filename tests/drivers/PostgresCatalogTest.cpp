// The PostgreSQL catalog reads against one fixture schema on the real server: partitions,
// a view and a materialized view, composite primary and foreign keys, an enum, overloaded
// routines, a trigger, sequences and a table without a primary key.
#include "PostgresTestSupport.h"

#include "drivers/postgres/PostgresCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace marlox;
using namespace marlox::test;

namespace {

// "@." stands for the scratch schema's name, so tests can share a server without clashing. The
// order matters: types come before the tables that use them, and the rows are inserted before
// mv_counts is filled and orders is analysed. The tests compare whole listings, so an object added
// here also has to be added to their expected lists. The serial column of lines brings its own
// sequence, lines_line_id_seq, which appears there too.
const char *const kFixture = R"sql(
CREATE TYPE @.mood AS ENUM ('a', 'b', 'c');
CREATE TYPE @.spare AS ENUM ('x');
CREATE TABLE @.orders (
    region text NOT NULL,
    id int NOT NULL,
    note varchar(20) DEFAULT 'none',
    mood @.mood,
    CONSTRAINT orders_pk PRIMARY KEY (region, id),
    CONSTRAINT orders_note_key UNIQUE (note)
);
CREATE INDEX orders_mood_idx ON @.orders (mood);
CREATE TABLE @.lines (
    line_id serial PRIMARY KEY,
    order_region text,
    order_id int,
    CONSTRAINT lines_order_fk FOREIGN KEY (order_region, order_id) REFERENCES @.orders (region, id)
);
CREATE TABLE @.loose (a int, b text);
CREATE VIEW @.v_orders AS SELECT region, id FROM @.orders;
CREATE TABLE @.measures (at date NOT NULL, v int) PARTITION BY RANGE (at);
CREATE TABLE @.measures_2024 PARTITION OF @.measures FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');
CREATE FUNCTION @.twice(x int) RETURNS int LANGUAGE sql AS 'SELECT x * 2';
CREATE FUNCTION @.twice(x text) RETURNS text LANGUAGE sql AS 'SELECT x || x';
CREATE PROCEDURE @.noop() LANGUAGE sql AS 'SELECT 1';
CREATE FUNCTION @.touch() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
CREATE TRIGGER orders_touch BEFORE INSERT ON @.orders FOR EACH ROW EXECUTE FUNCTION @.touch();
CREATE SEQUENCE @.unused_seq START 5 INCREMENT 2;
CREATE SEQUENCE @.used_seq;
SELECT nextval('@.used_seq');
INSERT INTO @.orders VALUES ('eu', 1, 'n1', 'a'), ('eu', 2, 'n2', 'b'), ('us', 1, 'n3', 'c');
CREATE MATERIALIZED VIEW @.mv_counts AS SELECT region, count(*) AS n FROM @.orders GROUP BY region;
ANALYZE @.orders;
)sql";

// GoogleTest builds a new fixture object for each test, so each one starts from a freshly created
// schema and may drop or add objects without affecting the others.
class PostgresCatalogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a server SetUp returns early and leaves schema and session null. The test body
        // has to run REQUIRE_PG before it touches either of them.
        server = postgresServer();
        if (!server)
            return;
        schema = std::make_unique<ScratchSchema>(*server);
        schema->exec(QString::fromUtf8(kFixture));
        session = openPostgresSession(*server);
    }

    // The flag is not looked up on the server: pass true for views and materialized views, because
    // it is part of the reference that tests compare and use as a lookup key.
    TableRef table(const char *name, bool isView = false) const
    {
        return {schema->name(), QString::fromLatin1(name), isView};
    }
    // The fixture schema's name as the server writes it (it needs no quotes).
    QString s() const { return schema->name(); }
    // The quoted form, for text in which the driver itself quotes identifiers. Expected text that
    // comes from the server's own definition functions uses s() instead.
    QString q() const { return QLatin1Char('"') + schema->name() + QLatin1Char('"'); }

    // The catalog listing reaches beyond the fixture, so objects of other schemas are filtered out
    // here. The order of the listing is kept, because tests check it.
    QList<DBObject> ownObjects()
    {
        QList<DBObject> own;
        for (const auto &object : postgres::objects(*session)) {
            if (object.schema == schema->name())
                own.append(object);
        }
        return own;
    }

    // Members are destroyed in reverse order, so the session goes before the schema it was
    // reading.
    std::optional<PostgresServer> server;
    std::unique_ptr<ScratchSchema> schema;
    std::unique_ptr<PostgresSession> session;
};

// Belongs first in a test body, ahead of any use of schema or session.
#define REQUIRE_PG() MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG")

} // namespace

TEST_F(PostgresCatalogTest, SchemaTreeListsTablesBeforeViewsWithEstimates)
{
    REQUIRE_PG();
    ScratchSchema second(*server);
    second.exec(QStringLiteral("CREATE TABLE @.only (n int)"));
    // The public schema is shared with whatever else runs on the server, so the table placed there
    // needs a name of its own.
    const QString publicTable = uniqueName(QStringLiteral("pub"));
    session->rawRows(QStringLiteral("CREATE TABLE public.\"%1\" (n int)").arg(publicTable));

    // The tree is read first and the public table dropped right after, before any assertion: a
    // failing ASSERT returns at once and would otherwise leave the table behind.
    const auto tree = postgres::schemaTree(*session);
    session->rawRows(QStringLiteral("DROP TABLE public.\"%1\"").arg(publicTable));

    ASSERT_FALSE(tree.isEmpty());
    // public leads the tree whatever the other schemas are called; the remaining order is checked
    // below.
    EXPECT_EQ(tree.first().name, QStringLiteral("public"));
    // A name that is not found gives tree.size(), so the two ASSERT_LT checks prove that both
    // schemas are present before tree is indexed with a position.
    const auto position = [&](const QString &name) {
        return std::find_if(tree.begin(), tree.end(), [&](const SchemaInfo &info) { return info.name == name; }) - tree.begin();
    };
    ASSERT_LT(position(s()), tree.size());
    ASSERT_LT(position(second.name()), tree.size());
    // The scratch names differ from run to run, so the test cannot know which sorts first. It
    // checks instead that the tree's order agrees with a comparison of the names' UTF-8 bytes.
    EXPECT_EQ(position(s()) < position(second.name()), s().toUtf8() < second.name().toUtf8());

    const SchemaInfo &own = tree[position(s())];
    QStringList names;
    for (const auto &info : own.tables)
        names.append(info.ref.name + (info.ref.isView ? QStringLiteral(" (view)") : QString()));
    // Tables come first by name, then views by name. A partition is listed beside its parent, and
    // a materialized view counts as a view.
    EXPECT_EQ(names, (QStringList{QStringLiteral("lines"), QStringLiteral("loose"), QStringLiteral("measures"),
                                  QStringLiteral("measures_2024"), QStringLiteral("orders"),
                                  QStringLiteral("mv_counts (view)"), QStringLiteral("v_orders (view)")}));
    for (const auto &info : own.tables) {
        EXPECT_EQ(info.ref.schema, s());
        // The fixture inserts three rows into orders and then runs ANALYZE, so the estimate is
        // exactly 3. A table without statistics has to report no estimate rather than zero.
        if (info.ref.name == QLatin1String("orders")) {
            EXPECT_EQ(info.estimatedRows, 3);
        }
        if (info.ref.name == QLatin1String("loose")) {
            EXPECT_FALSE(info.estimatedRows) << "never analysed";
        }
    }
}

TEST_F(PostgresCatalogTest, ColumnsIndexesAndForeignKeys)
{
    REQUIRE_PG();
    // Types and defaults are expected in the server's spelling: int becomes integer, varchar(20)
    // becomes character varying(20), and the default gains a cast. The last two values are the
    // place in the primary key and the place in the table, so note has no key place and is column
    // 3.
    const QList<ColumnInfo> expectedColumns{
        {QStringLiteral("region"), QStringLiteral("text"), false, std::nullopt, 1, 1},
        {QStringLiteral("id"), QStringLiteral("integer"), false, std::nullopt, 2, 2},
        {QStringLiteral("note"), QStringLiteral("character varying(20)"), true, QStringLiteral("'none'::character varying"), std::nullopt, 3},
        {QStringLiteral("mood"), s() + QStringLiteral(".mood"), true, std::nullopt, std::nullopt, 4},
    };
    EXPECT_EQ(postgres::columns(*session, table("orders")), expectedColumns);

    // The primary key's index comes first and the others follow by name, so orders_mood_idx
    // precedes orders_note_key. The UNIQUE constraint shows up here as an index that is unique but
    // not primary.
    const auto indexes = postgres::indexes(*session, table("orders"));
    ASSERT_EQ(indexes.size(), 3);
    EXPECT_EQ(indexes[0], (IndexInfo{QStringLiteral("orders_pk"), {QStringLiteral("region"), QStringLiteral("id")}, true, true,
                                     QStringLiteral("CREATE UNIQUE INDEX orders_pk ON %1.orders USING btree (region, id)").arg(s())}));
    EXPECT_EQ(indexes[1].name, QStringLiteral("orders_mood_idx"));
    EXPECT_FALSE(indexes[1].unique);
    EXPECT_EQ(indexes[2].name, QStringLiteral("orders_note_key"));
    EXPECT_TRUE(indexes[2].unique);
    EXPECT_FALSE(indexes[2].primary);
    EXPECT_EQ(indexes[2].columns, QStringList{QStringLiteral("note")});

    const TableRef orders{s(), QStringLiteral("orders"), false};
    // A composite key gives one entry per column pair, in key order, and the shared constraint
    // name is what ties the entries together.
    EXPECT_EQ(postgres::foreignKeys(*session, table("lines")),
              (QList<ForeignKeyInfo>{{QStringLiteral("lines_order_fk"), QStringLiteral("order_region"), orders, QStringLiteral("region")},
                                     {QStringLiteral("lines_order_fk"), QStringLiteral("order_id"), orders, QStringLiteral("id")}}));
    // orders is only the target of a key. Incoming references are not reported, so its list is
    // empty.
    EXPECT_TRUE(postgres::foreignKeys(*session, table("orders")).isEmpty());
}

TEST_F(PostgresCatalogTest, TableDDLListsColumnsConstraintsAndStandaloneIndexes)
{
    REQUIRE_PG();
    // The indexes behind orders_pk and orders_note_key are left out of the trailing statements,
    // because the constraints create them; repeating them would make the script fail on a
    // duplicate name. Only orders_mood_idx stands alone.
    EXPECT_EQ(postgres::tableDDL(*session, table("orders")),
              QStringLiteral("CREATE TABLE %1.\"orders\" (\n"
                             "    \"region\" text NOT NULL,\n"
                             "    \"id\" integer NOT NULL,\n"
                             "    \"note\" character varying(20) DEFAULT 'none'::character varying,\n"
                             "    \"mood\" %2.mood,\n"
                             "    CONSTRAINT \"orders_pk\" PRIMARY KEY (region, id),\n"
                             "    CONSTRAINT \"orders_note_key\" UNIQUE (note)\n"
                             ");\n\n"
                             "CREATE INDEX orders_mood_idx ON %2.orders USING btree (mood);")
                  .arg(q(), s()));
    // With no constraints and no indexes, the last column must have no comma after it and nothing
    // may follow the closing line.
    EXPECT_EQ(postgres::tableDDL(*session, table("loose")),
              QStringLiteral("CREATE TABLE %1.\"loose\" (\n    \"a\" integer,\n    \"b\" text\n);").arg(q()));
}

TEST_F(PostgresCatalogTest, ViewDDLWrapsTheServersDefinition)
{
    REQUIRE_PG();
    // The expected body is fetched from the server, so the test does not depend on how that server
    // lays out a view's query. Only the line in front of it is the driver's own.
    const auto definition = [&](const char *name) {
        return session->rawRows(QStringLiteral("SELECT pg_get_viewdef('%1.%2'::regclass, true)").arg(q(), QLatin1String(name)))
            .value(0).value(0).value_or(QString());
    };
    EXPECT_EQ(postgres::tableDDL(*session, table("v_orders", true)),
              QStringLiteral("CREATE OR REPLACE VIEW %1.\"v_orders\" AS\n").arg(q()) + definition("v_orders"));
    // PostgreSQL has no OR REPLACE for materialized views, so the two kinds need different opening
    // lines.
    EXPECT_EQ(postgres::tableDDL(*session, table("mv_counts", true)),
              QStringLiteral("CREATE MATERIALIZED VIEW %1.\"mv_counts\" AS\n").arg(q()) + definition("mv_counts"));
}

TEST_F(PostgresCatalogTest, RowIdentifiersFollowTheRelationKindAndPrimaryKey)
{
    REQUIRE_PG();
    // A primary key wins over the row address, and its columns come in key order. loose has no key
    // and falls back to the address, while neither kind of view can be addressed.
    EXPECT_EQ(postgres::rowIdentifier(*session, table("orders")),
              RowIdentifier::primaryKeyColumns({QStringLiteral("region"), QStringLiteral("id")}));
    EXPECT_EQ(postgres::rowIdentifier(*session, table("loose")), RowIdentifier::physicalAddress());
    EXPECT_EQ(postgres::rowIdentifier(*session, table("v_orders", true)), RowIdentifier::unaddressable());
    EXPECT_EQ(postgres::rowIdentifier(*session, table("mv_counts", true)), RowIdentifier::unaddressable());
}

TEST_F(PostgresCatalogTest, RowAddressesAreNotOfferedWhereSeveralRelationsShareThePage)
{
    REQUIRE_PG();
    // Rows of a partition or an inheritance child can carry the same row address as a
    // row of the parent; an edit by address would reach both.
    session->rawRows(QStringLiteral("CREATE TABLE %1.animals (name text)").arg(q()));
    // The INHERITS clause is what changes the answer for animals: without a child table it would
    // be addressed like loose.
    session->rawRows(QStringLiteral("CREATE TABLE %1.dogs (breed text) INHERITS (%1.animals)").arg(q()));
    // None of the four tables has a primary key, so the choice is between the row address and
    // nothing. The two parents also return rows of their children and get nothing; dogs and
    // measures_2024 have no children, so an address there means one row.
    EXPECT_EQ(postgres::rowIdentifier(*session, table("measures")), RowIdentifier::unaddressable());
    EXPECT_EQ(postgres::rowIdentifier(*session, table("animals")), RowIdentifier::unaddressable());
    EXPECT_EQ(postgres::rowIdentifier(*session, table("dogs")), RowIdentifier::physicalAddress());
    EXPECT_EQ(postgres::rowIdentifier(*session, table("measures_2024")), RowIdentifier::physicalAddress());
}

TEST_F(PostgresCatalogTest, AMissingTableFailsWithTheServersError)
{
    REQUIRE_PG();
    try {
        postgres::columns(*session, table("nowhere"));
        FAIL() << "a missing table must fail";
    } catch (const DatabaseError &error) {
        // 42P01 is PostgreSQL's code for an undefined table. The explicit try block is there to
        // read that code; FAIL covers the case where nothing is thrown.
        EXPECT_EQ(error.sqlState, QStringLiteral("42P01"));
    }
}

TEST_F(PostgresCatalogTest, ObjectsListRoutinesTriggersSequencesAndEnums)
{
    REQUIRE_PG();
    const auto objects = ownObjects();
    QStringList listed;
    for (const auto &object : objects)
        listed.append(toString(object.kind) + QLatin1Char(' ') + object.name + QLatin1Char('(') + object.detail + QLatin1Char(')'));
    // The two overloads of twice share a name, so their relative order is the server's.
    ASSERT_EQ(listed.size(), 10);
    // Only positions 2 and 3, the two overloads, are sorted, since the end of the range is
    // exclusive. The order of the other entries stays under test.
    std::sort(listed.begin() + 2, listed.begin() + 4);
    // Routines come first by name, functions and procedures mixed, then triggers, sequences and
    // enum types. The text in brackets depends on the kind: arguments, the trigger's table, the
    // sequence's last value, or the labels. Nothing was inserted into lines, so its sequence
    // counts as unused.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("procedure noop()"), QStringLiteral("function touch()"),
                                   QStringLiteral("function twice(x integer)"), QStringLiteral("function twice(x text)"),
                                   QStringLiteral("trigger orders_touch(orders)"), QStringLiteral("sequence lines_line_id_seq(unused)"),
                                   QStringLiteral("sequence unused_seq(unused)"), QStringLiteral("sequence used_seq(last 1)"),
                                   QStringLiteral("type mood(a, b, c)"), QStringLiteral("type spare(x)")}));
    // Routines and triggers carry a numeric object id in ref, which their definitions are read by.
    // Sequences and types must not carry something that parses as one.
    for (const auto &object : objects) {
        const bool hasOid = object.kind == ObjectKind::function || object.kind == ObjectKind::procedure
            || object.kind == ObjectKind::trigger;
        EXPECT_EQ(postgres::plainDecimal(object.ref).has_value(), hasOid) << object.name.toStdString();
    }
}

TEST_F(PostgresCatalogTest, ObjectDefinitions)
{
    REQUIRE_PG();
    const auto objects = ownObjects();
    // The match is dereferenced without a check, so ask only for objects the fixture creates. The
    // detail is needed just for twice, whose overloads share kind and name.
    const auto find = [&](ObjectKind kind, const char *name, const char *detail = nullptr) {
        return *std::find_if(objects.begin(), objects.end(), [&](const DBObject &object) {
            return object.kind == kind && object.name == QLatin1String(name) && (!detail || object.detail == QLatin1String(detail));
        });
    };
    // Only the start is compared, because the layout of the rest of a routine's definition is the
    // server's.
    EXPECT_TRUE(postgres::objectDDL(*session, find(ObjectKind::function, "twice", "x integer"))
                    .startsWith(QStringLiteral("CREATE OR REPLACE FUNCTION %1.twice(x integer)").arg(s())));
    EXPECT_TRUE(postgres::objectDDL(*session, find(ObjectKind::procedure, "noop"))
                    .startsWith(QStringLiteral("CREATE OR REPLACE PROCEDURE %1.noop()").arg(s())));
    EXPECT_EQ(postgres::objectDDL(*session, find(ObjectKind::trigger, "orders_touch")),
              QStringLiteral("CREATE TRIGGER orders_touch BEFORE INSERT ON %1.orders FOR EACH ROW EXECUTE FUNCTION %1.touch();").arg(s()));
    // START and INCREMENT come from the fixture, and the limits are the defaults of an ascending
    // bigint sequence. nextval was never called on this one, so there is no last value; used_seq
    // below had one call and reports 1.
    EXPECT_EQ(postgres::objectDDL(*session, find(ObjectKind::sequence, "unused_seq")),
              QStringLiteral("CREATE SEQUENCE %1.\"unused_seq\" START WITH 5 INCREMENT BY 2 MINVALUE 1 MAXVALUE 9223372036854775807;\n"
                             "-- last value: none").arg(q()));
    EXPECT_TRUE(postgres::objectDDL(*session, find(ObjectKind::sequence, "used_seq")).endsWith(QLatin1String("-- last value: 1")));
    EXPECT_EQ(postgres::objectDDL(*session, find(ObjectKind::type, "mood")),
              QStringLiteral("CREATE TYPE %1.\"mood\" AS ENUM ('a', 'b', 'c');").arg(q()));
    // Events are not a kind of object this driver can define, so the answer is an empty text and
    // not an error.
    EXPECT_EQ(postgres::objectDDL(*session, {ObjectKind::event, s(), QStringLiteral("e"), {}, {}}), QString());
}

// Other sessions create and drop sequences all the time on a busy server; a listing that
// meets one being dropped reads again instead of failing.
TEST_F(PostgresCatalogTest, ObjectsListingSurvivesSequencesDroppedMeanwhile)
{
    REQUIRE_PG();
    // The sequences come and go in a second schema. ownObjects filters them out of its result, but
    // the listing underneath still runs into them.
    ScratchSchema churn(*server);
    std::atomic<bool> stop = false;
    // churn belongs to this thread until the join, while the main thread keeps to session. Names
    // repeat after eight rounds, so round 9 creates churn_1 again; that works because each
    // sequence is dropped before the next is created.
    std::thread dropper([&] {
        for (int i = 0; !stop; ++i) {
            churn.exec(QStringLiteral("CREATE SEQUENCE @.churn_%1").arg(i % 8));
            churn.exec(QStringLiteral("DROP SEQUENCE @.churn_%1").arg(i % 8));
        }
    });
    int listings = 0;
    try {
        for (; listings < 150; ++listings)
            ASSERT_FALSE(ownObjects().isEmpty());
    } catch (const DatabaseError &error) {
        // ADD_FAILURE records the error without returning, so control still reaches the stop and
        // join below.
        ADD_FAILURE() << "listing " << listings << " failed: " << error.message.toStdString();
    }
    // The flag has to be set before the join, or the dropper would loop on and the join would
    // never return.
    stop = true;
    dropper.join();
}

TEST_F(PostgresCatalogTest, ObjectIdsThatAreNotPlainNumbersAreRefused)
{
    REQUIRE_PG();
    // A lenient number parser would accept several of these, such as a sign, a leading space or an
    // exponent. The last one is all digits but too large for a 32-bit object id.
    for (const char *ref : {"1; DROP SCHEMA public", "-1", " 1", "1e3", "", "99999999999"}) {
        const DBObject object{ObjectKind::function, s(), QStringLiteral("f"), {}, QString::fromLatin1(ref)};
        EXPECT_THROW(postgres::objectDDL(*session, object), DatabaseError) << ref;
    }
    // The limit is exact: 4294967295 is the largest unsigned 32-bit value and parses, one more
    // gives nothing.
    EXPECT_EQ(postgres::plainDecimal(u"4294967295"), 4294967295u);
    EXPECT_FALSE(postgres::plainDecimal(u"4294967296"));
}

TEST_F(PostgresCatalogTest, DropStatementsRunAndRemoveTheirObjects)
{
    REQUIRE_PG();
    const auto objects = ownObjects();
    QStringList drops;
    // The five chosen objects can go without CASCADE. Others are in use: orders has a column of
    // type mood, and lines takes its default from lines_line_id_seq, so a plain DROP of those
    // would be refused.
    for (const auto &object : objects) {
        const bool dropIt = (object.kind == ObjectKind::function && object.detail == QLatin1String("x text"))
            || object.kind == ObjectKind::procedure || object.kind == ObjectKind::trigger
            || object.name == QLatin1String("unused_seq") || object.name == QLatin1String("spare");
        if (dropIt)
            drops.append(*postgres::dropObjectSQL(object));
    }
    // PostgreSQL names a trigger only together with its table, and an overloaded function only
    // together with its arguments, so both statements need the object's detail as well as its
    // name.
    EXPECT_TRUE(drops.contains(QStringLiteral("DROP TRIGGER \"orders_touch\" ON %1.\"orders\"").arg(q())));
    EXPECT_TRUE(drops.contains(QStringLiteral("DROP FUNCTION %1.\"twice\"(x text)").arg(q())));
    for (const auto &drop : drops)
        session->rawRows(drop);

    QStringList left;
    for (const auto &object : ownObjects())
        left.append(object.name);
    // Ten objects less five drops leaves five. The single twice left is the integer overload.
    EXPECT_EQ(left, (QStringList{QStringLiteral("touch"), QStringLiteral("twice"), QStringLiteral("lines_line_id_seq"),
                                 QStringLiteral("used_seq"), QStringLiteral("mood")}));
    EXPECT_FALSE(postgres::dropObjectSQL({ObjectKind::event, s(), QStringLiteral("e"), {}, {}}));
    // An object without a schema is taken to be in public, and a quote inside a name is doubled,
    // so q"s becomes "q""s".
    EXPECT_EQ(postgres::dropObjectSQL({ObjectKind::sequence, std::nullopt, QStringLiteral("q\"s"), {}, {}}),
              QStringLiteral("DROP SEQUENCE \"public\".\"q\"\"s\""));
}

TEST_F(PostgresCatalogTest, TableSizesCoverTablesPartitionsAndMaterializedViews)
{
    REQUIRE_PG();
    const auto sizes = postgres::tableSizes(*session);
    // The default of -1 makes a missing entry fail the comparison, where a default-built 0 could
    // not be told from an empty table.
    EXPECT_GT(sizes.value(table("orders"), -1), 0);
    EXPECT_TRUE(sizes.contains(table("measures")));
    EXPECT_TRUE(sizes.contains(table("measures_2024")));
    EXPECT_TRUE(sizes.contains(table("mv_counts", true)));
    // The view flag is part of the key: the materialized view is found only with the flag set. A
    // plain view stores no rows and has no entry at all.
    EXPECT_FALSE(sizes.contains(table("mv_counts")));
    EXPECT_FALSE(sizes.contains(table("v_orders", true)));
}
