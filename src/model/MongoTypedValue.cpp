#include "model/MongoTypedValue.h"

#include "model/FilterOp.h"
#include "model/NumberText.h"
#include "model/SQLDialect.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace marlox {

namespace {

// A double as the shell reads it back as a double: a number with a point or an exponent
// (a bare 3 would become an int), the values JSON has no number for in Extended JSON.
QString doubleValue(double value)
{
    if (std::isnan(value))
        return QStringLiteral(R"({"$numberDouble": "NaN"})");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral(R"({"$numberDouble": "-Infinity"})")
                         : QStringLiteral(R"({"$numberDouble": "Infinity"})");
    QString text = shortestText(value);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

bool isDecimalNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral(R"(\A[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?\z)"));
    return number.match(text).hasMatch();
}

// An ISO 8601 date and time; one without an offset is taken as UTC, the time the grid
// shows dates in.
std::optional<QString> isoDateValue(const QString &text)
{
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid())
        return std::nullopt;
    if (when.timeSpec() == Qt::LocalTime)
        when.setTimeZone(QTimeZone::utc());
    return QStringLiteral("ISODate(\"") + when.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"))
        + QStringLiteral("\")");
}

} // namespace

QString mongoValueOfType(const QString &text, const QString &type)
{
    if (type == QLatin1String("string"))
        return SQLDialect::jsonString(text);
    const QString trimmed = text.trimmed();
    if (type == QLatin1String("int") || type == QLatin1String("long")) {
        if (const std::optional<qint64> value = parseInteger(trimmed)) {
            if (type == QLatin1String("long"))
                return QStringLiteral("NumberLong(\"%1\")").arg(*value);
            if (*value >= std::numeric_limits<qint32>::min() && *value <= std::numeric_limits<qint32>::max())
                return QString::number(*value);
        }
    } else if (type == QLatin1String("double")) {
        if (const std::optional<double> value = parseCNumber(trimmed))
            return doubleValue(*value);
    } else if (type == QLatin1String("decimal")) {
        if (isDecimalNumber(trimmed))
            return QStringLiteral("NumberDecimal(\"") + trimmed + QStringLiteral("\")");
    } else if (type == QLatin1String("date")) {
        if (const std::optional<QString> value = isoDateValue(trimmed))
            return *value;
    } else if (type == QLatin1String("objectId")) {
        static const QRegularExpression hex(QStringLiteral(R"(\A[0-9A-Fa-f]{24}\z)"));
        if (hex.match(trimmed).hasMatch())
            return QStringLiteral("ObjectId(\"") + trimmed.toLower() + QStringLiteral("\")");
    }
    return mongoValue(text);
}

} // namespace marlox
