/*
 * Pins down the schema value types: how they are written to and read from JSON, when two of them
 * are equal, and what text they show. The JSON tests write a TableRef with toJson, compare the
 * compact text, then turn it into a QJsonObject and read it back with fromJson. The record tests
 * put near-identical values into a QSet or QHash and count what remains, which exercises equality
 * and hashing together. No state is shared between tests.
 */
#include "model/Schema.h"

#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

using namespace marlox;

namespace {

// Text that does not parse turns into an empty object without any error, so a literal passed here
// has to be valid JSON for its case to mean what it says.
QJsonObject parseObject(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Keeps the keys in the order they were written, so comparisons on this text also fix the key
// order; a QJsonObject would sort them.
QString compact(const OrderedJsonObject &object)
{
    return QString::fromUtf8(object.toCompactJson());
}

} // namespace

TEST(TableRefJson, WritesSchemaOnlyWhenPresentAndReadsItBack)
{
    const TableRef bare{std::nullopt, QStringLiteral("users"), false};
    EXPECT_EQ(compact(bare.toJson()), QStringLiteral(R"({"name":"users","isView":false})"));
    // Reading goes through a QJsonObject, which sorts its keys, so fromJson cannot depend on the
    // written order.
    EXPECT_EQ(TableRef::fromJson(bare.toJson().toJsonObject()), bare);

    // An empty schema is still a schema: it must not collapse into "unqualified".
    const TableRef emptySchema{QString(), QStringLiteral("v"), true};
    EXPECT_EQ(compact(emptySchema.toJson()), QStringLiteral(R"({"schema":"","name":"v","isView":true})"));
    // Qt treats a null and an empty QString as equal, so what this check tells apart is an
    // optional holding an empty string from one holding nothing.
    EXPECT_EQ(TableRef::fromJson(emptySchema.toJson().toJsonObject()), emptySchema);
}

TEST(TableRefJson, ReadsOrRefusesWholeObjects)
{
    struct Case {
        const char *json;
        std::optional<TableRef> expected;
    };
    // A null schema reads like a missing one and unknown keys are skipped, but a schema of the
    // wrong type refuses the whole object instead of being dropped.
    const Case cases[] = {
        {R"({"schema":"s","name":"t","isView":true})", TableRef{QStringLiteral("s"), QStringLiteral("t"), true}},
        {R"({"schema":null,"name":"t","isView":false,"other":1})", TableRef{std::nullopt, QStringLiteral("t"), false}},
        {R"({"name":"t"})", std::nullopt},                        // isView is required
        {R"({"isView":false})", std::nullopt},                    // so is the name
        {R"({"name":null,"isView":false})", std::nullopt},        // null is not a name
        {R"({"name":"t","isView":"false"})", std::nullopt},       // wrong type
        {R"({"schema":5,"name":"t","isView":false})", std::nullopt},
        {R"({"name":"t","isView":0})", std::nullopt},             // numbers are not booleans
    };
    for (const Case &c : cases)
        EXPECT_EQ(TableRef::fromJson(parseObject(c.json)), c.expected) << c.json;
}

TEST(SchemaRecords, TableAndViewOfOneNameAreDifferentKeys)
{
    const TableRef table{QStringLiteral("public"), QStringLiteral("x"), false};
    const TableRef view{QStringLiteral("public"), QStringLiteral("x"), true};
    const TableRef unqualified{std::nullopt, QStringLiteral("x"), false};
    const TableRef emptySchema{QString(), QStringLiteral("x"), false};
    // Five entries go in and four stay: only the repeated table is a duplicate, while isView, a
    // missing schema and an empty schema each make a separate key.
    const QSet<TableRef> set{table, view, unqualified, emptySchema, table};
    EXPECT_EQ(set.size(), 4);

    QHash<TableInfo, int> infos;
    // If both estimates compared equal, the second insert would overwrite the first and the size
    // would stay 1.
    infos.insert(TableInfo{table, std::nullopt}, 1);
    infos.insert(TableInfo{table, 0}, 2); // an estimate of zero is not "no estimate"
    EXPECT_EQ(infos.size(), 2);
}

TEST(SchemaRecords, ForeignKeyEqualityLooksAtTheReferencedTable)
{
    const ForeignKeyInfo a{QStringLiteral("fk"), QStringLiteral("owner"),
                           TableRef{QStringLiteral("s"), QStringLiteral("users"), false}, QStringLiteral("id")};
    ForeignKeyInfo b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Only a field of the nested TableRef changes, so equality has to reach into it and not stop
    // at the key's own names.
    b.refTable.schema = QStringLiteral("other");
    EXPECT_NE(a, b);
}

TEST(DBObjectText, IdentityAndDisplayName)
{
    const DBObject add1{ObjectKind::function, QStringLiteral("public"), QStringLiteral("add"),
                        QStringLiteral("integer, integer"), QStringLiteral("16390")};
    const DBObject add2{ObjectKind::function, QStringLiteral("public"), QStringLiteral("add"),
                        QStringLiteral("numeric, numeric"), QStringLiteral("16391")};
    // The id joins kind, schema, name and argument list, so overloads differ in the last part. The
    // number given as the fifth member does not appear in it.
    EXPECT_EQ(add1.id(), QStringLiteral("function/public/add/integer, integer"));
    EXPECT_NE(add1.id(), add2.id());
    EXPECT_EQ(add1.displayName(), QStringLiteral("add(integer, integer)"));

    // Missing parts leave their slashes standing, so the remaining parts keep their positions in
    // the id. The display name of a procedure has parentheses even with no arguments.
    const DBObject proc{ObjectKind::procedure, std::nullopt, QStringLiteral("refresh"), QString(), QString()};
    EXPECT_EQ(proc.id(), QStringLiteral("procedure//refresh/"));
    EXPECT_EQ(proc.displayName(), QStringLiteral("refresh()"));

    // For a trigger the fourth member is not an argument list, so the display name leaves it out.
    const DBObject trigger{ObjectKind::trigger, QStringLiteral("main"), QStringLiteral("audit"),
                           QStringLiteral("orders"), QString()};
    EXPECT_EQ(trigger.displayName(), QStringLiteral("audit"));
}

TEST(ObjectKindText, RawTextsRoundTripAndNothingElseIsAKind)
{
    const QList<ObjectKind> kinds = allObjectKinds();
    // Asserted before first() and last(), which need a list that is not empty.
    ASSERT_EQ(kinds.size(), 6);
    EXPECT_EQ(toString(kinds.first()), QStringLiteral("function"));
    EXPECT_EQ(toString(kinds.last()), QStringLiteral("event"));
    for (const ObjectKind kind : kinds)
        EXPECT_EQ(objectKindFromString(toString(kind)), kind);
    // Matching is exact: a capital letter or an empty text gives nullopt, not a fallback kind.
    for (const char *text : {"view", "Function", "", "table"})
        EXPECT_EQ(objectKindFromString(QString::fromLatin1(text)), std::nullopt) << text;
}

TEST(RowIdentifierValue, EqualityAndHashFollowTheCaseAndColumns)
{
    const auto ab = RowIdentifier::primaryKeyColumns({QStringLiteral("a"), QStringLiteral("b")});
    const auto ba = RowIdentifier::primaryKeyColumns({QStringLiteral("b"), QStringLiteral("a")});
    const auto empty = RowIdentifier::primaryKeyColumns({});
    // Eight entries shrink to six: ab is listed twice, and the default value equals
    // unaddressable().
    const QSet<RowIdentifier> set{ab, ba, empty, RowIdentifier::physicalAddress(), RowIdentifier::sqliteRowid(),
                                  RowIdentifier::unaddressable(), RowIdentifier(), ab};
    EXPECT_EQ(set.size(), 6); // key order matters; an empty key is still a key; none == default
    EXPECT_EQ(RowIdentifier(), RowIdentifier::unaddressable());
    EXPECT_EQ(RowIdentifier().kind(), RowIdentifier::none);
    EXPECT_EQ(ab.columns(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
}
