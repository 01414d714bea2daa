/*
 * Writes a JSON object or array as indented text with sorted keys. prettyJSON parses the input and
 * passes the top-level value to appendValue, which calls itself for nested values with a depth one
 * greater. Every step appends to the same output string, with keys and texts escaped by
 * appendString and numbers spelled by numberText.
 */
#include "model/PrettyJSON.h"

#include "model/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

namespace marlox {

namespace {

// Works on single UTF-16 units: each half of a surrogate pair checks its neighbour and is copied
// on its own, which leaves the pair whole in the output.
void appendString(QString &out, const QString &text)
{
    out += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\b': out += QStringLiteral("\\b"); break;
        case u'\f': out += QStringLiteral("\\f"); break;
        default:
            // Half a surrogate pair names no character, and UTF-8 cannot hold it: it
            // stays an escape, as control characters do.
            const bool paired = (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                || (c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate());
            if (c.unicode() < 0x20 || (c.isSurrogate() && !paired))
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
}

// Numbers keep the JSON library's own spelling (integers stay integers).
QString numberText(const QJsonValue &value)
{
    // A JSON document holds an array but not a bare number here, so the value is wrapped and the
    // brackets are cut off again: 5 is written as [5], and dropping the first and last byte leaves
    // 5.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// The value starts right where the output ends, after its key or indentation, so only the lines
// that follow are indented here. At depth 1 members get 4 spaces and the closing bracket gets 2.
void appendValue(QString &out, const QJsonValue &value, int depth)
{
    const QString inner(2 * (depth + 1), u' ');
    const QString outer(2 * depth, u' ');
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // Empty containers stay on one line; the general path would put the brackets on separate
        // lines.
        if (object.isEmpty()) {
            out += QStringLiteral("{}");
            return;
        }
        QList<std::pair<QString, QJsonValue>> members = jsonMembers(object);
        // By UTF-16 code unit.
        std::sort(members.begin(), members.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        out += QStringLiteral("{\n");
        for (qsizetype i = 0; i < members.size(); ++i) {
            out += inner;
            appendString(out, members.at(i).first);
            out += QStringLiteral(" : ");
            appendValue(out, members.at(i).second, depth + 1);
            // The comma goes between members only, since JSON allows none after the last.
            out += i + 1 < members.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        out += outer + u'}';
        return;
    }
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out += QStringLiteral("[]");
            return;
        }
        out += QStringLiteral("[\n");
        for (qsizetype i = 0; i < array.size(); ++i) {
            out += inner;
            appendValue(out, array.at(i), depth + 1);
            out += i + 1 < array.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        out += outer + u']';
        return;
    }
    case QJsonValue::String: appendString(out, value.toString()); return;
    case QJsonValue::Double: out += numberText(value); return;
    case QJsonValue::Bool: out += value.toBool() ? QStringLiteral("true") : QStringLiteral("false"); return;
    case QJsonValue::Null:
    case QJsonValue::Undefined: out += QStringLiteral("null"); return;
    }
}

} // namespace

std::optional<QString> prettyJSON(const QString &text)
{
    QJsonParseError error;
    // The document form takes objects and arrays only, which is exactly what has a
    // pretty view.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // An empty object or array is not a null document, so {} passes and is printed as {}.
    if (error.error != QJsonParseError::NoError || document.isNull())
        return std::nullopt;
    QString out;
    appendValue(out, document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()), 0);
    return out;
}

} // namespace marlox
