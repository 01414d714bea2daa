/*
 * Converts between JSON text, BSON and the rows of a result. A document is first flattened into
 * its top-level fields, each with a type name and a display text, and a list of such documents is
 * then laid out as a table whose columns are the union of their fields. Nested values stay in one
 * cell as relaxed Extended JSON. Absent values are kept apart from texts throughout, so a null
 * never looks like the word "null". Nothing here keeps state between calls.
 */
#include "drivers/mongo/MongoDocuments.h"

#include "model/Utf8Text.h"

#include "model/DatabaseError.h"
#include "model/SQLDialect.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cstring>
#include <cmath>

namespace marlox {

namespace {

// A negative length means that the text ends at its first NUL. BSON strings may contain NULs, so
// callers that know the length pass it.
QString fromUtf8(const char *text, qsizetype length = -1)
{
    return utf8Text(QByteArrayView(text, length < 0 ? qsizetype(std::strlen(text)) : length));
}

// Frees a string that libbson allocated, which must go back through bson_free, on every way out of
// a function. Null is allowed.
struct BsonText {
    char *text = nullptr;
    ~BsonText() { bson_free(text); }
};

// Milliseconds since 1970 in UTC, with three decimals: 0 gives 1970-01-01T00:00:00.000Z.
QString isoMilliseconds(qint64 milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

} // namespace

// Reads Extended JSON, so {"$oid": …} becomes a real ObjectId and not a subdocument. Throws on
// invalid text and never returns null, which callers rely on when they dereference the result.
BsonPtr MongoDocuments::bsonFrom(const QString &json)
{
    const QByteArray utf8 = json.toUtf8();
    bson_error_t error;
    bson_t *document = bson_new_from_json(reinterpret_cast<const uint8_t *>(utf8.constData()), utf8.size(), &error);
    if (!document)
        throw DatabaseError(QStringLiteral("Invalid JSON: ") + fromUtf8(error.message));
    return BsonPtr(document);
}

QString MongoDocuments::relaxedJSON(const bson_t *document)
{
    BsonText json{bson_as_relaxed_extended_json(document, nullptr)};
    return json.text ? fromUtf8(json.text) : QStringLiteral("{}");
}

// Gives a single value as relaxed Extended JSON. libbson writes only whole documents, so the value
// is wrapped under the key "v" and the wrapping is cut off the text again. Failure gives "null"
// rather than an exception.
QString MongoDocuments::jsonLiteral(const bson_iter_t &iterator)
{
    bson_t holder = BSON_INITIALIZER;
    if (!bson_append_iter(&holder, "v", 1, &iterator)) {
        bson_destroy(&holder);
        return QStringLiteral("null");
    }
    BsonText json{bson_as_relaxed_extended_json(&holder, nullptr)};
    bson_destroy(&holder);
    if (!json.text)
        return QStringLiteral("null");
    const QString whole = fromUtf8(json.text);
    // The holder's own key comes first in the text, so the first match is the right one even if
    // the value has a "v" of its own. Both spacings of the colon are accepted.
    for (const QLatin1String marker : {QLatin1String("\"v\" :"), QLatin1String("\"v\":")}) {
        const qsizetype at = whole.indexOf(marker);
        if (at < 0)
            continue;
        QString value = whole.mid(at + marker.size()).trimmed();
        // Just one brace, the holder's, is removed: { "v" : { "a" : 1 } } leaves { "a" : 1 }.
        if (value.endsWith(u'}'))
            value = value.chopped(1).trimmed();
        return value;
    }
    return whole;
}

// Writes a double so that it always looks like one and reads back as the same value: 3 becomes
// 3.0, unlike the integer 3. Very large and very small numbers stay in scientific form, the rest
// are spelled out from the same shortest digits.
QString MongoDocuments::doubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // Negative zero equals zero and is not below it, so the sign test further down would lose its
    // minus.
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // The shortest round-trip digits, as d.ddde±XX.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const QString scientific = QString::fromLatin1(buffer, written.ptr - buffer);
    if (std::fabs(value) > 9007199254740992.0) // 2^53
        return scientific;
    const qsizetype e = scientific.indexOf(u'e');
    const int exponent = scientific.mid(e + 1).toInt();
    // 0.0001 has exponent -4 and is still written out; 0.00001 stays 1e-05.
    if (exponent < -4)
        return scientific;

    const bool negative = value < 0;
    QString digits = scientific.left(e);
    // Leaves the bare digits; the sign comes back at the end. From here the exponent alone says
    // where the point goes.
    digits.remove(u'-').remove(u'.');
    QString text;
    if (exponent < 0) {
        // 0.05 is 5e-02: one zero after the point, then the 5.
        text = QStringLiteral("0.") + QString(-exponent - 1, u'0') + digits;
    } else if (digits.size() <= exponent + 1) {
        // 1500 is 1.5e+03: the digits 15 are padded to exponent + 1 = 4 places, giving 1500.0.
        text = digits + QString(exponent + 1 - digits.size(), u'0') + QStringLiteral(".0");
    } else {
        // 12.5 is 1.25e+01: two of the digits 125 stand before the point.
        text = digits.left(exponent + 1) + u'.' + digits.mid(exponent + 1);
    }
    return negative ? u'-' + text : text;
}

// Splits a document into its top-level fields in stored order, repeated keys included. A null has
// a type but no value. Everything is copied, so the fields outlive the document, which a cursor
// discards at its next step. Null or unreadable documents give no fields.
MongoDocument MongoDocuments::fields(const bson_t *document)
{
    MongoDocument fields;
    bson_iter_t it;
    if (!document || !bson_iter_init(&it, document))
        return fields;
    while (bson_iter_next(&it)) {
        const QString key = fromUtf8(bson_iter_key(&it), qsizetype(bson_iter_key_len(&it)));
        MongoField field{key, QString(), std::nullopt};
        switch (bson_iter_type(&it)) {
        case BSON_TYPE_DOUBLE:
            field.type = QStringLiteral("double");
            field.value = doubleText(bson_iter_double(&it));
            break;
        case BSON_TYPE_UTF8: {
            uint32_t length = 0;
            const char *text = bson_iter_utf8(&it, &length);
            const QString string = fromUtf8(text, qsizetype(length));
            field.type = QStringLiteral("string");
            // Rows are addressed by _id, so its text has to show the type: the string "5" keeps
            // its quotes, while the number 5 is a bare 5.
            field.value = key == u"_id" ? SQLDialect::jsonString(string) : string;
            break;
        }
        case BSON_TYPE_DOCUMENT:
            field.type = QStringLiteral("object");
            field.value = jsonLiteral(it);
            break;
        case BSON_TYPE_ARRAY:
            field.type = QStringLiteral("array");
            field.value = jsonLiteral(it);
            break;
        case BSON_TYPE_BINARY:
            field.type = QStringLiteral("binData");
            field.value = jsonLiteral(it);
            break;
        case BSON_TYPE_UNDEFINED:
            field.type = QStringLiteral("other");
            break;
        case BSON_TYPE_OID: {
            // An ObjectId has 12 bytes, hence 24 hex digits and the closing NUL.
            char hex[25];
            bson_oid_to_string(bson_iter_oid(&it), hex);
            field.type = QStringLiteral("objectId");
            field.value = QStringLiteral("ObjectId(\"") + QLatin1String(hex) + QStringLiteral("\")");
            break;
        }
        case BSON_TYPE_BOOL:
            field.type = QStringLiteral("bool");
            field.value = bson_iter_bool(&it) ? QStringLiteral("true") : QStringLiteral("false");
            break;
        case BSON_TYPE_DATE_TIME:
            field.type = QStringLiteral("date");
            field.value = QStringLiteral("ISODate(\"") + isoMilliseconds(bson_iter_date_time(&it)) + QStringLiteral("\")");
            break;
        case BSON_TYPE_NULL:
            field.type = QStringLiteral("null");
            break;
        case BSON_TYPE_REGEX:
            field.type = QStringLiteral("regex");
            field.value = jsonLiteral(it);
            break;
        case BSON_TYPE_INT32:
            field.type = QStringLiteral("int");
            field.value = QString::number(bson_iter_int32(&it));
            break;
        case BSON_TYPE_TIMESTAMP:
            field.type = QStringLiteral("timestamp");
            field.value = jsonLiteral(it);
            break;
        case BSON_TYPE_INT64:
            field.type = QStringLiteral("long");
            field.value = QString::number(bson_iter_int64(&it));
            break;
        case BSON_TYPE_DECIMAL128:
            field.type = QStringLiteral("decimal");
            field.value = jsonLiteral(it);
            break;
        default:
            field.type = QStringLiteral("other");
            field.value = jsonLiteral(it);
            break;
        }
        fields.append(std::move(field));
    }
    return fields;
}

// Text of one value for reading, not for use in a command: strings carry no quotes whatever their
// key, and null or undefined gives nothing. ObjectIds and dates come out as Extended JSON here,
// not in the ObjectId("…") and ISODate("…") form of `fields`.
std::optional<QString> MongoDocuments::plainText(const bson_iter_t &it)
{
    switch (bson_iter_type(&it)) {
    case BSON_TYPE_NULL:
    case BSON_TYPE_UNDEFINED:
        return std::nullopt;
    case BSON_TYPE_UTF8: {
        uint32_t length = 0;
        const char *text = bson_iter_utf8(&it, &length);
        return fromUtf8(text, qsizetype(length));
    }
    case BSON_TYPE_INT32:
        return QString::number(bson_iter_int32(&it));
    case BSON_TYPE_INT64:
        return QString::number(bson_iter_int64(&it));
    case BSON_TYPE_DOUBLE:
        return doubleText(bson_iter_double(&it));
    case BSON_TYPE_BOOL:
        return bson_iter_bool(&it) ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return jsonLiteral(it);
    }
}

// Indents JSON for display. Text that Qt cannot parse comes back unchanged, so this never fails.
// Qt keeps an object's members sorted by key, so the output lists them alphabetically and not in
// the order of the input.
QString MongoDocuments::pretty(const QString &json)
{
    // Qt reads only objects and arrays at the top, so a scalar travels inside an array.
    QJsonParseError error;
    const QJsonDocument wrapped = QJsonDocument::fromJson(QByteArray("[") + json.toUtf8() + ']', &error);
    // The size test catches text such as 1, 2, which is invalid alone but becomes a valid array of
    // two once wrapped.
    if (error.error != QJsonParseError::NoError || !wrapped.isArray() || wrapped.array().size() != 1)
        return json;
    const QJsonValue value = wrapped.array().first();
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented)).trimmed();
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented)).trimmed();
    // Qt writes the scalar as [5]; dropping the first and last byte leaves 5.
    const QByteArray scalar = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(scalar.mid(1, scalar.size() - 2));
}

// Goes over the documents twice: first to collect the columns, in order of first appearance, then
// to fill the rows, since the last document may still add a column. No documents, or only empty
// ones, give a result without columns.
QueryResult MongoDocuments::result(const QString &statement, const QList<MongoDocument> &documents,
                                   const QElapsedTimer &started, bool truncated)
{
    QStringList keys;
    QStringList types;
    QHash<QString, qsizetype> position;
    for (const MongoDocument &document : documents) {
        for (const MongoField &field : document) {
            const auto known = position.constFind(field.key);
            if (known == position.constEnd()) {
                position.insert(field.key, keys.size());
                keys.append(field.key);
                // A column takes the type of its first value that is not null: a null followed by
                // an int makes it "int". It stays "null" only if no document has anything else.
                types.append(field.type);
            } else if (types[*known] == u"null" && field.type != u"null") {
                types[*known] = field.type;
            }
        }
    }
    const qsizetype idColumn = keys.indexOf(QStringLiteral("_id"));
    // Above 0 means that _id exists but is not first; -1 stands for absent. Names and types must
    // move together.
    if (idColumn > 0) {
        keys.move(idColumn, 0);
        types.move(idColumn, 0);
    }
    // The move shifted the columns, so the positions collected above no longer hold and are built
    // anew in their final order.
    position.clear();
    QueryResult result;
    result.statement = statement;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        position.insert(keys[i], i);
        result.columns.append(ColumnMeta{i, keys[i], types[i]});
    }

    // Points into `documents` without copying; the list is const and outlives the loop.
    QList<const MongoField *> cells(keys.size());
    for (qsizetype row = 0; row < documents.size(); ++row) {
        // Without this reset, a field missing from this document would show the previous row's
        // value.
        std::fill(cells.begin(), cells.end(), nullptr);
        for (const MongoField &field : documents[row])
            cells[position.value(field.key)] = &field; // a repeated key: the last one wins
        result.rows.beginRow(row);
        for (qsizetype column = 0; column < cells.size(); ++column) {
            const MongoField *field = cells[column];
            // A field that is absent and one that is null both become a null cell.
            if (!field || !field->value) {
                result.rows.appendNull();
                continue;
            }
            result.rows.appendCell(*field->value);
            // Only exceptions are recorded: in an "int" column a string cell is noted under its
            // row, and cells without an entry have the column's type.
            if (field->type != types[column])
                result.valueTypes[column].insert(row, field->type);
        }
    }
    // Nanoseconds to seconds, measured here so that the time spent building the rows is included.
    result.duration = double(started.nsecsElapsed()) / 1e9;
    result.truncated = truncated;
    return result;
}

} // namespace marlox
