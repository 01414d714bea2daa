#pragma once

#include "model/RawText.h"

#include <QList>
#include <QString>

namespace marlox {

// The kind of an imported column, inferred from its values or chosen by the user; each
// dialect turns it into a column type. Listed in this order wherever kinds are offered.
enum class InferredKind { integer, bigint, decimal, boolean, date, timestamp, text };

inline QList<InferredKind> allInferredKinds()
{
    return {InferredKind::integer, InferredKind::bigint,    InferredKind::decimal, InferredKind::boolean,
            InferredKind::date,    InferredKind::timestamp, InferredKind::text};
}

// The raw text equals the case name.
inline QString toString(InferredKind kind)
{
    switch (kind) {
    case InferredKind::integer: return QStringLiteral("integer");
    case InferredKind::bigint: return QStringLiteral("bigint");
    case InferredKind::decimal: return QStringLiteral("decimal");
    case InferredKind::boolean: return QStringLiteral("boolean");
    case InferredKind::date: return QStringLiteral("date");
    case InferredKind::timestamp: return QStringLiteral("timestamp");
    case InferredKind::text: return QStringLiteral("text");
    }
    Q_UNREACHABLE();
    return {};
}

inline std::optional<InferredKind> inferredKindFromString(QStringView text)
{
    return fromRawText<InferredKind>(text, allInferredKinds());
}

} // namespace marlox
