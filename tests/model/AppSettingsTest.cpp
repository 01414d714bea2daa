/*
 * Checks that settings survive being written as JSON and read back, and that a record with any key
 * missing or mistyped is refused whole instead of being filled up with defaults.
 */
#include "model/AppSettings.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace marlox;

TEST(AppSettings, WritesAllFiveKeysAndReadsThemBack)
{
    const AppSettings settings{25, 14.5, false, false, true};
    const QByteArray json = settings.toJson();
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(object.size(), 5);
    // JSON has one number type, which Qt reports as double even for a whole page size.
    EXPECT_TRUE(object.value(QStringLiteral("pageSize")).isDouble());
    EXPECT_TRUE(object.value(QStringLiteral("autocomplete")).isBool());
    EXPECT_EQ(AppSettings::fromJson(json), settings);
    EXPECT_EQ(AppSettings::fromJson(AppSettings().toJson()), AppSettings());
}

TEST(AppSettings, AnyMissingOrMistypedKeyRejectsTheWholeRecord)
{
    // Near misses count as wrong types: "25" is a string, 2.5 is no whole page size, and 1 is no
    // boolean.
    const char *texts[] = {
        R"({"pageSize":25,"editorFontSize":13,"autocomplete":true,"aiEnabled":true})",
        R"({"pageSize":"25","editorFontSize":13,"autocomplete":true,"aiEnabled":true,"warnDestructive":true})",
        R"({"pageSize":2.5,"editorFontSize":13,"autocomplete":true,"aiEnabled":true,"warnDestructive":true})",
        R"({"pageSize":25,"editorFontSize":null,"autocomplete":true,"aiEnabled":true,"warnDestructive":true})",
        R"({"pageSize":25,"editorFontSize":13,"autocomplete":1,"aiEnabled":true,"warnDestructive":true})",
        R"([25, 13, true, true, true])",
        "not json",
        "",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(AppSettings::fromJson(QByteArray(text)), std::nullopt);
    }
    // The extra key "x" must not cause a refusal.
    EXPECT_TRUE(AppSettings::fromJson(
        R"({"pageSize":25,"editorFontSize":13,"autocomplete":true,"aiEnabled":true,"warnDestructive":true,"x":1})"))
        << "unknown keys are ignored";
}
