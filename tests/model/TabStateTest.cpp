/*
 * Checks how a tab's saved state is read, migrated and written as JSON, and how its parts compare.
 * fromJson fills missing fields with defaults, but refuses the whole tab when a present field has
 * the wrong form. On the way in it also brings older forms up to date: unmarked page sizes and
 * flat filter lists. toJson writes every key in a fixed order, so one test compares the exact
 * bytes. It gives no result for a state JSON cannot hold.
 */
#include "model/TabState.h"
#include "model/UuidText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace marlox;

namespace {

// The parse error is checked here because a mistyped literal would otherwise become an empty
// object, be refused, and let a case that expects a refusal pass for the wrong reason.
std::optional<TabState> read(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return TabState::fromJson(document.object());
}

// The two filters differ in every field, so a migration that mixed them up or dropped the operator
// or the enabled flag would show.
const char *kFilterA = R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","column":"a","op":"=","value":"1","enabled":true})";
const char *kFilterB = R"({"id":"7F9619FF-8B86-D011-B42D-00C04FC964FF","column":"b","op":"≥","value":"2","enabled":false})";

// The rest lands directly behind the closing bracket of the filter list, so it must be empty or
// begin with a comma.
QByteArray withFilters(const char *rest)
{
    return QByteArray(R"({"kind":{"query":{}},"filters":[)") + kFilterA + "," + kFilterB + "]" + rest + "}";
}

} // namespace

TEST(TabStateJson, AMinimalObjectTakesEveryDefault)
{
    const auto state = read(R"({"kind":{"query":{}}})");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->kind, TabKind::forQuery());
    // A missing id is replaced by a real one, not left null.
    EXPECT_FALSE(state->id.isNull());
    EXPECT_TRUE(state->title.isEmpty() && state->sql.isEmpty() && state->rawWhere.isEmpty());
    EXPECT_TRUE(state->filters.isEmpty() && state->filterGroups.isEmpty() && state->sort.isEmpty());
    EXPECT_EQ(state->groupConjunction, Conjunction::and_);
    EXPECT_EQ(state->pageSize, 10);
    EXPECT_EQ(state->page, 0);
    // The version reads as 1 even though the object has none, which marks the state as already
    // migrated.
    EXPECT_EQ(state->paginationVersion, 1);
    EXPECT_EQ(state->segment, QStringLiteral("data"));
    EXPECT_FALSE(state->columnCustomization);
    // Null counts as missing.
    EXPECT_EQ(read(R"({"kind":{"pad":{}},"title":null,"pageSize":null,"segment":null})")->segment, QStringLiteral("data"));
}

TEST(TabStateJson, PageSizeAndPageAreClampedAndOldDefaultsMigrated)
{
    // Without a paginationVersion key, a page size of 500 counts as the old default: it becomes 10
    // and the page goes back to 0. With the key present, whatever its value, 500 and page 7 stay.
    // An unmarked 5000 is kept along with its page. After that the size is held between 1 and 5000
    // and the page at 0 or more, with no upper limit: the largest 64-bit page, which a double
    // could not hold exactly, comes through unchanged.
    const struct {
        const char *json;
        qint64 pageSize;
        qint64 page;
    } cases[] = {
        {R"({"kind":{"query":{}},"pageSize":500,"page":7})", 10, 0},
        {R"({"kind":{"query":{}},"pageSize":500,"page":7,"paginationVersion":1})", 500, 7},
        {R"({"kind":{"query":{}},"pageSize":500,"page":7,"paginationVersion":"anything"})", 500, 7},
        {R"({"kind":{"query":{}},"pageSize":5000,"page":2})", 5000, 2},
        {R"({"kind":{"query":{}},"pageSize":0})", 1, 0},
        {R"({"kind":{"query":{}},"pageSize":-3,"page":-4})", 1, 0},
        {R"({"kind":{"query":{}},"pageSize":9999})", 5000, 0},
        {R"({"kind":{"query":{}},"pageSize":9223372036854775807,"page":9223372036854775807})", 5000, 9223372036854775807},
    };
    for (const auto &c : cases) {
        const auto state = read(c.json);
        ASSERT_TRUE(state) << c.json;
        EXPECT_EQ(state->pageSize, c.pageSize) << c.json;
        EXPECT_EQ(state->page, c.page) << c.json;
        // Written back with this version, a size of 500 chosen later is not taken for the old
        // default again.
        EXPECT_EQ(state->paginationVersion, 1);
    }
}

TEST(TabStateJson, FlatFiltersMoveIntoOneAndGroup)
{
    // There is no filterGroups key here, which is what makes the flat filters move into a new
    // group.
    const auto migrated = TabState::fromJson(QJsonDocument::fromJson(withFilters("")).object());
    ASSERT_TRUE(migrated);
    // The size is asserted before the group is indexed, since an index past the end of a QList is
    // not a recoverable failure.
    ASSERT_EQ(migrated->filterGroups.size(), 1);
    EXPECT_EQ(migrated->filterGroups[0].conjunction, Conjunction::and_);
    ASSERT_EQ(migrated->filterGroups[0].filters.size(), 2);
    EXPECT_EQ(migrated->filterGroups[0].filters[1].op, FilterOp::gte);
    // Migration moves a disabled filter along still disabled; it neither drops it nor switches it
    // on.
    EXPECT_FALSE(migrated->filterGroups[0].filters[1].enabled);
    EXPECT_TRUE(migrated->filters.isEmpty());

    const QJsonObject written = migrated->toJson()->toJsonObject();
    // The flat list is written empty beside the new group, so reading the saved state again does
    // not add the same filters twice.
    EXPECT_TRUE(written.value(QStringLiteral("filters")).toArray().isEmpty());
    EXPECT_EQ(written.value(QStringLiteral("filterGroups")).toArray().size(), 1);
    EXPECT_EQ(written.value(QStringLiteral("paginationVersion")).toInt(), 1);

    // A group list in the input wins even when its only group is empty; the flat filters are not
    // merged into it.
    const auto withGroups = TabState::fromJson(QJsonDocument::fromJson(withFilters(
        R"(,"filterGroups":[{"id":"8F9619FF-8B86-D011-B42D-00C04FC964FF","conjunction":"OR","filters":[]}])")).object());
    ASSERT_TRUE(withGroups);
    ASSERT_EQ(withGroups->filterGroups.size(), 1);
    EXPECT_EQ(withGroups->filterGroups[0].conjunction, Conjunction::or_);
    EXPECT_TRUE(withGroups->filterGroups[0].filters.isEmpty()) << "flat filters are dropped beside groups";
}

TEST(TabStateJson, KindMustNameExactlyOneCase)
{
    // Exactly one known case must be named, and its value must be an object; an unknown key beside
    // it is ignored. A table needs its reference under "_0", complete with name and isView,
    // because the rules of TableRef apply there too.
    const struct {
        const char *json;
        bool readable;
    } cases[] = {
        {R"({"kind":{"query":{},"pad":{}}})", false},
        {R"({"kind":{}})", false},
        {R"({"kind":{"other":{}}})", false},
        {R"({"kind":{"query":{},"other":1}})", true},
        {R"({"kind":{"query":[]}})", false},
        {R"({"kind":"query"})", false},
        {R"({})", false},
        {R"({"kind":null})", false},
        {R"({"kind":{"table":{"_0":{"name":"t"}}}})", false},
        {R"({"kind":{"table":{"_0":{"name":"t","isView":false}}}})", true},
        {R"({"kind":{"table":{}}})", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read(c.json).has_value(), c.readable) << c.json;
}

TEST(TabStateJson, AWrongFormAnywhereMakesTheTabUnreadable)
{
    // Each entry pairs a valid kind with one faulty field, so that field alone can cause the
    // refusal. Some faults are subtle: 10.5 and 1e30 are numbers but not 64-bit integers, "YWJj="
    // has padding that does not fit its length, "and" is in the wrong letter case, and QUuid by
    // itself would accept an id in braces. Filters, sort keys and groups get no defaults for
    // missing keys.
    const char *unreadable[] = {
        R"({"kind":{"query":{}},"title":5})",
        R"({"kind":{"query":{}},"isPinned":"yes"})",
        R"({"kind":{"query":{}},"pageSize":"10"})",
        R"({"kind":{"query":{}},"pageSize":10.5})",
        R"({"kind":{"query":{}},"pageSize":1e30})",
        R"({"kind":{"query":{}},"groupConjunction":"and"})",
        R"({"kind":{"query":{}},"id":"not-a-uuid"})",
        R"({"kind":{"query":{}},"id":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"})",
        R"({"kind":{"query":{}},"columnCustomization":"%%%"})",
        R"({"kind":{"query":{}},"columnCustomization":"YWJj="})",
        R"({"kind":{"query":{}},"filters":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","column":"a","op":"=","value":"1"}]})",
        R"({"kind":{"query":{}},"filters":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","column":"a","op":"!=","value":"1","enabled":true}]})",
        R"({"kind":{"query":{}},"sort":[{"column":"a"}]})",
        R"({"kind":{"query":{}},"columnOrder":["a",1]})",
        R"({"kind":{"query":{}},"resizedColumnWidths":{"a":"wide"}})",
        R"({"kind":{"query":{}},"filterGroups":[{"id":"8F9619FF-8B86-D011-B42D-00C04FC964FF","conjunction":"AND"}]})",
    };
    for (const char *json : unreadable)
        EXPECT_FALSE(read(json)) << json;

    // Unknown keys are ignored; an id is read in either letter case.
    const auto lower = read(R"({"kind":{"query":{}},"extra":1,"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff"})");
    ASSERT_TRUE(lower);
    // The id is written in upper case however it was read.
    EXPECT_EQ(uuidText(lower->id), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
}

TEST(TabStateJson, RoundTripsEveryField)
{
    TabState state;
    // Almost every field gets a value other than its default, so one that was not written or not
    // read would come back different.
    state.kind = TabKind::forTable(TableRef{std::nullopt, QStringLiteral("orders"), false});
    state.title = QStringLiteral("orders ✓");
    state.isPinned = true;
    state.sql = QStringLiteral("SELECT 1");
    state.addFilter(Filter{QUuid::createUuid(), QStringLiteral("total"), FilterOp::inList, QStringLiteral("1, 2"), true});
    state.groupConjunction = Conjunction::or_;
    state.rawWhere = QStringLiteral("x > 5");
    state.sort = {SortKey{QStringLiteral("total"), false}};
    state.pageSize = 250;
    state.page = 3;
    // The length is given explicitly: 14 characters of text plus the bytes 01 and ff. The last is
    // not valid UTF-8, so the data can pass through JSON only in encoded form.
    state.columnCustomization = QByteArray("{\"columns\":[]}\x01\xff", 16);
    state.columnOrder = {QStringLiteral("b"), QStringLiteral("a")};
    state.resizedColumnWidths = {{QStringLiteral("a"), 120.5}};
    state.segment = QStringLiteral("ddl");

    const QJsonObject json = state.toJson()->toJsonObject();
    // A missing schema must leave its key out altogether, at the depth where the tab holds the
    // reference as well.
    EXPECT_FALSE(json.value(QStringLiteral("kind")).toObject().value(QStringLiteral("table")).toObject()
                     .value(QStringLiteral("_0")).toObject().contains(QStringLiteral("schema")));
    // Goes through real JSON text, not just the object in memory, so number and string formatting
    // are part of the round trip.
    const auto back = TabState::fromJson(QJsonDocument::fromJson(QJsonDocument(json).toJson(QJsonDocument::Compact)).object());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, state.id);
    EXPECT_EQ(back->kind, state.kind);
    EXPECT_FALSE(back->kind.tableRef.schema);
    EXPECT_EQ(back->title, state.title);
    EXPECT_TRUE(back->isPinned);
    EXPECT_EQ(back->filterGroups, state.filterGroups);
    EXPECT_EQ(back->groupConjunction, Conjunction::or_);
    EXPECT_EQ(back->rawWhere, state.rawWhere);
    EXPECT_EQ(back->sort, state.sort);
    EXPECT_EQ(back->pageSize, 250);
    EXPECT_EQ(back->page, 3);
    EXPECT_EQ(back->columnCustomization, state.columnCustomization);
    EXPECT_EQ(back->columnOrder, state.columnOrder);
    EXPECT_EQ(back->resizedColumnWidths, state.resizedColumnWidths);
    EXPECT_EQ(back->segment, QStringLiteral("ddl"));

    // JSON has no infinity, and the same state was written without trouble above, so this one
    // width makes toJson refuse the whole state.
    state.resizedColumnWidths.insert(QStringLiteral("b"), std::numeric_limits<double>::infinity());
    EXPECT_FALSE(state.toJson()) << "a state with a non-finite width cannot be saved";
}

TEST(TabStateJson, IsWrittenWithEveryObjectsKeysInTheirFixedOrder)
{
    TabState state;
    // The ids are fixed because the result is compared byte for byte; a generated id would differ
    // on each run.
    state.id = *uuidFromText(QStringLiteral("1F9619FF-8B86-D011-B42D-00C04FC964FF"));
    state.kind = TabKind::forTable(TableRef{QStringLiteral("public"), QStringLiteral("orders"), false});
    state.title = QStringLiteral("orders");
    state.filterGroups = {FilterGroup{*uuidFromText(QStringLiteral("2F9619FF-8B86-D011-B42D-00C04FC964FF")),
                                      Conjunction::or_,
                                      {Filter{*uuidFromText(QStringLiteral("3F9619FF-8B86-D011-B42D-00C04FC964FF")),
                                              QStringLiteral("total"), FilterOp::gt, QStringLiteral("5"), true}}}};
    state.sort = {SortKey{QStringLiteral("total"), false}};
    // The single byte 01 becomes "AQ==": its bits 000000 01, filled up to 010000, give A and Q,
    // and two padding signs follow.
    state.columnCustomization = QByteArray("\x01");
    // Given as b, a and expected as a, b: the widths are written sorted by column name. The whole
    // number 2 appears without a decimal point.
    state.resizedColumnWidths = {{QStringLiteral("b"), 2}, {QStringLiteral("a"), 1.5}};

    // The raw strings join into one text without spaces between them. Keys with default or empty
    // values are written too, so adding, removing or moving a key changes these bytes and this
    // expectation with them.
    EXPECT_EQ(state.toJson()->toCompactJson(),
              QByteArray(R"({"id":"1F9619FF-8B86-D011-B42D-00C04FC964FF",)"
                         R"("kind":{"table":{"_0":{"schema":"public","name":"orders","isView":false}}},)"
                         R"("title":"orders","isPinned":false,"sql":"","filters":[],)"
                         R"("filterGroups":[{"id":"2F9619FF-8B86-D011-B42D-00C04FC964FF","conjunction":"OR","filters":[)"
                         R"({"id":"3F9619FF-8B86-D011-B42D-00C04FC964FF","column":"total","op":">","value":"5","enabled":true}]}],)"
                         R"("groupConjunction":"AND","rawWhere":"","sort":[{"column":"total","ascending":false}],)"
                         R"("pageSize":10,"paginationVersion":1,"page":0,"columnCustomization":"AQ==","columnOrder":[],)"
                         R"("resizedColumnWidths":{"a":1.5,"b":2},"segment":"data"})"));
}

TEST(TabStateValues, EqualityFollowsTheRecords)
{
    Filter a{QUuid::createUuid(), QStringLiteral("c"), FilterOp::eq, QStringLiteral("1"), true};
    Filter b = a;
    EXPECT_EQ(a, b);
    // Equal filters must hash alike, or a hash container would hold both.
    EXPECT_EQ(qHash(a), qHash(b));
    b.enabled = false;
    EXPECT_NE(a, b);
    Filter c{QUuid::createUuid(), QStringLiteral("d"), FilterOp::eq, QStringLiteral("2"), true};
    const QUuid groupId = QUuid::createUuid();
    // Id and conjunction are the same on both sides, so the order of the filters alone makes the
    // groups unequal.
    EXPECT_NE((FilterGroup{groupId, Conjunction::and_, {a, c}}), (FilterGroup{groupId, Conjunction::and_, {c, a}}));
    EXPECT_EQ(TabKind::forTable(TableRef{QStringLiteral("s"), QStringLiteral("t"), false}),
              TabKind::forTable(TableRef{QStringLiteral("s"), QStringLiteral("t"), false}));
    EXPECT_NE(TabKind::forTable(TableRef{QStringLiteral("s"), QStringLiteral("t"), false}),
              TabKind::forTable(TableRef{QStringLiteral("s"), QStringLiteral("t"), true}));
    EXPECT_NE(TabKind::forQuery(), TabKind::forPad());
    EXPECT_EQ(allConjunctions(), (QList<Conjunction>{Conjunction::and_, Conjunction::or_}));
    EXPECT_EQ(toString(Conjunction::or_), QStringLiteral("OR"));
    // The texts are "AND" and "OR" in exactly that letter case, which is also why a lower-case
    // groupConjunction makes a saved tab unreadable.
    EXPECT_FALSE(conjunctionFromString(QStringLiteral("or")));
}
