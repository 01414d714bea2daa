#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace marlox {

// A JSON text read into its values with every number kept as written: through a double,
// 1.000000000000000000001 would become 1 and 12345678901234567890123 lose its last
// digits. An object keeps its members in their order, repeats included (a PostgreSQL
// json value keeps both members of {"a":1,"a":2}).
struct JsonTree {
    enum class Kind { null, boolean, number, string, array, object };
    // Deeper values are refused rather than read by a recursion without end.
    static constexpr int kMaxDepth = 512;

    Kind kind = Kind::null;
    QString text; // a number as written, a string's value, "true" or "false"
    std::vector<JsonTree> items; // an array's elements, an object's member values
    std::vector<QString> keys; // an object's member names, one per item

    // One JSON value with optional white space around it; nothing for any other text.
    static std::optional<JsonTree> read(QStringView text);
    // The same value as Qt holds it: numbers as doubles, a repeated member once (the last).
    QJsonValue toJsonValue() const;
};

} // namespace marlox
