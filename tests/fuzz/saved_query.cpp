// Saved queries as the store hands them back, whatever another version or a damaged
// disk left there. Besides crashes, a query that reads writes back as JSON that reads
// as the same query.
#include "FuzzInput.h"
#include "store/SavedQuery.h"

#include <QJsonArray>
#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marlox;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    QList<QJsonObject> objects;
    if (document.isObject())
        objects.append(document.object());
    for (const QJsonValue &item : document.array())
        objects.append(item.toObject());
    for (const QJsonObject &object : objects) {
        const std::optional<SavedQuery> query = SavedQuery::fromJson(object);
        if (!query)
            continue;
        const std::optional<SavedQuery> again = SavedQuery::fromJson(query->toJson());
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(again->id == query->id && again->connectionID == query->connectionID && again->name == query->name
                   && again->sql == query->sql);
        FUZZ_CHECK(again->updatedAt == query->updatedAt);
    }
    return 0;
}
