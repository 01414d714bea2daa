/*
 * Converts the settings to one compact JSON object and back. Both directions spell out the same
 * five keys, and reading requires each of them, so a key added or renamed here makes objects
 * stored earlier unreadable as a whole.
 */
#include "model/AppSettings.h"

#include "model/JsonFields.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace marlox {

namespace {

std::optional<double> jsonNumber(const QJsonValue &value)
{
    // A whole number such as 13 passes too, since JSON has one number type; the string "13" does
    // not.
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

} // namespace

QByteArray AppSettings::toJson() const
{
    const QJsonObject object{
        {QStringLiteral("pageSize"), pageSize},
        {QStringLiteral("editorFontSize"), editorFontSize},
        {QStringLiteral("autocomplete"), autocomplete},
        {QStringLiteral("aiEnabled"), aiEnabled},
        {QStringLiteral("warnDestructive"), warnDestructive},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<AppSettings> AppSettings::fromJson(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    JsonFields fields(document.object());
    AppSettings settings;
    settings.pageSize = fields.required(QLatin1StringView("pageSize"), jsonInteger);
    settings.editorFontSize = fields.required(QLatin1StringView("editorFontSize"), jsonNumber);
    settings.autocomplete = fields.required(QLatin1StringView("autocomplete"), jsonBool);
    settings.aiEnabled = fields.required(QLatin1StringView("aiEnabled"), jsonBool);
    settings.warnDestructive = fields.required(QLatin1StringView("warnDestructive"), jsonBool);
    // A failed field is only noted while reading, so `settings` may be returned only after this
    // check.
    if (!fields.ok())
        return std::nullopt;
    return settings;
}

} // namespace marlox
