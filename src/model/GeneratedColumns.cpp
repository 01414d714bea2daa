/*
 * Picks out of a list of column names those the target table computes itself, keeping their order,
 * spelling and repeats; a name the target does not have is left out.
 */
#include "model/GeneratedColumns.h"

#include <algorithm>

namespace marlox {

QStringList generatedColumns(const QStringList &names, const QList<ColumnInfo> &target, SQLDialect dialect)
{
    const bool anyCase = dialect.kind() == SQLDialect::mysql || dialect.kind() == SQLDialect::sqlite;
    QStringList generated;
    for (const QString &name : names) {
        if (std::any_of(target.cbegin(), target.cend(), [&](const ColumnInfo &column) {
                return column.generated
                    && column.name.compare(name, anyCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
            }))
            generated.append(name);
    }
    return generated;
}

} // namespace marlox
