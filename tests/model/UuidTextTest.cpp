/*
 * Checks that uuidText() and uuidFromText() undo each other, and that reading takes either letter
 * case but no other layout.
 */
#include "model/UuidText.h"

#include <gtest/gtest.h>

using namespace marlox;

TEST(UuidText, WritesUpperCaseWithoutBraces)
{
    const QUuid id = QUuid::fromString(QStringLiteral("{6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5}"));
    EXPECT_EQ(uuidText(id), QStringLiteral("6F1C2D3E-4A5B-4C6D-8E7F-90A1B2C3D4E5"));
    EXPECT_EQ(uuidFromText(uuidText(id)), id);
}

TEST(UuidText, ReadsOnlyTheStandardForm)
{
    const QUuid id = QUuid::fromString(QStringLiteral("6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5"));
    EXPECT_EQ(uuidFromText(u"6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5"), id);
    EXPECT_EQ(uuidFromText(u"6F1C2D3E-4a5b-4C6D-8e7f-90A1B2C3D4E5"), id);
    // The nil UUID is a valid result, so callers must test for nullopt and not for a null QUuid.
    EXPECT_EQ(uuidFromText(u"00000000-0000-0000-0000-000000000000"), QUuid());
    // Several of these are 36 characters long like the standard form, so length alone cannot
    // reject them: one ends in "g", one has a hyphen moved, and one trades its last digit for a
    // leading space.
    for (const char16_t *text : {u"{6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5}", u"6f1c2d3e4a5b4c6d8e7f90a1b2c3d4e5",
                                 u"6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4eg", u"6f1c2d3e-4a5b-4c6d-8e7f90a1-b2c3d4e5",
                                 u" 6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e", u""})
        EXPECT_EQ(uuidFromText(text), std::nullopt) << QString::fromUtf16(text).toStdString();
}
