/*
 * Builds the SQL that reverses recorded row changes: an inserted row is deleted, a deleted one
 * inserted again, an updated one set back. The before values go into the statement unquoted, so
 * they must already be SQL expressions, in the order of the columns.
 */
#include "model/RowUndoEntry.h"

namespace marlox {

QString RowUndoEntry::sql(SQLDialect dialect, const RowChange &change) const
{
    const QString target = dialect.qualifiedName(table);
    // In SQLite this overrides a conflict rule declared on the table, so a clash fails the
    // statement instead of replacing or skipping rows.
    const QString orAbort = dialect.kind() == SQLDialect::sqlite ? QStringLiteral(" OR ABORT") : QString();

    if (!change.before && change.after)
        return QStringLiteral("DELETE FROM ") + target + QStringLiteral(" WHERE ") + identifier.predicate(change.after->key, dialect);

    if (change.before && !change.after) {
        QStringList names;
        for (const QString &column : columns)
            names.append(dialect.quoteIdentifier(column));
        // Identity columns must get their old values back, not fresh ones.
        const QString overriding = dialect.kind() == SQLDialect::postgres ? QStringLiteral(" OVERRIDING SYSTEM VALUE") : QString();
        return QStringLiteral("INSERT") + orAbort + QStringLiteral(" INTO ") + target + QStringLiteral(" (") + names.join(QStringLiteral(", "))
            + u')' + overriding + QStringLiteral(" VALUES (") + change.before->values.join(QStringLiteral(", ")) + u')';
    }

    if (change.before && change.after) {
        QStringList assignments;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QString before = change.before->values.value(i);
            if (before != change.after->values.value(i))
                assignments.append(dialect.quoteIdentifier(columns[i]) + QStringLiteral(" = ") + before);
        }
        // An UPDATE with an empty SET list would be a syntax error.
        if (assignments.isEmpty())
            return QStringLiteral("-- Row values were unchanged");
        // The row is found by its after key, which it carries now if the change altered the key.
        return QStringLiteral("UPDATE") + orAbort + u' ' + target + QStringLiteral(" SET ") + assignments.join(QStringLiteral(", "))
            + QStringLiteral(" WHERE ") + identifier.predicate(change.after->key, dialect);
    }
    return {};
}

QString RowUndoEntry::sql(SQLDialect dialect) const
{
    QStringList lines;
    // Last change first: each statement expects the table as its own change left it.
    for (auto it = changes.crbegin(); it != changes.crend(); ++it)
        lines.append(sql(dialect, *it) + u';');
    return lines.join(u'\n');
}

QString plainTableName(const TableRef &table)
{
    return table.schema ? *table.schema + u'.' + table.name : table.name;
}

} // namespace marlox
