#include "model/PrettyJSON.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace marlox;

TEST(PrettyJSONTest, OnlyObjectsAndArraysHaveAPrettyView)
{
    struct Case {
        const char *draft;
        std::optional<QString> pretty;
    };
    const QList<Case> cases = {
        {"42", std::nullopt},
        {"\"text\"", std::nullopt},
        {"null", std::nullopt},
        {"true", std::nullopt},
        {"{not json", std::nullopt},
        {"", std::nullopt},
        {"{}", QStringLiteral("{}")},
        {"[1,2.5,-3e2]", QStringLiteral("[\n  1,\n  2.5,\n  -300\n]")},
        {"{\"b\":{\"y\":null,\"x\":false},\"a\":\"p/q\"}",
         QStringLiteral("{\n  \"a\" : \"p/q\",\n  \"b\" : {\n    \"x\" : false,\n    \"y\" : null\n  }\n}")},
        {"{\"Z\":1,\"a\":2,\"é\":3}", QStringLiteral("{\n  \"Z\" : 1,\n  \"a\" : 2,\n  \"é\" : 3\n}")},
        {"[\"line\\nbreak \\\"quoted\\\" \\\\ tab\\t\\u0001\"]",
         QStringLiteral("[\n  \"line\\nbreak \\\"quoted\\\" \\\\ tab\\t\\u0001\"\n]")},
        {"[12345678901234]", QStringLiteral("[\n  12345678901234\n]")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(prettyJSON(QString::fromUtf8(c.draft)), c.pretty) << c.draft;
}

// A key of NULs and other control characters around a letter past ASCII: the view once
// showed null for its value, the JSON library's lookup by that key missing it.
TEST(PrettyJSONTest, EveryKeyKeepsItsValue)
{
    const QByteArray draft = QByteArray::fromBase64("eyIABgACAgICAAAAAAAAYEACw4MAAGkAAAAAAgICAgICAABkIjoiIn0=");
    const std::optional<QString> pretty = prettyJSON(QString::fromUtf8(draft));
    ASSERT_TRUE(pretty);
    EXPECT_TRUE(pretty->endsWith(QStringLiteral("\" : \"\"\n}"))) << pretty->toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(pretty->toUtf8()), QJsonDocument::fromJson(draft));
}

// A \u escape of half a surrogate pair names no character: written as that half, the
// pretty text cannot be saved as UTF-8 and read back as the value it shows.
TEST(PrettyJSONTest, AnUnpairedSurrogateStaysEscaped)
{
    const struct {
        const char *draft;
        const char16_t *pretty;
    } cases[] = {
        {R"(["\uDDDD"])", u"[\n  \"\\udddd\"\n]"},
        {R"(["a\uD83Db"])", u"[\n  \"a\\ud83db\"\n]"},
        {R"({"\uDC00":1})", u"{\n  \"\\udc00\" : 1\n}"},
        {R"(["\uD83D\uDE00"])", u"[\n  \"\U0001F600\"\n]"},
    };
    for (const auto &c : cases) {
        const std::optional<QString> pretty = prettyJSON(QString::fromUtf8(c.draft));
        ASSERT_TRUE(pretty) << c.draft;
        EXPECT_EQ(*pretty, QString::fromUtf16(c.pretty)) << c.draft;
        EXPECT_EQ(QJsonDocument::fromJson(pretty->toUtf8()), QJsonDocument::fromJson(c.draft)) << c.draft;
    }
}
