/*
 * Stages cell edits, new rows and deletions of a table, and renders them as SQL statements or
 * MongoDB commands. Both renderers write deletions first, then updates, then inserts, with keys
 * and columns sorted so that the same changes give the same text. columnHoldingNul, longestValue
 * and refusedValue inspect the staged values beforehand; refusedValue and sql put each value
 * through the same conversion, so refusedValue has to come first and its refusal has to stop the
 * apply. Throughout, a cell without a value is a staged NULL, which differs from a cell that is
 * not staged.
 */
#include "model/PendingChanges.h"

#include "model/FilterOp.h"
#include "model/MongoTypedValue.h"
#include "model/MongoValueText.h"

namespace marlox {

void PendingChanges::set(const RowKey &row, const QString &column, const Cell &value)
{
    // Creates the row's entry on its first edit; a later edit of the same cell replaces the
    // earlier one.
    updates[row].insert(column, value);
}

void PendingChanges::revert(const RowKey &row, const QString &column)
{
    auto it = updates.find(row);
    if (it == updates.end())
        return;
    it->remove(column);
    // A row whose last edit is gone leaves the map, so that `updates` does not list it as changed.
    if (it->isEmpty())
        updates.erase(it);
}

// Finds the new row by its id, since it has no key yet; an unknown id changes nothing.
void PendingChanges::setInsert(const QUuid &id, const QString &column, const Cell &value)
{
    for (InsertRow &row : inserts) {
        if (row.id == id) {
            row.values.insert(column, value);
            return;
        }
    }
}

// Adds up the UTF-16 units of the staged values in updates and new rows. A NULL counts as 0, and
// neither column names nor row keys are counted.
qsizetype PendingChanges::textLength() const
{
    const auto lengthOf = [](const QMap<QString, Cell> &cells) {
        qsizetype length = 0;
        for (const Cell &cell : cells)
            length += cell ? cell->size() : 0;
        return length;
    };
    qsizetype length = 0;
    for (const QMap<QString, Cell> &cells : updates)
        length += lengthOf(cells);
    for (const InsertRow &row : inserts)
        length += lengthOf(row.values);
    return length;
}

// The two levels of the result differ: nothing means that the cell has no staged edit, while a
// contained empty Cell means that it is staged as NULL.
std::optional<Cell> PendingChanges::value(const RowKey &row, const QString &column) const
{
    const auto it = updates.constFind(row);
    if (it == updates.constEnd() || !it->contains(column))
        return std::nullopt;
    return it->value(column);
}

namespace {

// Column names in code-point order (UTF-16 order differs above the BMP).
QStringList sortedColumns(const QMap<QString, Cell> &values)
{
    QStringList columns = values.keys();
    // For example, U+FF5E sorts before U+1F600 here, but after it in UTF-16 order, where the
    // latter begins with the surrogate D83D.
    std::stable_sort(columns.begin(), columns.end(),
                     [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    return columns;
}

// Keys of updates with at least one staged cell, in statement order.
QList<RowKey> updatedKeys(const QHash<RowKey, QMap<QString, Cell>> &updates)
{
    QList<RowKey> keys;
    for (auto it = updates.begin(); it != updates.end(); ++it) {
        if (!it->isEmpty())
            keys.append(it.key());
    }
    // QHash iterates in arbitrary order, so without this sort the statements could come out in
    // another order for the same edits.
    return sortedKeys(keys);
}

// The type of `field` in the document of `key` as the page showed it, else the type the
// column had in the page (a field the document does not hold, a new document).
QString fieldType(const MongoTypes &types, const RowKey *key, const QString &field)
{
    // The document's own type wins because fields of one collection may differ in type: an int
    // here stays an int even where the column's type is another.
    if (key) {
        const auto document = types.documents.constFind(*key);
        if (document != types.documents.cend() && document->contains(field))
            return document->value(field);
    }
    return types.columns.value(field);
}

// The `_id` of a key as a filter: the document's own value in its own type, so that the
// filter finds that document and no other one (the int 42 is not the string "42"), and
// no stored id (a document such as {"$ne": null}) can reach beyond the filter.
QString mongoKeyFilter(const RowKey &key, const MongoTypes &types)
{
    // Only the first value of the key is used, and a key without values is treated like a null id.
    const Cell id = key.values.isEmpty() ? Cell() : key.values.first();
    QString value;
    if (!id) {
        value = QStringLiteral("null");
    } else {
        const QString type = fieldType(types, &key, QStringLiteral("_id"));
        // The string test comes first, so that a string id that happens to begin with a brace is
        // still matched as a string. An id that is already a JSON string literal is not quoted a
        // second time.
        if (type == QLatin1String("string"))
            value = isJsonStringLiteral(*id) ? *id : SQLDialect::jsonString(*id);
        else if (type == QLatin1String("object") || id->trimmed().startsWith(u'{'))
            value = QStringLiteral("{\"$eq\": ") + mongoValue(*id) + u'}';
        else
            value = mongoValueOfType(*id, type);
    }
    return QStringLiteral("{\"_id\": ") + value + u'}';
}

// Each value in the type its field has in the document (or in the page, for a field the
// document does not hold yet).
QString mongoFields(const QMap<QString, Cell> &values, const MongoTypes &types, const RowKey *key)
{
    QStringList pairs;
    for (const QString &column : sortedColumns(values)) {
        const Cell &value = values.value(column);
        const QString rendered = value ? mongoValueOfType(*value, fieldType(types, key, column)) : QStringLiteral("null");
        pairs.append(SQLDialect::jsonString(column) + QStringLiteral(": ") + rendered);
    }
    return pairs.join(QStringLiteral(", "));
}

} // namespace

// Tells the conversion what the edited cell holds now: an entry in numbersNow that is true stands
// for a real, one that is false for an integer. New rows, and cells without an entry, are plainly
// `written`. refusedValue and sql both ask here, so they judge a cell alike.
TargetColumn::Given EditLiterals::given(const RowKey *key, const QString &column) const
{
    if (key) {
        const auto now = numbersNow.constFind(*key);
        if (now != numbersNow.cend() && now->contains(column))
            return now->value(column) ? TargetColumn::Given::writtenOverReal : TargetColumn::Given::writtenOverInteger;
    }
    return TargetColumn::Given::written;
}

// Returns the first column, in statement order, with a staged text that contains the character
// U+0000; updates are searched before new rows, and NULLs are passed over.
std::optional<QString> PendingChanges::columnHoldingNul() const
{
    const auto holdsNul = [](const Cell &cell) { return cell && cell->contains(QChar(0)); };
    for (const RowKey &key : updatedKeys(updates)) {
        const auto &cells = updates[key];
        for (const QString &column : sortedColumns(cells)) {
            if (holdsNul(cells.value(column)))
                return column;
        }
    }
    for (const InsertRow &row : inserts) {
        for (const QString &column : sortedColumns(row.values)) {
            if (holdsNul(row.values.value(column)))
                return column;
        }
    }
    return std::nullopt;
}

std::optional<PendingChanges::StagedCell> PendingChanges::longestValue(const RowIdentifier &identifier,
                                                                      SQLDialect dialect) const
{
    std::optional<StagedCell> longest;
    // Starting below zero lets an empty text count as the longest when there is nothing longer.
    // With only NULLs staged, the result stays empty.
    qsizetype longestSize = -1;
    // The row's name comes as a function, so that a predicate is built only when a longer value
    // turns up. The strict comparison keeps the first of several equally long values.
    const auto consider = [&](const QMap<QString, Cell> &cells, const auto &rowName) {
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            if (it.value() && it.value()->size() > longestSize) {
                longestSize = it.value()->size();
                longest = StagedCell{rowName(), it.key()};
            }
        }
    };
    for (const RowKey &key : updatedKeys(updates))
        consider(updates[key], [&] { return QStringLiteral("The row where ") + identifier.predicate(key, dialect); });
    for (qsizetype i = 0; i < inserts.size(); ++i)
        consider(inserts[i].values, [&] { return QStringLiteral("New row ") + QString::number(i + 1); });
    return longest;
}

std::optional<PendingChanges::RefusedValue> PendingChanges::refusedValue(const RowIdentifier &identifier,
                                                                        SQLDialect dialect,
                                                                        const EditLiterals &literals) const
{
    // Gives the first column whose value the target does not take, together with the reason. NULLs
    // are skipped, so a NULL is never reported from here.
    const auto refused = [&](const QMap<QString, Cell> &cells,
                             const RowKey *key) -> std::optional<std::pair<QString, QString>> {
        for (const QString &column : sortedColumns(cells)) {
            const Cell &value = cells.value(column);
            if (!value)
                continue;
            const TargetColumn::Taken taken = literals.columns.value(column).take(*value, literals.given(key, column));
            if (!taken.value)
                return std::pair(column, taken.refusal);
        }
        return std::nullopt;
    };
    for (const RowKey &key : updatedKeys(updates)) {
        if (const auto found = refused(updates[key], &key))
            return RefusedValue{{QStringLiteral("The row where ") + identifier.predicate(key, dialect), found->first},
                                found->second};
    }
    // A new row has no key to name it by, so it is named by its position, counted from 1.
    for (qsizetype i = 0; i < inserts.size(); ++i) {
        if (const auto found = refused(inserts[i].values, nullptr))
            return RefusedValue{{QStringLiteral("New row ") + QString::number(i + 1), found->first}, found->second};
    }
    return std::nullopt;
}

QStringList PendingChanges::sql(const TableRef &table, const RowIdentifier &identifier, SQLDialect dialect,
                                const EditLiterals &literals) const
{
    // `key` is the existing row's, nothing for a new row.
    const auto literal = [&](const RowKey *key, const QString &column, const Cell &value) {
        // NULL needs no conversion and goes straight to the dialect.
        if (!value)
            return dialect.quoteLiteral(value);
        const TargetColumn target = literals.columns.value(column);
        const TargetColumn::Given given = literals.given(key, column);
        const TargetColumn::Taken taken = target.take(*value, given);
        if (!taken.value) // refused before the apply (refusedValue)
            return dialect.quoteLiteral(value);
        QString text;
        // How the value is written depends on the column and on what the cell held before, so
        // `given` is used twice: to convert the value and to choose the form of its literal.
        TargetColumn::appendLiteral(text, dialect, target.literal(given), *taken.value);
        return text;
    };
    const QString target = table.schema ? dialect.quoteIdentifier(*table.schema) + u'.' + dialect.quoteIdentifier(table.name)
                                        : dialect.quoteIdentifier(table.name);
    QStringList statements;
    // With deletions ahead of the inserts, a new row can take over a unique value that a deleted
    // row held, provided the statements run in list order.
    for (const RowKey &key : sortedKeys(deletes.values()))
        statements.append(QStringLiteral("DELETE FROM ") + target + QStringLiteral(" WHERE ") + identifier.predicate(key, dialect));

    for (const RowKey &key : updatedKeys(updates)) {
        const auto &cells = updates[key];
        QStringList assignments;
        for (const QString &column : sortedColumns(cells))
            assignments.append(dialect.quoteIdentifier(column) + QStringLiteral(" = ")
                               + literal(&key, column, cells.value(column)));
        statements.append(QStringLiteral("UPDATE ") + target + QStringLiteral(" SET ") + assignments.join(QStringLiteral(", "))
                          + QStringLiteral(" WHERE ") + identifier.predicate(key, dialect));
    }

    for (const InsertRow &row : inserts) {
        // A new row with no staged value is still inserted, with the defaults of its columns.
        if (row.values.isEmpty()) {
            // MySQL has no DEFAULT VALUES clause; an empty column list means the same there.
            statements.append(QStringLiteral("INSERT INTO ") + target
                              + (dialect.kind() == SQLDialect::mysql ? QStringLiteral(" () VALUES ()")
                                                                     : QStringLiteral(" DEFAULT VALUES")));
            continue;
        }
        QStringList columns;
        QStringList values;
        // Both lists are filled in the same pass, which keeps each value at the position of its
        // column.
        for (const QString &column : sortedColumns(row.values)) {
            columns.append(dialect.quoteIdentifier(column));
            values.append(literal(nullptr, column, row.values.value(column)));
        }
        statements.append(QStringLiteral("INSERT INTO ") + target + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
                          + QStringLiteral(") VALUES (") + values.join(QStringLiteral(", ")) + u')');
    }
    return statements;
}

QStringList PendingChanges::mongoCommands(const TableRef &table, SQLDialect, const MongoTypes &types) const
{
    const QString collection = SQLDialect::mongoCollection(table);
    QStringList commands;
    for (const RowKey &key : sortedKeys(deletes.values()))
        commands.append(collection + QStringLiteral(".deleteOne(") + mongoKeyFilter(key, types) + u')');
    for (const RowKey &key : updatedKeys(updates)) {
        // $set writes just the staged fields and leaves the document's other fields as they are.
        commands.append(collection + QStringLiteral(".updateOne(") + mongoKeyFilter(key, types)
                        + QStringLiteral(", {\"$set\": {") + mongoFields(updates[key], types, &key) + QStringLiteral("}})"));
    }
    // Without a key, each field takes the type its column had in the page. A new row with no
    // staged value becomes insertOne({}).
    for (const InsertRow &row : inserts)
        commands.append(collection + QStringLiteral(".insertOne({") + mongoFields(row.values, types, nullptr) + QStringLiteral("})"));
    return commands;
}

} // namespace marlox
