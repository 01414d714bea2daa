// Plain connection lists: a property list (XML or binary) or a JSON document whose top
// level is an array of dictionaries, or a dictionary holding one under "Connections".
#include "model/TablePlusImport.h"

#include "model/NumberText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

namespace marlox {

namespace {

struct PlistRelease {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistRelease>;

QString ownedText(char *text)
{
    QString value = QString::fromUtf8(text);
    std::free(text);
    return value;
}

TablePlusValue plistValue(plist_t node)
{
    TablePlusValue value;
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        char *text = nullptr;
        plist_get_string_val(node, &text);
        value.type = TablePlusValue::Type::text;
        value.text = ownedText(text);
        break;
    }
    case PLIST_BOOLEAN: {
        uint8_t on = 0;
        plist_get_bool_val(node, &on);
        value.type = TablePlusValue::Type::boolean;
        value.flag = on != 0;
        value.text = value.flag ? QStringLiteral("1") : QStringLiteral("0");
        break;
    }
    case PLIST_UINT: {
        // The library keeps negative integers in the same 64 bits.
        uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        const auto number = static_cast<qint64>(bits);
        value.type = TablePlusValue::Type::number;
        value.flag = number != 0;
        value.text = QString::number(number);
        break;
    }
    case PLIST_REAL: {
        double number = 0;
        plist_get_real_val(node, &number);
        value.type = TablePlusValue::Type::number;
        value.flag = number != 0;
        value.text = shortestText(number);
        break;
    }
    default: break;
    }
    return value;
}

std::optional<TablePlusEntry> plistEntry(plist_t node)
{
    if (plist_get_node_type(node) != PLIST_DICT)
        return std::nullopt;
    TablePlusEntry entry;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    for (;;) {
        char *key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iterator, &key, &item);
        if (!item) {
            std::free(key);
            break;
        }
        entry.append({ownedText(key), plistValue(item)});
    }
    std::free(iterator);
    return entry;
}

std::optional<QList<TablePlusEntry>> plistEntries(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_ARRAY)
        return std::nullopt;
    QList<TablePlusEntry> entries;
    const uint32_t count = plist_array_get_size(node);
    for (uint32_t i = 0; i < count; ++i) {
        std::optional<TablePlusEntry> entry = plistEntry(plist_array_get_item(node, i));
        if (!entry)
            return std::nullopt;
        entries.append(std::move(*entry));
    }
    return entries;
}

std::optional<QList<TablePlusEntry>> fromPropertyList(QByteArrayView data)
{
    plist_t parsed = nullptr;
    plist_from_memory(data.data(), uint32_t(data.size()), &parsed);
    const PlistPtr root(parsed);
    if (!root)
        return std::nullopt;
    if (plist_get_node_type(parsed) == PLIST_DICT) {
        for (const char *key : {"Connections", "connections"}) {
            if (std::optional<QList<TablePlusEntry>> entries = plistEntries(plist_dict_get_item(parsed, key)))
                return entries;
        }
        return std::nullopt;
    }
    return plistEntries(parsed);
}

TablePlusValue jsonValue(const QJsonValue &json)
{
    TablePlusValue value;
    switch (json.type()) {
    case QJsonValue::String:
        value.type = TablePlusValue::Type::text;
        value.text = json.toString();
        break;
    case QJsonValue::Bool:
        value.type = TablePlusValue::Type::boolean;
        value.flag = json.toBool();
        value.text = value.flag ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case QJsonValue::Double:
        value.type = TablePlusValue::Type::number;
        value.flag = json.toDouble() != 0;
        value.text = shortestText(json.toDouble());
        break;
    default: break;
    }
    return value;
}

std::optional<QList<TablePlusEntry>> jsonEntries(const QJsonValue &json)
{
    if (!json.isArray())
        return std::nullopt;
    QList<TablePlusEntry> entries;
    const QJsonArray array = json.toArray();
    for (const QJsonValue &item : array) {
        if (!item.isObject())
            return std::nullopt;
        const QJsonObject object = item.toObject();
        TablePlusEntry entry;
        for (auto it = object.begin(); it != object.end(); ++it)
            entry.append({it.key(), jsonValue(it.value())});
        entries.append(std::move(entry));
    }
    return entries;
}

std::optional<QList<TablePlusEntry>> fromJSON(QByteArrayView data)
{
    // Read in place: the bytes may be a deciphered export, which no copy should outlive.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(data.data(), data.size()));
    if (document.isArray())
        return jsonEntries(document.array());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // Lower case first here: JSON lists write their keys that way.
    for (const QLatin1StringView key : {QLatin1StringView("connections"), QLatin1StringView("Connections")}) {
        if (std::optional<QList<TablePlusEntry>> entries = jsonEntries(object.value(key)))
            return entries;
    }
    return std::nullopt;
}

} // namespace

std::optional<QList<TablePlusEntry>> TablePlusImport::entries(QByteArrayView data)
{
    if (std::optional<QList<TablePlusEntry>> found = fromPropertyList(data))
        return found;
    return fromJSON(data);
}

} // namespace marlox
