/*
 * Derives a column's SQLite affinity by searching its declared type, trimmed and in upper case,
 * for known fragments; the first match decides.
 */
#include "model/SQLiteAffinity.h"

#include <QString>

namespace marlox {

SQLiteAffinity sqliteAffinity(QStringView declaredType)
{
    const QString type = declaredType.trimmed().toString().toUpper();
    // This test must come first: "CHARINT" holds both CHAR and INT and is integer.
    if (type.contains(QLatin1String("INT")))
        return SQLiteAffinity::integer;
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) || type.contains(QLatin1String("TEXT")))
        return SQLiteAffinity::text;
    if (type.isEmpty() || type.contains(QLatin1String("BLOB")))
        return SQLiteAffinity::blob;
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("DOUB")))
        return SQLiteAffinity::real;
    // Only the whole word counts here, unlike the fragments above.
    if (type == QLatin1String("ANY"))
        return SQLiteAffinity::any;
    return SQLiteAffinity::numeric;
}

} // namespace marlox
