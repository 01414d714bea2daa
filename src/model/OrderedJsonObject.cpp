/*
 * Builds JSON text piece by piece: each insert turns its value into compact text at once,
 * insertText appends it to the member list, and toCompactJson joins the members in that order. A
 * nested object is therefore a snapshot, and changing it after the insert does not alter its
 * parent.
 */
#include "model/OrderedJsonObject.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace marlox {

namespace {

// Qt writes a lone value only inside a document: wrap it in an array and unwrap the text.
QByteArray compactText(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const QJsonValue &value)
{
    return insertText(key, compactText(value));
}

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const OrderedJsonObject &object)
{
    return insertText(key, object.toCompactJson());
}

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const QList<OrderedJsonObject> &array)
{
    QByteArray text = "[";
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (i > 0)
            text += ',';
        text += array[i].toCompactJson();
    }
    text += ']';
    return insertText(key, std::move(text));
}

OrderedJsonObject &OrderedJsonObject::insertText(const QString &key, QByteArray compactValue)
{
    // Appends without looking for the key, so a key inserted twice is written twice.
    m_members.append({key, std::move(compactValue)});
    return *this;
}

QByteArray OrderedJsonObject::toCompactJson() const
{
    QByteArray text = "{";
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (i > 0)
            text += ',';
        // The key goes through the JSON writer too, which quotes it and escapes characters such as
        // quotation marks.
        text += compactText(m_members[i].first);
        text += ':';
        text += m_members[i].second;
    }
    text += '}';
    return text;
}

QJsonObject OrderedJsonObject::toJsonObject() const
{
    return QJsonDocument::fromJson(toCompactJson()).object();
}

} // namespace marlox
