#pragma once

#include "model/OrderedJsonObject.h"

#include "model/FilterOp.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace marlox {

// How filters in a group, and groups in a tab, are joined. Stored as "AND" / "OR".
enum class Conjunction { and_, or_ };

QList<Conjunction> allConjunctions();
QString toString(Conjunction conjunction);
std::optional<Conjunction> conjunctionFromString(QStringView text);

// One condition of the filter bar.
struct Filter {
    QUuid id = QUuid::createUuid();
    QString column;
    FilterOp op = FilterOp::eq;
    QString value;
    bool enabled = true;

    // Rendered into a condition: enabled, on a column, and with a value where the
    // operator needs one.
    bool isActive() const;

    OrderedJsonObject toJson() const;
    static std::optional<Filter> fromJson(const QJsonValue &value);

    friend bool operator==(const Filter &, const Filter &) = default;
};
size_t qHash(const Filter &filter, size_t seed = 0);

struct FilterGroup {
    QUuid id = QUuid::createUuid();
    Conjunction conjunction = Conjunction::and_;
    QList<Filter> filters;

    OrderedJsonObject toJson() const;
    static std::optional<FilterGroup> fromJson(const QJsonValue &value);

    friend bool operator==(const FilterGroup &, const FilterGroup &) = default;
};
size_t qHash(const FilterGroup &group, size_t seed = 0);

// The groups of a tab, joined by the outer conjunction, plus the user's raw condition.
namespace FilterSQL {
// The WHERE condition for a page or count statement, or nothing when nothing filters.
// Filters on `floatColumns` (MySQL FLOAT columns) compare numbers as floats.
std::optional<QString> whereClause(const QList<FilterGroup> &groups, Conjunction conjunction, const QString &raw,
                                   SQLDialect dialect, const QSet<QString> &floatColumns = {});
// The filter document of a MongoDB find, or nothing when nothing filters.
std::optional<QString> mongoFilter(const QList<FilterGroup> &groups, Conjunction conjunction, const QString &raw);
// Why the filters cannot be sent as SQL text, or nothing when they can: drivers hand a
// statement over as a C string, so a NUL would silently cut the condition short.
std::optional<QString> nulRefusal(const QList<FilterGroup> &groups, const QString &raw);
} // namespace FilterSQL

} // namespace marlox
