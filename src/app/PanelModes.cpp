/*
 * Turns panel modes into their texts and back. Both parsers go through fromText, which compares
 * the text with toString of each listed mode, so a spelling stands in one place only. A new mode
 * needs an entry in its list as well as a text, or it cannot be parsed.
 */
#include "app/PanelModes.h"

namespace marlox {

namespace {

template <typename Mode>
std::optional<Mode> fromText(const QList<Mode> &modes, QStringView text)
{
    for (Mode mode : modes) {
        // The match is exact, case included: "Cell" gives InspectorMode::cell, "cell" gives
        // nothing.
        if (toString(mode) == text)
            return mode;
    }
    return std::nullopt;
}

} // namespace

QList<InspectorMode> allInspectorModes()
{
    return {InspectorMode::cell, InspectorMode::ai};
}

QString toString(InspectorMode mode)
{
    switch (mode) {
    case InspectorMode::cell:
        return QStringLiteral("Cell");
    case InspectorMode::ai:
        return QStringLiteral("AI");
    }
    Q_UNREACHABLE();
}

std::optional<InspectorMode> inspectorModeFromString(QStringView text)
{
    return fromText(allInspectorModes(), text);
}

QList<BottomMode> allBottomModes()
{
    return {BottomMode::messages, BottomMode::activity, BottomMode::history, BottomMode::saved};
}

QString toString(BottomMode mode)
{
    switch (mode) {
    case BottomMode::messages:
        return QStringLiteral("Messages");
    case BottomMode::activity:
        return QStringLiteral("Activity");
    case BottomMode::history:
        return QStringLiteral("History");
    case BottomMode::saved:
        return QStringLiteral("Saved");
    }
    Q_UNREACHABLE();
}

std::optional<BottomMode> bottomModeFromString(QStringView text)
{
    return fromText(allBottomModes(), text);
}

} // namespace marlox
