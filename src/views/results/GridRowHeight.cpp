/*
 * Holds one process-wide row height, read from the user settings on first use and written back on
 * each real change.
 */
#include "views/results/GridRowHeight.h"

#include "platform/UserDefaults.h"

namespace marlox {

namespace {
const QString kKey = QStringLiteral("gridRowHeight");
} // namespace

GridRowHeight &GridRowHeight::instance()
{
    static auto *shared = new GridRowHeight; // lives with the process, like the setting
    return *shared;
}

GridRowHeight::GridRowHeight()
{
    bool ok = false;
    const int stored = userDefaults().value(kKey).toInt(&ok);
    // A missing, non-numeric, zero or negative setting falls back to the compact height.
    m_value = ok && stored > 0 ? stored : kCompact;
}

int GridRowHeight::value() const
{
    return m_value;
}

void GridRowHeight::setValue(int points)
{
    if (points <= 0 || points == m_value)
        return;
    // Updated and stored before the signal, so a listener that calls value() gets the new height.
    m_value = points;
    userDefaults().setValue(kKey, points);
    Q_EMIT changed(points);
}

} // namespace marlox
