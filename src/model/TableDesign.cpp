/*
 * Builds a table design from catalog data and writes the SQL that creates the table or alters it
 * to match the edited design. from() stores each loaded value twice, once to edit and once as the
 * original; alterSQL compares the two and emits removals, column changes, additions and last the
 * table rename. createSQL writes the whole table from the edited values, sharing columnDef,
 * fkClause and indexSQL with alterSQL. Statements carry no semicolon, and several changes that a
 * dialect cannot make become "--" notes, which scriptText leaves unterminated. A quote-aware
 * scanner serves both reading MySQL checks and renaming columns inside them.
 */
#include "model/TableDesign.h"

#include "model/HashSupport.h"

#include <QRegularExpression>

namespace marlox {

namespace {

// Stands in for a type left empty, so that columnDef still writes a complete definition.
QString defaultType(SQLDialect dialect)
{
    switch (dialect.kind()) {
    case SQLDialect::postgres: return QStringLiteral("text");
    case SQLDialect::sqlite: return QStringLiteral("TEXT");
    case SQLDialect::mysql: return QStringLiteral("text");
    case SQLDialect::mongo: return QStringLiteral("string");
    }
    return QStringLiteral("text");
}

// MySQL's catalog gives an AUTO_INCREMENT column the default "auto_increment": it is the
// column attribute, never a default expression.
bool isAutoIncrement(const QString &defaultValue, SQLDialect dialect)
{
    return dialect.kind() == SQLDialect::mysql
        && defaultValue.compare(QLatin1String("auto_increment"), Qt::CaseInsensitive) == 0;
}

// Collations belong to character types only; on any other type MySQL refuses them.
bool isCharacterType(const QString &type)
{
    // The closing \b makes the whole word count: "varchar(255)" and "set('a','b')" match,
    // "charset" does not. The pattern is static so that it is compiled once.
    static const QRegularExpression characterType(
        QStringLiteral("^\\s*(national\\s+)?(char|character|varchar|nchar|nvarchar|tinytext|text|mediumtext|longtext|enum|set)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return characterType.match(type).hasMatch();
}

// Without a loaded value there is nothing to differ from, so a new column never counts as changed.
// The comparison is exact: "INT" against a loaded "int" is a change.
bool changed(const QString &now, const std::optional<QString> &loaded) { return loaded && now != *loaded; }
bool changed(bool now, const std::optional<bool> &loaded) { return loaded && now != *loaded; }

bool isQuote(QChar c)
{
    return c == u'\'' || c == u'"' || c == u'`';
}

// The position just past the quoted text that starts at `at` (', " or `): a doubled
// quote stays inside, and in a string a backslash escapes the next character.
qsizetype pastQuoted(QStringView text, qsizetype at)
{
    // `at` must be the index of a quote character, since whatever stands there is taken as the
    // closing mark to look for. For 'it''s' from 0, the pair at 3 and 4 is stepped over and the
    // result is 7.
    const QChar quote = text[at];
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        // Between backticks a backslash is an ordinary character of the name, so it escapes
        // nothing there.
        if (text[i] == u'\\' && quote != u'`') {
            ++i;
        } else if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote)
                ++i;
            else
                return i + 1;
        }
    }
    // Unterminated quotes run to the end of the text, so callers that continue from the result
    // stop there.
    return text.size();
}

// The parenthesis that closes the one at `open`, outside quotes; -1 when none does.
qsizetype closingParenthesis(QStringView text, qsizetype open)
{
    // `open` must point at the parenthesis itself, which raises the depth to 1. In "(a = ')')" the
    // quoted one at 6 is jumped over and the result is 8.
    int depth = 0;
    for (qsizetype i = open; i < text.size();) {
        const QChar c = text[i];
        if (isQuote(c)) {
            i = pastQuoted(text, i);
            continue;
        }
        if (c == u'(')
            ++depth;
        else if (c == u')' && --depth == 0)
            return i;
        ++i;
    }
    return -1;
}

// Takes the name with its backticks, so at least two characters, and undoes the doubling: `a``b`
// becomes a`b.
QString unquotedName(QStringView quoted)
{
    return quoted.mid(1, quoted.size() - 2).toString().replace(QStringLiteral("``"), QStringLiteral("`"));
}

// A MySQL expression with the columns in `renamed` (old name to new) named anew; names
// inside string literals stay as they are.
QString withRenamedColumns(const QString &expression, const QHash<QString, QString> &renamed, SQLDialect dialect)
{
    // Copies the expression in one pass and looks up only names in backticks. New names go to
    // `result` and are not looked up again, so swapping a and b turns `a` < `b` into `b` < `a` and
    // does not rename twice.
    if (renamed.isEmpty())
        return expression;
    QString result;
    for (qsizetype i = 0; i < expression.size();) {
        const QChar c = expression[i];
        if (!isQuote(c)) {
            result += c;
            ++i;
            continue;
        }
        const qsizetype end = pastQuoted(expression, i);
        const QStringView quoted = QStringView(expression).mid(i, end - i);
        // The size test keeps out a lone unterminated backtick, which has no closing mark for
        // unquotedName to strip. Text in ' or " skips the lookup and is copied with its quotes.
        const auto newName = c == u'`' && quoted.size() >= 2 ? renamed.constFind(unquotedName(quoted)) : renamed.cend();
        result += newName != renamed.cend() ? dialect.quoteIdentifier(*newName) : quoted.toString();
        i = end;
    }
    return result;
}

} // namespace

// Picks the flags out of the catalog's free-form `extra` text: "DEFAULT_GENERATED on update
// CURRENT_TIMESTAMP" gives onUpdate the value "CURRENT_TIMESTAMP". The check is not set here;
// checksFromCreateTable reads that from the CREATE TABLE text.
MySQLColumnExtras MySQLColumnExtras::fromCatalog(const QString &extra, const QString &comment,
                                                 const QString &collation, const QString &generation)
{
    MySQLColumnExtras extras;
    static const QRegularExpression onUpdate(QStringLiteral("\\bon update\\s+(.+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = onUpdate.match(extra); match.hasMatch())
        extras.onUpdate = match.captured(1).trimmed();
    extras.comment = comment;
    extras.collation = collation;
    extras.generation = generation;
    extras.invisible = extra.contains(QLatin1String("INVISIBLE"), Qt::CaseInsensitive);
    extras.withoutVersioning = extra.contains(QLatin1String("WITHOUT SYSTEM VERSIONING"), Qt::CaseInsensitive);
    return extras;
}

// Maps each column's unquoted name to the text inside its CHECK parentheses. The line "`qty`
// int(11) CHECK (`qty` > 0)," gives qty the value "`qty` > 0". Columns without a check have no
// entry.
QHash<QString, QString> MySQLColumnExtras::checksFromCreateTable(const QString &createTable)
{
    // Each column is one line starting with its quoted name; its CHECK comes last, after
    // the quoted and parenthesised parts (a comment, a type's arguments) it may resemble.
    static const QString checkKeyword = QStringLiteral(" CHECK (");
    QHash<QString, QString> checks;
    for (const QString &line : createTable.split(u'\n')) {
        const QStringView item = QStringView(line).trimmed();
        // Skips the opening line, keys and named constraints, so a check declared for the table as
        // a whole is not taken for a column's.
        if (!item.startsWith(u'`'))
            continue;
        const qsizetype nameEnd = pastQuoted(item, 0);
        for (qsizetype i = nameEnd; i < item.size();) {
            const QChar c = item[i];
            // A comment such as 'see CHECK (x)' is jumped over as one piece and cannot be mistaken
            // for the clause.
            if (isQuote(c)) {
                i = pastQuoted(item, i);
            } else if (c == u'(') {
                const qsizetype close = closingParenthesis(item, i);
                // A group that never closes leaves nothing reliable to scan, so the rest of the
                // line is given up.
                i = close < 0 ? item.size() : close + 1;
            } else if (item.mid(i).startsWith(checkKeyword)) {
                // The keyword's last character is the opening parenthesis. With the match at 13
                // and a keyword of 8 characters, `open` is 20.
                const qsizetype open = i + checkKeyword.size() - 1;
                const qsizetype close = closingParenthesis(item, open);
                // A clause that does not close gives -1 and adds no entry. The views point into
                // `line`, which ends with this iteration, so the map gets copies.
                if (close > open)
                    checks.insert(unquotedName(item.first(nameEnd)), item.mid(open + 1, close - open - 1).toString());
                break;
            } else {
                ++i;
            }
        }
    }
    return checks;
}

size_t qHash(const MySQLColumnExtras &extras, size_t seed)
{
    return qHashMulti(seed, extras.onUpdate, extras.comment, extras.collation, extras.generation, extras.check,
                      extras.invisible, extras.withoutVersioning);
}

size_t qHash(const DesignColumn &column, size_t seed)
{
    seed = qHashMulti(seed, column.id, column.name, column.type, column.nullable, column.defaultValue,
                      column.primaryKey);
    seed = qHashOptional(column.originalName, seed);
    seed = qHashOptional(column.originalType, seed);
    seed = qHashOptional(column.originalNullable, seed);
    seed = qHashOptional(column.originalDefault, seed);
    return qHash(column.mysqlExtras, seed);
}

size_t qHash(const DesignIndex &index, size_t seed)
{
    return qHashMulti(seed, index.id, index.name, index.columns, index.unique, index.existing);
}

size_t qHash(const DesignFK &key, size_t seed)
{
    seed = qHashMulti(seed, key.id, key.name, key.column);
    seed = qHashOptional(key.refSchema, seed);
    return qHashMulti(seed, key.refTable, key.refColumn, key.existing);
}

// Hashes the lists in sequence, with each result seeding the next step, so moving a column to
// another place changes the hash as a rule.
size_t qHash(const TableDesign &design, size_t seed)
{
    seed = qHashOptional(design.schema, seed);
    seed = qHashMulti(seed, design.name);
    seed = qHashOptional(design.originalName, seed);
    seed = qHashRange(design.columns.cbegin(), design.columns.cend(), seed);
    seed = qHashRange(design.indexes.cbegin(), design.indexes.cend(), seed);
    seed = qHashRange(design.foreignKeys.cbegin(), design.foreignKeys.cend(), seed);
    seed = qHashMulti(seed, design.removedColumns);
    seed = qHashRange(design.removedIndexes.cbegin(), design.removedIndexes.cend(), seed);
    return qHashRange(design.removedFKs.cbegin(), design.removedFKs.cend(), seed);
}

// Splits the comma-separated text as typed: "a, , b" gives a and b. An empty result marks an
// unfinished index, which createSQL and alterSQL leave out.
QStringList DesignIndex::columnList() const
{
    QStringList names;
    for (const QString &piece : columns.split(u',')) {
        const QString name = piece.trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

// Each original equals its editable twin at first, so alterSQL on an untouched design yields no
// statements. mysqlExtras keeps its defaults here and has to be filled in separately for MySQL.
TableDesign TableDesign::from(const TableRef &ref, const QList<ColumnInfo> &columns, const QList<IndexInfo> &indexes,
                              const QList<ForeignKeyInfo> &fks)
{
    TableDesign design;
    design.schema = ref.schema;
    design.name = ref.name;
    design.originalName = ref.name;
    for (const ColumnInfo &info : columns) {
        DesignColumn column;
        column.name = info.name;
        column.originalName = info.name;
        column.type = info.type;
        column.originalType = info.type;
        column.nullable = info.nullable;
        column.originalNullable = info.nullable;
        column.defaultValue = info.defaultValue.value_or(QString());
        // Copied after the missing default has become empty text, so "no default" compares equal
        // on both sides and still counts as a loaded value.
        column.originalDefault = column.defaultValue;
        column.primaryKey = info.pkPosition.has_value();
        design.columns.append(column);
    }
    for (const IndexInfo &info : indexes) {
        // The primary key already lives in the columns' primaryKey flags; kept here too, createSQL
        // would write it a second time as an ordinary index.
        if (info.primary)
            continue;
        DesignIndex index;
        index.name = info.name;
        index.columns = info.columns.join(QStringLiteral(", "));
        index.unique = info.unique;
        // Tells alterSQL that the server has this index: it is not created again, and removing it
        // needs a DROP.
        index.existing = true;
        design.indexes.append(index);
    }
    for (const ForeignKeyInfo &info : fks) {
        DesignFK key;
        key.name = info.name;
        key.column = info.column;
        key.refSchema = info.refTable.schema;
        key.refTable = info.refTable.name;
        key.refColumn = info.refColumn;
        key.existing = true;
        design.foreignKeys.append(key);
    }
    return design;
}

// The name the server knows now. A loaded table "orders" being renamed to "sales" is still
// "orders" here, while a new table has no original name and uses the edited one.
TableRef TableDesign::currentRef() const
{
    return TableRef{schema, originalName.value_or(name), false};
}

QString TableDesign::currentTable(SQLDialect dialect) const
{
    return dialect.qualifiedName(currentRef());
}

// Writes the full definition for CREATE TABLE, ADD COLUMN and MySQL's MODIFY COLUMN. MODIFY
// replaces the whole definition, so an attribute left out here would be lost on the server; that
// is why the extras are restated. Type, default and check go in as raw SQL, so a text default must
// bring its own quotes. The primary key is left to createSQL.
QString TableDesign::columnDef(const DesignColumn &column, SQLDialect dialect) const
{
    const QString type = column.type.isEmpty() ? defaultType(dialect) : column.type;
    QString sql = dialect.quoteIdentifier(column.name) + u' ' + type;
    const bool mysql = dialect.kind() == SQLDialect::mysql;
    const MySQLColumnExtras &extras = column.mysqlExtras;
    // Uses the type after the fallback, so an empty type, written as "text", keeps its collation.
    if (mysql && !extras.collation.isEmpty() && isCharacterType(type))
        sql += QStringLiteral(" COLLATE ") + extras.collation;
    if (mysql && extras.invisible)
        sql += QStringLiteral(" INVISIBLE");
    if (mysql && extras.withoutVersioning)
        sql += QStringLiteral(" WITHOUT SYSTEM VERSIONING");
    if (!column.nullable)
        sql += QStringLiteral(" NOT NULL");
    // Tested before the general default, which would otherwise write DEFAULT auto_increment.
    if (isAutoIncrement(column.defaultValue, dialect))
        sql += QStringLiteral(" AUTO_INCREMENT");
    else if (mysql && !column.nullable && column.defaultValue.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        ; // MariaDB's catalog spells "no default" of a nullable column as NULL: a NOT NULL column cannot keep it
    else if (!column.defaultValue.isEmpty())
        sql += QStringLiteral(" DEFAULT ") + column.defaultValue;
    if (mysql && !extras.onUpdate.isEmpty())
        sql += QStringLiteral(" ON UPDATE ") + extras.onUpdate;
    // The one extra that holds plain text and not SQL, hence quoteLiteral.
    if (mysql && !extras.comment.isEmpty())
        sql += QStringLiteral(" COMMENT ") + dialect.quoteLiteral(extras.comment);
    // Checks are stored without their outer parentheses, so these are put back here.
    if (mysql && !extras.check.isEmpty())
        sql += QStringLiteral(" CHECK (") + extras.check + u')';
    return sql;
}

QString TableDesign::fkClause(const DesignFK &fk, SQLDialect dialect) const
{
    // A key without a schema of its own refers to a table in this design's schema.
    const std::optional<QString> targetSchema = fk.refSchema ? fk.refSchema : schema;
    const QString target = dialect.qualifiedName(TableRef{targetSchema, fk.refTable, false});
    // An unnamed key is named after the edited table name: table orders with column customer_id
    // gives orders_customer_id_fkey.
    const QString constraint = fk.name.isEmpty() ? name + u'_' + fk.column + QStringLiteral("_fkey") : fk.name;
    return QStringLiteral("CONSTRAINT ") + dialect.quoteIdentifier(constraint) + QStringLiteral(" FOREIGN KEY (")
        + dialect.quoteIdentifier(fk.column) + QStringLiteral(") REFERENCES ") + target + QStringLiteral(" (")
        + dialect.quoteIdentifier(fk.refColumn) + u')';
}

QString TableDesign::indexSQL(const DesignIndex &index, SQLDialect dialect) const
{
    const QStringList columnNames = index.columnList();
    // Columns a and b on table orders give orders_a_b_idx when no name was typed. Both callers
    // have already ruled out an empty column list.
    const QString indexName =
        index.name.isEmpty() ? name + u'_' + columnNames.join(u'_') + QStringLiteral("_idx") : index.name;
    QStringList quoted;
    for (const QString &column : columnNames)
        quoted.append(dialect.quoteIdentifier(column));
    // Names the table as the server knows it now, because alterSQL renames the table only after
    // creating indexes.
    return QStringLiteral("CREATE ") + (index.unique ? QStringLiteral("UNIQUE ") : QString())
        + QStringLiteral("INDEX ") + dialect.quoteIdentifier(indexName) + QStringLiteral(" ON ")
        + currentTable(dialect) + QStringLiteral(" (") + quoted.join(QStringLiteral(", ")) + u')';
}

QString TableDesign::dropIndexSQL(const DesignIndex &index, SQLDialect dialect) const
{
    const QString drop = QStringLiteral("DROP INDEX ");
    switch (dialect.kind()) {
    // MySQL index names are unique only within their table, so the statement has to name it.
    case SQLDialect::mysql: return drop + dialect.quoteIdentifier(index.name) + QStringLiteral(" ON ") + currentTable(dialect);
    case SQLDialect::postgres:
        // An index lives in its table's schema.
        return drop + dialect.qualifiedName(TableRef{schema, index.name, false});
    case SQLDialect::sqlite:
    case SQLDialect::mongo: break;
    }
    return drop + dialect.quoteIdentifier(index.name);
}

// Writes one CREATE TABLE followed by a CREATE INDEX for each index that has columns. Columns
// without a name and foreign keys without a column or target table are unfinished rows and are
// left out.
QStringList TableDesign::createSQL(SQLDialect dialect) const
{
    QStringList items;
    QStringList keyColumns;
    for (const DesignColumn &column : columns) {
        if (column.name.isEmpty())
            continue;
        items.append(columnDef(column, dialect));
        if (column.primaryKey)
            keyColumns.append(dialect.quoteIdentifier(column.name));
    }
    // One clause for all key columns, in the order of the column list, since a table can have only
    // one PRIMARY KEY: columns a and b become PRIMARY KEY (a, b), each name quoted.
    if (!keyColumns.isEmpty())
        items.append(QStringLiteral("PRIMARY KEY (") + keyColumns.join(QStringLiteral(", ")) + u')');
    for (const DesignFK &fk : foreignKeys) {
        if (!fk.column.isEmpty() && !fk.refTable.isEmpty())
            items.append(fkClause(fk, dialect));
    }
    QStringList statements{QStringLiteral("CREATE TABLE ") + dialect.qualifiedName(TableRef{schema, name, false})
                           + QStringLiteral(" (\n    ") + items.join(QStringLiteral(",\n    ")) + QStringLiteral("\n)")};
    // Indexes are statements of their own and need the table to exist, so they follow it. The
    // `existing` flag does not matter here, as the whole table is being made.
    for (const DesignIndex &index : indexes) {
        if (!index.columnList().isEmpty())
            statements.append(indexSQL(index, dialect));
    }
    return statements;
}

// The column must have an originalName, which is read without a test; alterSQL filters out the
// others. `renamed` holds the renames emitted up to and including this column.
QStringList TableDesign::columnChangeSQL(const DesignColumn &column, SQLDialect dialect,
                                         const QHash<QString, QString> &renamed) const
{
    const QString table = currentTable(dialect);
    const QString alterTable = QStringLiteral("ALTER TABLE ") + table;
    QStringList statements;
    // The rename goes first because all later statements for this column use its new name.
    if (column.name != *column.originalName)
        statements.append(alterTable + QStringLiteral(" RENAME COLUMN ") + dialect.quoteIdentifier(*column.originalName)
                          + QStringLiteral(" TO ") + dialect.quoteIdentifier(column.name));

    const bool typeChanged = changed(column.type, column.originalType);
    const bool nullabilityChanged = changed(column.nullable, column.originalNullable);
    const bool defaultChanged = changed(column.defaultValue, column.originalDefault);
    // A column that was only renamed ends here with its single statement.
    if (!typeChanged && !nullabilityChanged && !defaultChanged)
        return statements;

    const QString quoted = dialect.quoteIdentifier(column.name);
    switch (dialect.kind()) {
    case SQLDialect::postgres: {
        const QString alterColumn = alterTable + QStringLiteral(" ALTER COLUMN ") + quoted + u' ';
        // PostgreSQL changes each property on its own, so only those that differ are touched,
        // unlike MySQL below, where the whole definition is restated.
        if (typeChanged)
            statements.append(alterColumn + QStringLiteral("TYPE ") + column.type);
        if (nullabilityChanged)
            statements.append(alterColumn + (column.nullable ? QStringLiteral("DROP NOT NULL") : QStringLiteral("SET NOT NULL")));
        // Clearing the default text means removing the default, since SET DEFAULT needs an
        // expression.
        if (defaultChanged)
            statements.append(alterColumn
                              + (column.defaultValue.isEmpty() ? QStringLiteral("DROP DEFAULT")
                                                               : QStringLiteral("SET DEFAULT ") + column.defaultValue));
        break;
    }
    case SQLDialect::mysql:
        // Restating a generated column needs its expression and storage, which a design
        // does not edit: leave it alone rather than turn it into a plain column.
        if (!column.mysqlExtras.generation.isEmpty()) {
            statements.append(QStringLiteral("-- MySQL: ") + quoted
                              + QStringLiteral(" is a generated column; change it in SQL instead"));
        } else {
            // The check as loaded names the columns as they were; those renamed by now
            // are known to the server by their new names.
            DesignColumn restated = column;
            // Changed on the copy only, so the design keeps the check as it was loaded and can
            // produce its script again.
            restated.mysqlExtras.check = withRenamedColumns(column.mysqlExtras.check, renamed, dialect);
            statements.append(alterTable + QStringLiteral(" MODIFY COLUMN ") + columnDef(restated, dialect));
        }
        break;
    case SQLDialect::sqlite:
        // Only a note: SQLite can still rename the column, and that statement was added above.
        statements.append(QStringLiteral("-- SQLite cannot change type, nullability or default of ") + quoted
                          + QStringLiteral("; recreate the table instead"));
        break;
    case SQLDialect::mongo: break;
    }
    return statements;
}

// Looks at the very start of the text, so a statement with a space before the dashes does not
// count. The notes built in this file all start with them.
bool TableDesign::isComment(const QString &statement)
{
    return statement.startsWith(QLatin1String("--"));
}

// Joins statements with a blank line between them and ends each with a semicolon, except notes:
// "DROP INDEX a" becomes "DROP INDEX a;" while "-- ..." stays as it is.
QString TableDesign::scriptText(const QStringList &statements)
{
    QStringList ended;
    for (const QString &statement : statements)
        ended.append(isComment(statement) ? statement : statement + u';');
    return ended.join(QStringLiteral("\n\n"));
}

QStringList TableDesign::alterSQL(SQLDialect dialect) const
{
    const QString alterTable = QStringLiteral("ALTER TABLE ") + currentTable(dialect);
    const bool sqlite = dialect.kind() == SQLDialect::sqlite;
    QStringList statements;

    // Removals first: a dropped column may carry an index or key that is dropped with it
    // in this script, and a name freed here may be reused by an addition below.
    for (const DesignFK &fk : removedFKs) {
        // A key added and removed again before saving never reached the server, so there is
        // nothing to drop. The same holds for indexes below.
        if (!fk.existing)
            continue;
        switch (dialect.kind()) {
        case SQLDialect::postgres:
            statements.append(alterTable + QStringLiteral(" DROP CONSTRAINT ") + dialect.quoteIdentifier(fk.name));
            break;
        case SQLDialect::mysql:
            statements.append(alterTable + QStringLiteral(" DROP FOREIGN KEY ") + dialect.quoteIdentifier(fk.name));
            break;
        case SQLDialect::sqlite:
        case SQLDialect::mongo:
            statements.append(QStringLiteral("-- SQLite cannot drop foreign key ") + fk.name
                              + QStringLiteral("; recreate the table instead"));
            break;
        }
    }
    for (const DesignIndex &index : removedIndexes) {
        if (index.existing)
            statements.append(dropIndexSQL(index, dialect));
    }
    // These are bare names without an `existing` flag, and each one yields a DROP, so the list
    // must hold only columns the server has.
    for (const QString &removed : removedColumns)
        statements.append(alterTable + QStringLiteral(" DROP COLUMN ") + dialect.quoteIdentifier(removed));

    // Grows as the loop runs, so a check is rewritten with just the renames already made on the
    // server at that point. With a renamed to x, a later column's check `a` < `b` is restated as
    // `x` < `b`; a column listed before a still says `a`, which is right at that moment.
    QHash<QString, QString> renamed;
    for (const DesignColumn &column : columns) {
        // New columns are added further down. A loaded column whose name was cleared is left
        // untouched on the server.
        if (!column.originalName || column.name.isEmpty())
            continue;
        if (column.name != *column.originalName)
            renamed.insert(*column.originalName, column.name);
        statements.append(columnChangeSQL(column, dialect, renamed));
    }

    // Comes after the renames, so a new column may take a name just freed: with a renamed to b, a
    // new a can be added. Indexes and keys follow, since they may refer to the new columns.
    for (const DesignColumn &column : columns) {
        if (!column.originalName && !column.name.isEmpty())
            statements.append(alterTable + QStringLiteral(" ADD COLUMN ") + columnDef(column, dialect));
    }
    for (const DesignIndex &index : indexes) {
        if (!index.existing && !index.columnList().isEmpty())
            statements.append(indexSQL(index, dialect));
    }
    for (const DesignFK &fk : foreignKeys) {
        // Unfinished keys are skipped as in createSQL.
        if (fk.existing || fk.column.isEmpty() || fk.refTable.isEmpty())
            continue;
        if (sqlite)
            statements.append(QStringLiteral("-- SQLite cannot add foreign key on ") + fk.column
                              + QStringLiteral("; recreate the table instead"));
        else
            statements.append(alterTable + QStringLiteral(" ADD ") + fkClause(fk, dialect));
    }

    // Has to be last: the statements above address the table by its original name, which no longer
    // exists after the rename.
    if (originalName && *originalName != name)
        statements.append(dialect.renameTableSQL(currentRef(), name));
    return statements;
}

} // namespace marlox
