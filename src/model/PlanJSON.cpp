/*
 * Turns an engine's plan JSON into Qt values, and single values into display text. A plan reader
 * calls read once for the top level and then passes members through number, textForm or
 * integerText, none of which keeps state. Text that does not parse throws, while a value of an
 * unsuitable type gives nothing from number and the word null or compact JSON from textForm.
 */
#include "model/PlanJSON.h"

#include "model/JSONReadError.h"
#include "model/NumberText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace marlox::planjson {

QJsonValue read(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw JSONReadError(error);
    if (document.isArray())
        return document.array();
    return document.object();
}

std::optional<double> number(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    return std::nullopt;
}

QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return shortestText(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

QString integerText(double value)
{
    const double whole = std::trunc(value);
    // The bound lies just under the qint64 maximum of about 9.22e18, so the cast cannot overflow:
    // 12.7 gives "12", while NaN, infinities and larger magnitudes go to shortestText.
    if (std::isfinite(whole) && std::fabs(whole) < 9.2e18)
        return QString::number(qint64(whole));
    return shortestText(whole);
}

} // namespace marlox::planjson
