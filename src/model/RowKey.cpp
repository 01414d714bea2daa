/*
 * Turns row keys into JSON and back, hashes them, sorts them, and builds the SQL condition that
 * finds a row by its key. The identifier's kind picks the key columns, and values pair with those
 * columns by position, so both must keep the same order. A NULL value is kept apart from empty
 * text in the JSON, the hash and the sort text.
 */
#include "model/PendingChanges.h"

#include "model/FloatCells.h"
#include "model/JsonFields.h"

#include <QJsonArray>

namespace marlox {

QJsonObject RowKey::toJson() const
{
    QJsonArray list;
    for (const Cell &value : values)
        list.append(value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));
    return {{QStringLiteral("values"), list}};
}

// All or nothing: a missing list, or an element that is neither string nor null, rejects the whole
// key, because skipping one would shift later values onto the wrong columns. ["7", null] is read;
// [7] is not.
std::optional<RowKey> RowKey::fromJson(const QJsonObject &object)
{
    const QJsonValue list = object.value(QLatin1StringView("values"));
    if (!list.isArray())
        return std::nullopt;
    RowKey key;
    for (const QJsonValue &value : list.toArray()) {
        if (value.isNull())
            key.values.append(std::nullopt);
        else if (value.isString())
            key.values.append(value.toString());
        else
            return std::nullopt;
    }
    return key;
}

size_t qHash(const RowKey &key, size_t seed)
{
    // Each value's hash seeds the next, so order counts, and the flag makes NULL and empty text
    // different inputs.
    for (const Cell &value : key.values)
        seed = value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
    return seed;
}

QStringList RowIdentifier::keyColumns() const
{
    switch (m_kind) {
    case primaryKey: return m_columns;
    case ctid: return {QStringLiteral("ctid")};
    case rowid: return {QStringLiteral("rowid")};
    case none: return {};
    }
    return {};
}

QString RowIdentifier::predicate(const RowKey &key, SQLDialect dialect) const
{
    const QStringList columns = keyColumns();
    QStringList conditions;
    // Stops at the shorter list, so neither is indexed past its end.
    for (qsizetype i = 0; i < std::min(columns.size(), key.values.size()); ++i) {
        const Cell &value = key.values[i];
        switch (m_kind) {
        case ctid:
            conditions.append(QStringLiteral("ctid = ") + dialect.quoteLiteral(value) + QStringLiteral("::tid"));
            break;
        case rowid:
            conditions.append(QStringLiteral("rowid = ") + dialect.quoteLiteral(value));
            break;
        case primaryKey:
            // In SQL "= NULL" is never true, so a NULL key value needs IS NULL. A listed float
            // column compares with the unquoted text from floatComparand, and falls back to the
            // quoted literal when that gives nothing.
            if (!value)
                conditions.append(dialect.quoteIdentifier(columns[i]) + QStringLiteral(" IS NULL"));
            else if (const std::optional<QString> number =
                         m_floatColumns.contains(columns[i]) ? floatComparand(*value) : std::nullopt)
                conditions.append(dialect.quoteIdentifier(columns[i]) + QStringLiteral(" = ") + *number);
            else
                conditions.append(dialect.quoteIdentifier(columns[i]) + QStringLiteral(" = ") + dialect.quoteLiteral(value));
            break;
        case none:
            break;
        }
    }
    return conditions.join(QStringLiteral(" AND "));
}

namespace {

// The key's values as a debug listing, [Optional("9"), nil], compared by code point
// (UTF-8 byte order is code-point order). Text order, so "10" sorts before "9".
QByteArray orderText(const RowKey &key)
{
    QString text = QStringLiteral("[");
    for (qsizetype i = 0; i < key.values.size(); ++i) {
        if (i > 0)
            text += QStringLiteral(", ");
        const Cell &value = key.values[i];
        if (!value) {
            text += QStringLiteral("nil");
            continue;
        }
        // Escaping quotes and backslashes keeps a value from imitating the listing's own
        // punctuation, so two different keys never share one text.
        QString escaped;
        for (const QChar c : *value) {
            switch (c.unicode()) {
            case u'"': escaped += QStringLiteral("\\\""); break;
            case u'\\': escaped += QStringLiteral("\\\\"); break;
            case u'\n': escaped += QStringLiteral("\\n"); break;
            case u'\r': escaped += QStringLiteral("\\r"); break;
            case u'\t': escaped += QStringLiteral("\\t"); break;
            case 0: escaped += QStringLiteral("\\0"); break;
            default: escaped += c;
            }
        }
        text += QStringLiteral("Optional(\"") + escaped + QStringLiteral("\")");
    }
    text += u']';
    return text.toUtf8();
}

} // namespace

QList<RowKey> sortedKeys(const QList<RowKey> &keys)
{
    // Each key's text is built once here instead of at every comparison.
    QList<std::pair<QByteArray, RowKey>> ordered;
    ordered.reserve(keys.size());
    for (const RowKey &key : keys)
        ordered.append({orderText(key), key});
    // A leading NULL sorts after any text, since "[nil" follows "[Optional". Equal keys keep their
    // input order.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<RowKey> result;
    result.reserve(ordered.size());
    for (auto &entry : ordered)
        result.append(std::move(entry.second));
    return result;
}

} // namespace marlox
