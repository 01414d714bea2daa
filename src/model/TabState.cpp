/*
 * Converts a tab's saved state to ordered JSON and back, and hashes the small values a tab is made
 * of. toJson writes the members in one chain, with kindToJson shaping the tab kind and each list
 * element converting itself or through a small lambda. fromJson pulls members through one
 * JsonFields reader, whose ok() is asked once after the last read, so a bad member rejects the
 * whole tab. The kind is read outside that reader and fails at once. Migration of older tabs and
 * clamping come after the check, on values already known to be readable.
 */
#include "model/TabState.h"

#include "model/JsonFields.h"
#include "model/UuidText.h"

#include <QJsonArray>

#include <cmath>

namespace marlox {

size_t qHash(const TabKind &kind, size_t seed)
{
    seed = qHashMulti(seed, int(kind.kind));
    // Must agree with operator==, which ignores tableRef unless the kind is a table: two query
    // kinds with different leftover refs are equal, so the ref may not enter their hash.
    return kind.kind == TabKind::table ? qHash(kind.tableRef, seed) : seed;
}

size_t qHash(const SortKey &key, size_t seed)
{
    return qHashMulti(seed, key.column, key.ascending);
}

size_t qHash(const CellAddress &cell, size_t seed)
{
    return qHashMulti(seed, cell.row, cell.column);
}

// The filter joins the first group even when several exist. The group is made beforehand because
// first() may not be called on an empty list.
void TabState::addFilter(const Filter &filter)
{
    if (filterGroups.isEmpty())
        filterGroups.append(FilterGroup{QUuid::createUuid(), Conjunction::and_, {}});
    filterGroups.first().filters.append(filter);
}

namespace {

// The case name is the single key: {"table":{"_0":{...}}} for a table, {"query":{}} or {"pad":{}}
// for the others. kindFromJson expects this same nesting.
OrderedJsonObject kindToJson(const TabKind &kind)
{
    switch (kind.kind) {
    case TabKind::table:
        return OrderedJsonObject().insert(QStringLiteral("table"),
                                          OrderedJsonObject().insert(QStringLiteral("_0"), kind.tableRef.toJson()));
    case TabKind::query:
        return OrderedJsonObject().insert(QStringLiteral("query"), QJsonObject());
    case TabKind::pad:
        return OrderedJsonObject().insert(QStringLiteral("pad"), QJsonObject());
    }
    // Each enumerator returns above, so this point is reached only by a value outside the enum.
    Q_UNREACHABLE();
    return {};
}

// Exactly one of "table", "query" and "pad"; other members are ignored.
std::optional<TabKind> kindFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QLatin1StringView names[] = {QLatin1StringView("table"), QLatin1StringView("query"), QLatin1StringView("pad")};
    int found = -1;
    for (int i = 0; i < 3; ++i) {
        if (!object.contains(names[i]))
            continue;
        // A second known key makes the kind ambiguous: with "table" and "pad" both present, found
        // is 0 when i reaches 2, and the object is refused.
        if (found >= 0)
            return std::nullopt;
        found = i;
    }
    // The value must be an object even where its content is not used, so {"query":null} is refused
    // while {"query":{}} gives a query tab.
    if (found < 0 || !object.value(names[found]).isObject())
        return std::nullopt;
    if (found == 1)
        return TabKind::forQuery();
    if (found == 2)
        return TabKind::forPad();
    // A missing "_0" comes back as an undefined value, which the isObject test refuses together
    // with wrong types.
    const QJsonValue ref = object.value(names[0]).toObject().value(QLatin1StringView("_0"));
    if (!ref.isObject())
        return std::nullopt;
    auto table = TableRef::fromJson(ref.toObject());
    if (!table)
        return std::nullopt;
    return TabKind::forTable(*table);
}

// All or nothing: the first element that `read` refuses discards the whole list. An empty array is
// a valid empty list, which is not the same as nothing.
template <typename T, typename Read>
std::optional<QList<T>> jsonList(const QJsonValue &value, Read read)
{
    if (!value.isArray())
        return std::nullopt;
    QList<T> list;
    for (const QJsonValue &item : value.toArray()) {
        auto element = read(item);
        if (!element)
            return std::nullopt;
        list.append(std::move(*element));
    }
    return list;
}

std::optional<SortKey> sortKeyFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    JsonFields fields(value.toObject());
    SortKey key;
    key.column = fields.required(QLatin1StringView("column"), jsonText);
    key.ascending = fields.required(QLatin1StringView("ascending"), jsonBool);
    if (!fields.ok())
        return std::nullopt;
    return key;
}

// Strict Base64: the standard alphabet with its padding, nothing else.
std::optional<QByteArray> jsonBase64(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QByteArray text = value.toString().toLatin1();
    // The decoder alone would let missing padding pass. "QUI=" has four characters and goes on,
    // while "QUI" has three and stops here.
    if (text.size() % 4 != 0)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// One width that is not a number refuses the whole map, and through fromJson the whole tab.
std::optional<QMap<QString, double>> jsonWidths(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    QMap<QString, double> widths;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isDouble())
            return std::nullopt;
        widths.insert(it.key(), it.value().toDouble());
    }
    return widths;
}

} // namespace

std::optional<OrderedJsonObject> TabState::toJson() const
{
    QJsonObject widths;
    for (auto it = resizedColumnWidths.begin(); it != resizedColumnWidths.end(); ++it) {
        // JSON has no way to write infinity or NaN, so one such width stops the save before any
        // member is built.
        if (!std::isfinite(it.value()))
            return std::nullopt;
        widths.insert(it.key(), it.value());
    }
    // Converts each element in list order, so the order of sort keys and filter groups survives a
    // save.
    const auto array = [](const auto &list, auto convert) {
        QList<OrderedJsonObject> json;
        for (const auto &item : list)
            json.append(convert(item));
        return json;
    };

    OrderedJsonObject object;
    object.insert(QStringLiteral("id"), uuidText(id))
        .insert(QStringLiteral("kind"), kindToJson(kind))
        .insert(QStringLiteral("title"), title)
        .insert(QStringLiteral("isPinned"), isPinned)
        .insert(QStringLiteral("sql"), sql)
        .insert(QStringLiteral("filters"), array(filters, [](const Filter &f) { return f.toJson(); }))
        .insert(QStringLiteral("filterGroups"), array(filterGroups, [](const FilterGroup &g) { return g.toJson(); }))
        .insert(QStringLiteral("groupConjunction"), toString(groupConjunction))
        .insert(QStringLiteral("rawWhere"), rawWhere)
        .insert(QStringLiteral("sort"), array(sort, [](const SortKey &key) {
                    return OrderedJsonObject()
                        .insert(QStringLiteral("column"), key.column)
                        .insert(QStringLiteral("ascending"), key.ascending);
                }))
        .insert(QStringLiteral("pageSize"), pageSize)
        .insert(QStringLiteral("paginationVersion"), paginationVersion)
        .insert(QStringLiteral("page"), page);
    // Without a customization the key is left out altogether, which keeps "none" apart from a
    // customization with no bytes.
    if (columnCustomization)
        object.insert(QStringLiteral("columnCustomization"), QString::fromLatin1(columnCustomization->toBase64()));
    return object.insert(QStringLiteral("columnOrder"), QJsonArray::fromStringList(columnOrder))
        .insert(QStringLiteral("resizedColumnWidths"), widths)
        .insert(QStringLiteral("segment"), segment);
}

std::optional<TabState> TabState::fromJson(const QJsonObject &object)
{
    JsonFields fields(object);
    TabState state;
    // A tab saved without an id gets a fresh one, so reading the same object twice gives two
    // different ids.
    state.id = fields.optional(QLatin1StringView("id"), jsonUuid).value_or(QUuid::createUuid());
    // The one member without a default: a tab whose kind is missing or unreadable is dropped.
    const auto kind = kindFromJson(object.value(QLatin1StringView("kind")));
    if (!kind)
        return std::nullopt;
    state.kind = *kind;
    state.title = fields.optional(QLatin1StringView("title"), jsonText).value_or(QString());
    state.isPinned = fields.optional(QLatin1StringView("isPinned"), jsonBool).value_or(false);
    state.sql = fields.optional(QLatin1StringView("sql"), jsonText).value_or(QString());
    // Kept in a local, not in state.filters, which stays empty; the migration below moves these
    // into a group if no group was saved.
    const QList<Filter> flatFilters =
        fields.optional(QLatin1StringView("filters"), [](const QJsonValue &v) { return jsonList<Filter>(v, Filter::fromJson); })
            .value_or(QList<Filter>());
    state.filterGroups = fields.optional(QLatin1StringView("filterGroups"), [](const QJsonValue &v) {
                                  return jsonList<FilterGroup>(v, FilterGroup::fromJson);
                              }).value_or(QList<FilterGroup>());
    state.groupConjunction = fields.optional(QLatin1StringView("groupConjunction"), jsonRawText(conjunctionFromString))
                                 .value_or(Conjunction::and_);
    state.rawWhere = fields.optional(QLatin1StringView("rawWhere"), jsonText).value_or(QString());
    state.sort = fields.optional(QLatin1StringView("sort"), [](const QJsonValue &v) {
                         return jsonList<SortKey>(v, sortKeyFromJson);
                     }).value_or(QList<SortKey>());
    // Read as they are into locals; the limits are applied after all members have proved readable.
    const qint64 pageSize = fields.optional(QLatin1StringView("pageSize"), jsonInteger).value_or(10);
    const qint64 page = fields.optional(QLatin1StringView("page"), jsonInteger).value_or(0);
    state.columnCustomization = fields.optional(QLatin1StringView("columnCustomization"), jsonBase64);
    state.columnOrder = fields.optional(QLatin1StringView("columnOrder"), [](const QJsonValue &v) {
                                auto texts = jsonList<QString>(v, jsonText);
                                // A failed list has to leave the lambda as nothing, not as an
                                // empty QStringList, or the bad member would pass for an empty
                                // order.
                                return texts ? std::optional<QStringList>(QStringList(*texts)) : std::nullopt;
                            }).value_or(QStringList());
    state.resizedColumnWidths =
        fields.optional(QLatin1StringView("resizedColumnWidths"), jsonWidths).value_or(QMap<QString, double>());
    state.segment = fields.optional(QLatin1StringView("segment"), jsonText).value_or(QStringLiteral("data"));
    // Covers every read made through `fields` above, and has to come before the migrations, which
    // would otherwise work on defaults standing in for bad members.
    if (!fields.ok())
        return std::nullopt;

    // Tabs saved before filter groups existed carry a flat list: it becomes one AND group.
    if (state.filterGroups.isEmpty() && !flatFilters.isEmpty())
        state.filterGroups.append(FilterGroup{QUuid::createUuid(), Conjunction::and_, flatFilters});

    // Out-of-range sizes are pulled in, not refused: 0 becomes 1 and 9000 becomes 5000. A page of
    // -3 becomes 0.
    state.pageSize = std::clamp(pageSize, kMinPageSize, kMaxPageSize);
    state.page = std::max<qint64>(page, 0);
    // Before paging was versioned, 500 was the default page size; such tabs start over
    // with the current default.
    if (!object.contains(QLatin1StringView("paginationVersion")) && state.pageSize == 500) {
        // The page index counted pages of 500 rows, so it means another place once the size is 10:
        // index 2 started at row 1000 and would now start at row 20. Going back to 0 avoids that
        // jump.
        state.pageSize = 10;
        state.page = 0;
    }
    // The stored version number is not read, only whether the key exists. toJson writes the key
    // each time, so a size of 500 chosen later is kept on the next load.
    state.paginationVersion = 1;
    return state;
}

} // namespace marlox
