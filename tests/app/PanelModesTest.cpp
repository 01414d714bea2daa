/*
 * Turns each listed inspector and bottom mode into its text and back, and pins the spelling and
 * order of both lists.
 */
#include "app/PanelModes.h"

#include <gtest/gtest.h>

using namespace marlox;

TEST(PanelModes, RawTextsInOrderAndBack)
{
    QStringList inspector;
    for (InspectorMode mode : allInspectorModes()) {
        inspector.append(toString(mode));
        EXPECT_EQ(inspectorModeFromString(toString(mode)), mode);
    }
    EXPECT_EQ(inspector, (QStringList{QStringLiteral("Cell"), QStringLiteral("AI")}));

    QStringList bottom;
    for (BottomMode mode : allBottomModes()) {
        bottom.append(toString(mode));
        EXPECT_EQ(bottomModeFromString(toString(mode)), mode);
    }
    EXPECT_EQ(bottom, (QStringList{QStringLiteral("Messages"), QStringLiteral("Activity"), QStringLiteral("History"),
                                   QStringLiteral("Saved")}));

    // Matching is exact: cell differs from Cell only in case and still gives no mode, just like
    // the unknown text Log.
    EXPECT_EQ(inspectorModeFromString(u"cell"), std::nullopt);
    EXPECT_EQ(bottomModeFromString(u"Log"), std::nullopt);
}
