#pragma once

#include "drivers/postgres/PostgresResults.h"
#include "model/NumberText.h"

#include <QString>

#include <optional>

// How the catalog code reads the values of its rows (private to the PostgreSQL driver).
namespace marlox::postgres {

// The schemas that hold the server's own objects.
inline const QString kExcludedSchemas = QStringLiteral("('pg_catalog','information_schema','pg_toast')");

// The value, NULL kept as nothing.
inline std::optional<QString> optionalText(const CellRow &row, qsizetype i)
{
    return row.value(i);
}

// The value, NULL read as empty text.
inline QString text(const CellRow &row, qsizetype i)
{
    return row.value(i).value_or(QString());
}

// PostgreSQL's text form of true.
inline bool flag(const CellRow &row, qsizetype i)
{
    return row.value(i) == QLatin1String("t");
}

// A decimal integer; nothing for NULL or any other text.
inline std::optional<qint64> integer(const CellRow &row, qsizetype i)
{
    const auto value = row.value(i);
    return value ? parseInteger(*value) : std::nullopt;
}

inline std::optional<qint64> nonNegativeInteger(const CellRow &row, qsizetype i)
{
    const auto value = integer(row, i);
    return value && *value >= 0 ? value : std::nullopt;
}

} // namespace marlox::postgres
