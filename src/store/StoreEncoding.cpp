/*
 * Converts moments, integers and ids to text cells and back. Moments pass through the same pair of
 * seconds functions here and in SavedQuery's JSON, so a change of unit or rounding touches both.
 */
#include "store/StoreEncoding.h"

#include "model/NumberText.h"
#include "model/UuidText.h"

#include <cmath>

namespace marlox::store {

double epochSeconds(const QDateTime &moment)
{
    return double(moment.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime momentFromEpochSeconds(double seconds)
{
    // Beyond a few hundred million years the milliseconds no longer fit a QDateTime.
    constexpr double kLimit = 1e16;
    if (!std::isfinite(seconds) || std::fabs(seconds) > kLimit)
        seconds = 0;
    // Rounded, not truncated: a fraction such as 0.123 has no exact binary form, and cutting could
    // lose a millisecond.
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC);
}

Cell momentCell(const QDateTime &moment)
{
    return shortestText(epochSeconds(moment));
}

Cell integerCell(qint64 value)
{
    return QString::number(value);
}

Cell uuidCell(const QUuid &id)
{
    return uuidText(id);
}

Cell optionalUuidCell(const std::optional<QUuid> &id)
{
    return id ? uuidCell(*id) : Cell();
}

std::optional<qint64> integerFromCell(const Cell &cell)
{
    return cell ? parseInteger(*cell) : std::nullopt;
}

std::optional<QDateTime> momentFromCell(const Cell &cell)
{
    const auto seconds = cell ? parseDouble(*cell) : std::nullopt;
    // NULL and unparsable text give nothing, but a parsed number beyond the limit still gives the
    // start of 1970.
    if (!seconds)
        return std::nullopt;
    return momentFromEpochSeconds(*seconds);
}

std::optional<QUuid> uuidFromCell(const Cell &cell)
{
    return cell ? uuidFromText(*cell) : std::nullopt;
}

} // namespace marlox::store
