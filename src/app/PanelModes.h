#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace marlox {

// What the inspector panel shows.
enum class InspectorMode { cell, ai };
QList<InspectorMode> allInspectorModes();
QString toString(InspectorMode mode); // "Cell", "AI"
std::optional<InspectorMode> inspectorModeFromString(QStringView text);

// The two side panes beside the detail area: the sidebar of tables and the inspector.
enum class SidePaneKind { tables, inspector };

// What the bottom pane shows.
enum class BottomMode { messages, activity, history, saved };
QList<BottomMode> allBottomModes();
QString toString(BottomMode mode); // "Messages", "Activity", "History", "Saved"
std::optional<BottomMode> bottomModeFromString(QStringView text);

} // namespace marlox
