/*
 * Stores, restores and hashes the filter bar's conditions, and turns them into one condition text
 * for an SQL statement or a MongoDB find. Both renderers walk the groups in order, drop the
 * filters that isActive() rejects, render the rest through filterSQL or filterMongo, and join them
 * first within a group and then across groups. The user's raw condition comes last and is always
 * ANDed on. nulRefusal examines the same active filters and raw text, so its answer has to be
 * asked for before the SQL text is sent.
 */
#include "model/Filter.h"

#include "model/JsonFields.h"
#include "model/RawText.h"
#include "model/UuidText.h"

#include <QJsonArray>

namespace marlox {

QList<Conjunction> allConjunctions()
{
    return {Conjunction::and_, Conjunction::or_};
}

QString toString(Conjunction conjunction)
{
    // FilterGroup::toJson saves these texts, so changing one changes the stored format.
    return conjunction == Conjunction::and_ ? QStringLiteral("AND") : QStringLiteral("OR");
}

std::optional<Conjunction> conjunctionFromString(QStringView text)
{
    return fromRawText<Conjunction>(text, allConjunctions());
}

bool Filter::isActive() const
{
    // The value is not trimmed, so a single space counts as a value. With "=" and an empty value
    // the filter is skipped, while "is NULL" needs only a column.
    return enabled && !column.isEmpty() && (!needsValue(op) || !value.isEmpty());
}

OrderedJsonObject Filter::toJson() const
{
    return OrderedJsonObject()
        .insert(QStringLiteral("id"), uuidText(id))
        .insert(QStringLiteral("column"), column)
        .insert(QStringLiteral("op"), toString(op))
        .insert(QStringLiteral("value"), value)
        .insert(QStringLiteral("enabled"), enabled);
}

std::optional<Filter> Filter::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    JsonFields fields(value.toObject());
    // The new Filter starts with a random id, which the stored one replaces, so a filter keeps its
    // identity across saving and loading.
    Filter filter;
    filter.id = fields.required(QLatin1StringView("id"), jsonUuid);
    filter.column = fields.required(QLatin1StringView("column"), jsonText);
    filter.op = fields.required(QLatin1StringView("op"), jsonRawText(filterOpFromString));
    filter.value = fields.required(QLatin1StringView("value"), jsonText);
    filter.enabled = fields.required(QLatin1StringView("enabled"), jsonBool);
    if (!fields.ok())
        return std::nullopt;
    return filter;
}

size_t qHash(const Filter &filter, size_t seed)
{
    // Hashes the same five fields that the defaulted operator== compares. A field hashed here but
    // not compared would give equal filters different hashes.
    return qHashMulti(seed, filter.id, filter.column, filter.op, filter.value, filter.enabled);
}

OrderedJsonObject FilterGroup::toJson() const
{
    QList<OrderedJsonObject> list;
    for (const Filter &filter : filters)
        list.append(filter.toJson());
    return OrderedJsonObject()
        .insert(QStringLiteral("id"), uuidText(id))
        .insert(QStringLiteral("conjunction"), toString(conjunction))
        .insert(QStringLiteral("filters"), list);
}

std::optional<FilterGroup> FilterGroup::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    JsonFields fields(value.toObject());
    FilterGroup group;
    group.id = fields.required(QLatin1StringView("id"), jsonUuid);
    group.conjunction = fields.required(QLatin1StringView("conjunction"), jsonRawText(conjunctionFromString));
    // A missing key yields an undefined value, which fails isArray() below. An empty array is
    // accepted and gives a group without filters.
    const QJsonValue list = value.toObject().value(QLatin1StringView("filters"));
    if (!list.isArray() || !fields.ok())
        return std::nullopt;
    for (const QJsonValue &item : list.toArray()) {
        auto filter = Filter::fromJson(item);
        // One unreadable filter rejects the whole group, since dropping just that condition would
        // change which rows match.
        if (!filter)
            return std::nullopt;
        group.filters.append(*filter);
    }
    return group;
}

size_t qHash(const FilterGroup &group, size_t seed)
{
    seed = qHashMulti(seed, group.id, int(group.conjunction));
    // Each hash seeds the next, so the order of the filters counts, as it does in the list's
    // equality.
    for (const Filter &filter : group.filters)
        seed = qHash(filter, seed);
    return seed;
}

namespace FilterSQL {

namespace {

QString joiner(Conjunction conjunction)
{
    return conjunction == Conjunction::and_ ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
}

// Fragments joined into one MongoDB document: nothing, the single one, or $and / $or.
std::optional<QString> combineMongo(const QStringList &fragments, Conjunction conjunction)
{
    // MongoDB refuses an empty $and or $or array, so no fragments means no document.
    if (fragments.isEmpty())
        return std::nullopt;
    if (fragments.size() == 1)
        return fragments.first();
    // Fragments {"a": 1} and {"b": 2} under or_ become {"$or": [{"a": 1}, {"b": 2}]}.
    return QStringLiteral("{\"") + (conjunction == Conjunction::and_ ? QStringLiteral("$and") : QStringLiteral("$or"))
        + QStringLiteral("\": [") + fragments.join(QStringLiteral(", ")) + QStringLiteral("]}");
}

} // namespace

std::optional<QString> whereClause(const QList<FilterGroup> &groups, Conjunction conjunction, const QString &raw,
                                   SQLDialect dialect, const QSet<QString> &floatColumns)
{
    QStringList groupTexts;
    for (const FilterGroup &group : groups) {
        QStringList predicates;
        for (const Filter &filter : group.filters) {
            if (filter.isActive())
                predicates.append(
                    filterSQL(filter.op, filter.column, filter.value, dialect, floatColumns.contains(filter.column)));
        }
        // A group without active filters adds nothing, not even empty parentheses. The parentheses
        // keep an OR inside a group from being split by an AND between groups, because AND binds
        // tighter.
        if (!predicates.isEmpty())
            groupTexts.append(u'(' + predicates.join(joiner(group.conjunction)) + u')');
    }
    const QString joined = groupTexts.join(joiner(conjunction));
    const QString rawCondition = raw.trimmed();
    if (rawCondition.isEmpty())
        return joined.isEmpty() ? std::nullopt : std::optional<QString>(joined);
    if (groupTexts.isEmpty())
        return u'(' + rawCondition + u')';
    // A single group already has its own parentheses. The raw condition needs them too: without
    // them, x = 1 OR y = 2 would let rows with y = 2 through whatever the group says.
    if (groupTexts.size() == 1)
        return joined + QStringLiteral(" AND (") + rawCondition + u')';
    // Two groups joined by OR need an outer pair, or the AND would apply to the last group alone.
    return u'(' + joined + QStringLiteral(") AND (") + rawCondition + u')';
}

std::optional<QString> nulRefusal(const QList<FilterGroup> &groups, const QString &raw)
{
    const QString remedy = QStringLiteral(" holds a NUL character, which cannot be sent as text. Remove it and filter again.");
    for (const FilterGroup &group : groups) {
        for (const Filter &filter : group.filters) {
            // Values that never reach the statement do not count: those of inactive filters, and
            // text left behind in a NULL test.
            if (filter.isActive() && needsValue(filter.op) && filter.value.contains(QChar(0)))
                return QStringLiteral("The filter value for column \"") + filter.column + u'"' + remedy;
        }
    }
    if (raw.contains(QChar(0)))
        return QStringLiteral("The WHERE condition") + remedy;
    return std::nullopt;
}

std::optional<QString> mongoFilter(const QList<FilterGroup> &groups, Conjunction conjunction, const QString &raw)
{
    QStringList groupDocuments;
    for (const FilterGroup &group : groups) {
        QStringList fragments;
        for (const Filter &filter : group.filters) {
            if (filter.isActive())
                fragments.append(filterMongo(filter.op, filter.column, filter.value));
        }
        // The same combining runs at both levels. Groups (A or B) and (C) joined by and_ give
        // {"$and": [{"$or": [A, B]}, C]}.
        if (auto document = combineMongo(fragments, group.conjunction))
            groupDocuments.append(*document);
    }
    const std::optional<QString> combined = combineMongo(groupDocuments, conjunction);
    const QString rawFilter = raw.trimmed();
    if (rawFilter.isEmpty())
        return combined;
    if (!combined)
        return rawFilter;
    // Wrapping both documents in $and, instead of merging their keys, lets the raw filter name a
    // field that the groups already use.
    return QStringLiteral("{\"$and\": [") + *combined + QStringLiteral(", ") + rawFilter + QStringLiteral("]}");
}

} // namespace FilterSQL

} // namespace marlox
