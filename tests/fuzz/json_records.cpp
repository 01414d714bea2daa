// The JSON the program reads back from its store: tab state, connection records,
// filters, SSH and hosted-endpoint settings, app settings, row keys and table names.
// Anything may be in a store file that another version or a damaged disk left behind.
#include "FuzzInput.h"
#include "model/AppSettings.h"
#include "model/ConnectionConfig.h"
#include "model/Filter.h"
#include "model/PendingChanges.h"
#include "model/SSHConfig.h"
#include "model/Schema.h"
#include "model/SupabaseConfig.h"
#include "model/TabState.h"

#include <QJsonArray>
#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marlox;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    AppSettings::fromJson(bytes);

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    QList<QJsonValue> values;
    if (document.isObject())
        values.append(document.object());
    if (document.isArray()) {
        values.append(document.array());
        for (const QJsonValue &item : document.array())
            values.append(item);
    }
    for (const QJsonValue &value : values) {
        Filter::fromJson(value);
        FilterGroup::fromJson(value);
        if (!value.isObject())
            continue;
        const QJsonObject object = value.toObject();
        if (const auto state = TabState::fromJson(object)) {
            if (const auto json = state->toJson())
                TabState::fromJson(QJsonDocument::fromJson(json->toCompactJson()).object());
        }
        if (const auto config = ConnectionConfig::fromJson(object))
            ConnectionConfig::fromJson(config->toJson());
        SSHConfig::fromJson(object);
        SupabaseConfig::fromJson(object);
        RowKey::fromJson(object);
        TableRef::fromJson(object);
    }
    return 0;
}
