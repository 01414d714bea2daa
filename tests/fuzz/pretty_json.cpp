// Server values shown in the read-only JSON view: a JSON column, a MongoDB document, a
// plan. Besides crashes, the view's promise is checked: the pretty text is JSON again
// and holds the same value as the original.
#include "FuzzInput.h"
#include "model/PrettyJSON.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

namespace {

// Members keyed in one order of our own. QJsonObject's == walks both objects in the
// order they were stored, and Qt orders keys by UTF-8 when read as written but by UTF-16
// when read from \u escapes: the same members of a text and of its pretty form can
// compare unequal.
QMap<QString, QJsonValue> membersOf(const QJsonObject &object)
{
    QMap<QString, QJsonValue> members;
    for (auto it = object.begin(); it != object.end(); ++it)
        members.insert(it.key(), it.value());
    return members;
}

bool sameValue(const QJsonValue &a, const QJsonValue &b)
{
    if (a.type() != b.type())
        return false;
    if (a.isArray()) {
        const QJsonArray left = a.toArray(), right = b.toArray();
        if (left.size() != right.size())
            return false;
        for (qsizetype i = 0; i < left.size(); ++i) {
            if (!sameValue(left.at(i), right.at(i)))
                return false;
        }
        return true;
    }
    if (a.isObject()) {
        const QMap<QString, QJsonValue> left = membersOf(a.toObject()), right = membersOf(b.toObject());
        if (left.keys() != right.keys())
            return false;
        for (auto it = left.begin(); it != left.end(); ++it) {
            if (!sameValue(it.value(), right.value(it.key())))
                return false;
        }
        return true;
    }
    return a == b;
}

QJsonValue rootOf(const QJsonDocument &document)
{
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marlox;
    const QString text = fuzz::text(data, size);
    const std::optional<QString> pretty = prettyJSON(text);
    if (!pretty)
        return 0;
    QJsonParseError error;
    const QJsonDocument original = QJsonDocument::fromJson(text.toUtf8());
    const QJsonDocument again = QJsonDocument::fromJson(pretty->toUtf8(), &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError);
    FUZZ_CHECK(sameValue(rootOf(again), rootOf(original)));
    // Pretty of pretty changes nothing.
    FUZZ_CHECK(prettyJSON(*pretty) == pretty);
    return 0;
}
