#include "transfer/TransferValues.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace marlox::TransferValues {

namespace {

std::optional<QString> mysqlBoolean(const QString &text)
{
    const QString lower = text.trimmed().toLower();
    if (lower == QLatin1String("t") || lower == QLatin1String("true") || lower == QLatin1String("yes")
        || lower == QLatin1String("on"))
        return QStringLiteral("1");
    if (lower == QLatin1String("f") || lower == QLatin1String("false") || lower == QLatin1String("no")
        || lower == QLatin1String("off"))
        return QStringLiteral("0");
    return std::nullopt;
}

// "2024-03-07 23:30:00.25+01", "…T…Z", "…-05:30" → "2024-03-07 22:30:00.25".
std::optional<QString> mysqlUTCTimestamp(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4}-\\d{2}-\\d{2})[ T](\\d{2}:\\d{2}:\\d{2})(\\.\\d{1,6})?\\d*(Z|[+-]\\d{2}(?::?\\d{2})?(?::?\\d{2})?)$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QDateTime local = QDateTime::fromString(match.captured(1) + QLatin1Char('T') + match.captured(2), Qt::ISODate);
    if (!local.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    const QString zone = match.captured(4);
    if (zone != QLatin1String("Z")) {
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
        const int seconds = digits.size() >= 6 ? digits.mid(4, 2).toInt() : 0;
        offsetSeconds = (hours * 3600 + minutes * 60 + seconds) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    local.setTimeZone(QTimeZone(offsetSeconds));
    const QDateTime utc = local.toUTC();
    return utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + match.captured(3);
}

} // namespace

InferredKind mappedKind(const QString &typeName)
{
    const QString type = typeName.toLower();
    if (type.contains(QLatin1String("bigint")) || type.contains(QLatin1String("int8")) || type == QLatin1String("long"))
        return InferredKind::bigint;
    if (type == QLatin1String("tinyint(1)"))
        return InferredKind::boolean;
    if (type.contains(QLatin1String("int")) || type.contains(QLatin1String("serial")))
        return InferredKind::integer;
    if (type.contains(QLatin1String("bool")))
        return InferredKind::boolean;
    for (const char *word : {"numeric", "decimal", "float", "double", "real", "money"}) {
        if (type.contains(QLatin1String(word)))
            return InferredKind::decimal;
    }
    if (type.contains(QLatin1String("timestamp")) || type.contains(QLatin1String("datetime"))
        || type == QLatin1String("date time"))
        return InferredKind::timestamp;
    if (type == QLatin1String("date"))
        return InferredKind::date;
    return InferredKind::text;
}

std::optional<QString> converted(const std::optional<QString> &value, InferredKind kind, DatabaseKind target)
{
    if (!value || target != DatabaseKind::mysql)
        return value;
    std::optional<QString> changed;
    if (kind == InferredKind::boolean)
        changed = mysqlBoolean(*value);
    else if (kind == InferredKind::timestamp)
        changed = mysqlUTCTimestamp(*value);
    return changed ? changed : value;
}

} // namespace marlox::TransferValues
