/*
 * Rows become INSERT statements in stages: times are fitted to their column's zone, cells are
 * rewritten as the target columns take them, and three checks run over the outcome before any
 * statement is put together in batches. Once an engine refuses a statement, the lookups go the
 * other way, from its error message or position back to a row and column of that statement, or
 * they cut the statement into one per row and then one per column. That works by lexing the text
 * again, so no positions are stored while building. The per-column settings must be set before
 * building, since building only reads them.
 */
#include "session/PreparedInsert.h"

#include "drivers/InsertBatches.h"
#include "model/BinaryText.h"
#include "model/DatabaseError.h"
#include "model/ImportRowValues.h"
#include "model/SQLText.h"
#include "model/SecondDigits.h"
#include "model/StatementLimit.h"

#include <QRegularExpression>

#include <algorithm>

namespace marlox {

// The zone, digit, number and target lists start empty. Until their setters are called, the passes
// over them loop zero times, and only the checks of cells and of the statement limit can refuse a
// row.
InsertBuilder::InsertBuilder(SQLDialect dialect, TableRef table, QStringList columns, QList<TargetColumn::Given> given,
                             std::optional<qint64> statementByteLimit)
    : m_dialect(dialect), m_table(std::move(table)), m_columns(std::move(columns)), m_given(std::move(given)),
      m_statementByteLimit(statementByteLimit)
{
}

PreparedInsert InsertBuilder::build(const QList<CellRow> &given, const RowNames &names) const
{
    // Both passes answer nothing when there is nothing to convert, which spares a copy of the
    // rows. The second pass works on what the first one made, and `rows` then refers to the latest
    // list that exists, so `zoned` and `taken` have to stay alive as long as it is used.
    const std::optional<QList<CellRow>> zoned = inColumnZones(given, names);
    const std::optional<QList<CellRow>> taken = takenValues(zoned ? *zoned : given, names);
    const QList<CellRow> &rows = taken ? *taken : zoned ? *zoned : given;
    // The checks look at the converted cells, because those are what the statements will hold. A
    // refusal here throws before the first batch is built.
    checkCells(rows, names);
    checkSecondDigits(rows, names);
    checkNumbers(rows, names);
    PreparedInsert insert;
    InsertBatches batches(m_dialect, m_table, m_columns, rows, literals(), m_statementByteLimit, m_overridingIdentity);
    // SQLite's own parser finds the statement's end, and MongoDB text is no SQL.
    const bool split = m_dialect.kind() == SQLDialect::postgres || m_dialect.kind() == SQLDialect::mysql;
    while (!batches.atEnd()) {
        QString statement = batches.next();
        // A statement exactly as long as the limit passes.
        if (m_statementByteLimit && batches.lastBytes() > *m_statementByteLimit) {
            // Only a statement of one row grows past the limit.
            const qsizetype row = batches.rowsDone() - 1;
            // `rowsDone` is a count, so the last row's index is one less, while row names count
            // from 1 over the whole write: with 1000 rows before these, index 4 is named as row
            // 1005. Throwing also drops the statements already built in this call.
            throw rowTooLong(rows[row], names(names.before + row + 1), batches.lastBytes());
        }
        insert.statements.append(split ? SQLScript::split(std::move(statement), m_dialect.textFlavour())
                                       : SQLScript::unsplit(std::move(statement)));
        // Kept in step with `statements` and cumulative: batches of 500, 500 and 200 rows give
        // 500, 1000, 1200, so the rows of one statement are the difference from the entry before.
        insert.rowsAfter.append(batches.rowsDone());
    }
    return insert;
}

std::optional<InsertBuilder::RefusedCell> InsertBuilder::refusedCell(const QString &statement,
                                                                    const DatabaseError &error) const
{
    if (m_dialect.kind() == SQLDialect::mysql) {
        // Anchored to the end, so that a value quoted earlier in the message that happens to
        // contain " at row 7" is not taken for the row.
        static const QRegularExpression atRow(QStringLiteral(" at row (\\d+)$"));
        // Skips any qualifying names and captures the last one, with a doubled backtick counting
        // as part of a name. The second alternative reads a name in single quotes.
        static const QRegularExpression column(QStringLiteral("column (?:`(?:[^`]|``)*`\\.)*`((?:[^`]|``)*)`|column '([^']*)'"));
        const QRegularExpressionMatch row = atRow.match(error.message);
        if (!row.hasMatch())
            return firstNullIn(statement, error);
        RefusedCell cell{row.captured(1).toLongLong(), std::nullopt};
        const QRegularExpressionMatch named = column.match(error.message);
        if (named.hasMatch()) {
            // For "column `db`.`t`.`a``b` at row 3" the capture is a``b, which becomes a`b, the
            // spelling `m_columns` uses.
            const QString name = named.hasCaptured(1) ? named.captured(1).replace(QStringLiteral("``"), QStringLiteral("`"))
                                                      : named.captured(2);
            // A name that is not one of the inserted columns is left out, but the row is still
            // reported.
            if (m_columns.contains(name))
                cell.column = name;
        }
        return cell;
    }
    if (!error.position)
        return std::nullopt;
    // Walks the rows after VALUES: "(" opens a row, a comma at its top level moves to the
    // next column; parentheses inside a value (a cast, a function) only nest.
    const qsizetype at = *error.position - 1;
    // `at` counts from 0 like the token ranges, whereas the reported position counts from 1.
    bool inValues = false;
    int depth = 0;
    qint64 row = 0;
    qsizetype column = 0;
    for (const SQLToken &token : SQLText::tokens(statement, m_dialect.textFlavour())) {
        const QStringView text = QStringView(statement).sliced(token.range.lowerBound, token.range.length());
        if (!inValues) {
            inValues = text.compare(u"VALUES", Qt::CaseInsensitive) == 0;
            // A token past the position while still in the head means that the error lies in the
            // table or column list, which belongs to no row.
            if (token.range.lowerBound > at)
                return std::nullopt;
            continue;
        }
        if (token.kind == SQLTokenKind::punct && text == u"(") {
            // The row counts from 1 and the column from 0. Commas between rows stand at depth 0
            // and so change neither.
            if (depth++ == 0) {
                ++row;
                column = 0;
            }
        } else if (token.kind == SQLTokenKind::punct && text == u")") {
            --depth;
        } else if (token.kind == SQLTokenKind::punct && text == u"," && depth == 1) {
            ++column;
        }
        // Tested after the counters moved, so an opening parenthesis already belongs to its row
        // and a comma to the column after it. In VALUES (1, 'x'), (2, 'y') a position on 'y' gives
        // row 2 and the second column. The parenthesis that closes a row leaves depth 0 and names
        // no cell.
        if (token.range.contains(at))
            return depth > 0 ? std::optional(RefusedCell{row, m_columns.value(column)}) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> InsertBuilder::refusedColumn(const DatabaseError &error) const
{
    // The engine's own column field wins, provided it is one of the inserted columns.
    if (error.column && m_columns.contains(*error.column))
        return error.column;
    if (m_dialect.kind() != SQLDialect::sqlite)
        return std::nullopt;
    // SQLite names the column after its table: "t.c".
    static const QRegularExpression named(QStringLiteral(
        "^(?:NOT NULL constraint failed: |UNIQUE constraint failed: |cannot store \\S+ value in \\S+ column )(.*)$"));
    const QRegularExpressionMatch match = named.match(error.message);
    const QString table = m_table.name + u'.';
    // The table's name has to come first, so a constraint that failed in another table, through a
    // trigger for instance, is not blamed on a column of this one.
    if (!match.hasMatch() || !match.captured(1).startsWith(table))
        return std::nullopt;
    const QString column = match.captured(1).sliced(table.size());
    // A UNIQUE over two columns reads "t.a, t.b". Stripping the table leaves "a, t.b", which is no
    // column here, so such a refusal names none.
    return m_columns.contains(column) ? std::optional(column) : std::nullopt;
}

InsertBuilder::StatementRows InsertBuilder::statementRows(const QString &statement) const
{
    // The rows after VALUES: "(" at the top level opens one, a comma directly inside it
    // ends a value; parentheses inside a value (a cast, a function) only nest.
    StatementRows found;
    QList<RowText> &rows = found.rows;
    bool inValues = false;
    int depth = 0;
    qsizetype valueStart = 0;
    for (const SQLToken &token : SQLText::tokens(statement, m_dialect.textFlavour())) {
        const QStringView text = QStringView(statement).sliced(token.range.lowerBound, token.range.length());
        if (!inValues) {
            if (text.compare(u"VALUES", Qt::CaseInsensitive) == 0) {
                inValues = true;
                // The head ends after the word VALUES, so a row's text can be put straight behind
                // it.
                found.headEnd = token.range.upperBound;
            }
            continue;
        }
        if (token.kind != SQLTokenKind::punct)
            continue;
        // The depth grows for nested parentheses too, as `depth++` runs for every "(", but only
        // the outermost one opens a row. Its end stays 0 until the matching parenthesis is met.
        if (text == u"(" && depth++ == 0) {
            rows.append(RowText{TextRange{token.range.lowerBound, 0}, {}});
            valueStart = token.range.upperBound;
        } else if (text == u"," && depth == 1) {
            // A value runs from one separator to the next, spaces included: (1, f(2, 3)) gives "1"
            // and " f(2, 3)", since the comma inside f stands at depth 2.
            rows.last().values.append(TextRange{valueStart, token.range.lowerBound});
            valueStart = token.range.upperBound;
        } else if (text == u")" && --depth == 0) {
            rows.last().values.append(TextRange{valueStart, token.range.lowerBound});
            rows.last().row.upperBound = token.range.upperBound;
        }
    }
    return found;
}

QStringList InsertBuilder::rowStatements(const QString &statement) const
{
    // A statement without VALUES has no rows and so gives an empty list.
    const StatementRows found = statementRows(statement);
    const QString head = statement.first(found.headEnd);
    QStringList statements;
    for (const RowText &row : found.rows)
        statements.append(head + u' ' + statement.sliced(row.row.lowerBound, row.row.length()));
    return statements;
}

QStringList InsertBuilder::columnStatements(const QString &rowStatement) const
{
    const QList<RowText> rows = statementRows(rowStatement).rows;
    // Values are paired with columns by position, so anything but one row with a value for each
    // column gives an empty list rather than mismatched pairs.
    if (rows.size() != 1 || rows.first().values.size() != m_columns.size())
        return {};
    QStringList statements;
    for (qsizetype column = 0; column < m_columns.size(); ++column) {
        const TextRange value = rows.first().values[column];
        // The value's text is copied as it stands, with its quoting and casts, so the engine
        // judges the same literal it saw in the whole row.
        statements.append(m_dialect.insertHead(m_table, {m_columns[column]}, m_overridingIdentity) + QStringLiteral(" (")
                          + rowStatement.sliced(value.lowerBound, value.length()) + u')');
    }
    return statements;
}

std::optional<InsertBuilder::RefusedCell> InsertBuilder::firstNullIn(const QString &statement,
                                                                    const DatabaseError &error) const
{
    // "Column 'a' cannot be null" names no row: it is the first whose value there is NULL.
    static const QRegularExpression notNull(QStringLiteral("^Column '((?:[^']|'')*)' cannot be null$"));
    const QRegularExpressionMatch match = notNull.match(error.message);
    // An unrelated message and a column that is not inserted both end as -1.
    const qsizetype column = match.hasMatch() ? m_columns.indexOf(match.captured(1).replace(QStringLiteral("''"), QStringLiteral("'")))
                                              : -1;
    if (column < 0)
        return std::nullopt;
    const QList<RowText> rows = statementRows(statement).rows;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const TextRange value = rows[row].values.value(column);
        // Trimmed because a value's range keeps the space after the comma. The text 'NULL' still
        // has its quotes here and does not match.
        if (QStringView(statement).sliced(value.lowerBound, value.length()).trimmed().compare(u"NULL", Qt::CaseInsensitive) == 0)
            return RefusedCell{row + 1, m_columns[column]};
    }
    return std::nullopt;
}

DatabaseError InsertBuilder::rowTooLong(const CellRow &row, const QString &rowName, qint64 bytes) const
{
    // Lengths are compared in characters, not bytes, which is enough to pick the column to name.
    // NULL cells never win over a value, and of equal lengths the first column stays.
    qsizetype longest = 0;
    for (qsizetype column = 1; column < row.size(); ++column) {
        if (row[column] && (!row[longest] || row[column]->size() > row[longest]->size()))
            longest = column;
    }
    return valueTooLong(rowName, m_columns.value(longest), bytes,
                        *m_statementByteLimit);
}

std::optional<QList<CellRow>> InsertBuilder::inColumnZones(const QList<CellRow> &rows, const RowNames &names) const
{
    using OffsetTimes::ColumnZone;
    // With no zones set this holds as well, and the rows are not copied.
    if (std::all_of(m_zones.cbegin(), m_zones.cend(), [](ColumnZone zone) { return zone == ColumnZone::kept; }))
        return std::nullopt;
    QList<CellRow> out = rows;
    for (qsizetype column = 0; column < m_zones.size(); ++column) {
        if (m_zones[column] == ColumnZone::kept)
            continue;
        for (qsizetype row = 0; row < out.size(); ++row) {
            const Cell &cell = rows[row].value(column);
            if (!cell)
                continue;
            const std::optional<QString> taken = OffsetTimes::forColumn(*cell, m_zones[column]);
            if (!taken)
                throw DatabaseError(names.cell(names.before + row + 1, m_columns.value(column))
                                    + QStringLiteral(": the time %1 carries a time zone that a column of type %2 would "
                                                     "not keep, and it cannot be converted for it. Write it into a "
                                                     "column with a time zone, or into text.")
                                          .arg(*cell, m_zoneTypes.value(column)));
            // `out` shares its data with `rows` until the first write, so when every time already
            // reads right, nothing is copied.
            if (*taken != *cell)
                out[row][column] = *taken;
        }
    }
    return out;
}

void InsertBuilder::checkCells(const QList<CellRow> &rows, const RowNames &names) const
{
    // SQLite and MySQL text holds a NUL, which their literals spell out; PostgreSQL's cannot.
    const bool refusesNul = m_dialect.kind() == SQLDialect::postgres;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const CellRow &cells = rows[row];
        for (qsizetype column = 0; column < cells.size(); ++column) {
            if (!cells[column])
                continue;
            const auto refuse = [&](const QString &why) {
                throw DatabaseError(names.cell(names.before + row + 1, m_columns.value(column)) + u' ' + why);
            };
            // NULL was skipped above, as it fits either kind of column. The hexadecimal digits are
            // parsed only to see whether they can be; the cell itself stays as it is.
            if (isBinary(column)) {
                if (!BinaryText::hexDigitsOfEscapedHex(*cells[column]))
                    refuse(QStringLiteral("is a binary column, and its value is not written as \\x followed by "
                                          "hexadecimal digits, two per byte, nor as X'…'."));
            } else if (refusesNul && cells[column]->contains(QChar(u'\0'))) {
                refuse(QStringLiteral("holds a NUL character, which PostgreSQL text cannot hold. Remove it and try again."));
            }
        }
    }
}

void InsertBuilder::checkSecondDigits(const QList<CellRow> &rows, const RowNames &names) const
{
    for (qsizetype column = 0; column < m_secondDigits.size(); ++column) {
        // No digit count means that the column is not checked.
        const std::optional<int> kept = m_secondDigits[column];
        if (!kept)
            continue;
        for (qsizetype row = 0; row < rows.size(); ++row) {
            const Cell &cell = rows[row].value(column);
            if (cell && losesSecondDigits(*cell, *kept))
                throw DatabaseError(names.cell(names.before + row + 1, m_columns.value(column))
                                    + QStringLiteral(": the time %1 has more digits of a second than the column keeps "
                                                     "(%2), and would be rounded.")
                                          .arg(*cell, QString::number(*kept)));
        }
    }
}

void InsertBuilder::checkNumbers(const QList<CellRow> &rows, const RowNames &names) const
{
    for (qsizetype column = 0; column < m_numbers.size(); ++column) {
        const std::optional<KeptNumbers> kept = m_numbers[column];
        if (!kept)
            continue;
        for (qsizetype row = 0; row < rows.size(); ++row) {
            const Cell &cell = rows[row].value(column);
            const std::optional<QString> rounded = cell ? roundedNumber(*cell, *kept) : std::nullopt;
            if (!rounded)
                continue;
            // A negative scale keeps only whole tens, hundreds and so on: for -2 the text is "1"
            // followed by two zeros, so the message speaks of digits below the 100s.
            const QString keeps = kept->kind == KeptNumbers::Kind::integerOrDouble
                ? QStringLiteral("more digits than the column keeps (SQLite stores it as a double)")
                : kept->scale >= 0 ? QStringLiteral("more digits after the point than the column keeps (%1)").arg(kept->scale)
                                   : QStringLiteral("digits below the %1s, which the column does not keep")
                                         .arg(QStringLiteral("1") + QString(-kept->scale, u'0'));
            // For an array column `rounded` is the single element at fault, and the message shows
            // it beside the whole cell.
            const QString number = kept->eachElement
                ? QStringLiteral("the element %1 of the array %2").arg(*rounded, *cell)
                : QStringLiteral("the number ") + *cell;
            // Both texts go into one `arg` call, which fills the places in a single pass, so a
            // "%2" inside a cell's text is not replaced in turn.
            throw DatabaseError(names.cell(names.before + row + 1, m_columns.value(column))
                                + QStringLiteral(": %1 has %2, and would be rounded.").arg(number, keeps));
        }
    }
}

std::optional<QList<CellRow>> InsertBuilder::takenValues(const QList<CellRow> &rows, const RowNames &names) const
{
    // The columns that convert are gathered first, so that a write without any returns before the
    // rows are copied.
    QList<qsizetype> converting;
    for (qsizetype column = 0; column < m_targets.size(); ++column) {
        if (m_targets[column].converts(given(column)))
            converting.append(column);
    }
    if (converting.isEmpty())
        return std::nullopt;
    QList<CellRow> out = rows;
    for (const qsizetype column : std::as_const(converting)) {
        const TargetColumn &target = m_targets[column];
        for (qsizetype row = 0; row < out.size(); ++row) {
            const Cell &cell = rows[row].value(column);
            if (!cell)
                continue;
            TargetColumn::Taken taken = target.take(*cell, given(column));
            // A missing value is the column's refusal, and the reason comes with it.
            if (!taken.value)
                throw DatabaseError(names.cell(names.before + row + 1, m_columns.value(column)) + QStringLiteral(": ")
                                    + taken.refusal);
            if (*taken.value != *cell)
                out[row][column] = std::move(*taken.value);
        }
    }
    return out;
}

QList<TargetColumn::Literal> InsertBuilder::literals() const
{
    QList<TargetColumn::Literal> literals;
    literals.reserve(m_columns.size());
    // Goes by `m_columns`, not `m_targets`, so there is one literal for each column even where no
    // target is set and a default one stands in.
    for (qsizetype column = 0; column < m_columns.size(); ++column)
        literals.append(m_targets.value(column).literal(given(column)));
    return literals;
}

} // namespace marlox
