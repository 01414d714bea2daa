#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace marlox::planjson {

// Helpers shared by the JSON plan readers.

// The document's top-level array or object; throws JSONReadError for text that is not JSON.
QJsonValue read(const QString &text);

// A number, with true and false read as 1 and 0 as engines' JSON sometimes has them.
std::optional<double> number(const QJsonValue &value);

// A value as one detail line shows it: texts as they are, numbers in their shortest
// form, true and false as 1 and 0, lists and objects as compact JSON.
QString textForm(const QJsonValue &value);

// A count truncated toward zero, for lines such as "Rows removed by filter: 12".
QString integerText(double value);

} // namespace marlox::planjson
