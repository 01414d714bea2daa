/*
 * Turns result rows into CSV, TSV, JSON, Markdown or SQL INSERT statements. There are two ways
 * through: text() takes a list of ResultRow and builds a QString, while utf8() takes ResultRows
 * and builds bytes, and is also told which cells are binary or numbers. JSON on both ways goes
 * through memberNames, rowMembers and JSONWriter, and INSERT shares insertHead; the delimited and
 * Markdown forms have separate code for each way, so a change of format has to be made in both. A
 * JSON export that meets a number JSON cannot hold gives an empty result instead of half a
 * document.
 */
#include "model/Exporters.h"

#include "model/BinaryText.h"
#include "model/CSV.h"
#include "model/CSVTypeInference.h"
#include "model/JsonTree.h"
#include "model/NumberLiterals.h"
#include "model/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace marlox::Exporters {

namespace {

// Cells are found by the column's own index, not by its place in the list, so the columns may be a
// selection or in another order. An index outside the row gives a NULL cell.
Cell cellAt(const ResultRow &row, const ColumnMeta &column)
{
    return column.index >= 0 && column.index < row.values.size() ? row.values.at(column.index) : Cell();
}

// Expects the type in lower case and matches inside the name, so "int4" and "numeric(10,2)" count,
// but so do "point" and "interval". Callers therefore still have to check that the cell's text
// reads as a number.
bool isNumericType(const QString &lowerType)
{
    static const char *const words[] = {"int",  "serial", "numeric", "decimal", "float",   "double",
                                        "real", "money",  "bigint",  "smallint", "integer"};
    for (const char *word : words) {
        if (lowerType.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// A decimal text as (negative, significant digits without leading or trailing zeros,
// power of ten of the last digit); nothing for any other form. Zero is ("", 0).
struct Decimal {
    bool negative = false;
    QString digits;
    qint64 exponent = 0;
    friend bool operator==(const Decimal &, const Decimal &) = default;
};

// "-12.500" collects the digits 12500 with three after the point; two trailing zeros go, which
// leaves 125 with exponent 0 - 3 + 2 = -1, negative. "-12.5" and "-125e-1" give the same result,
// so the two compare equal.
std::optional<Decimal> decimalOf(QStringView text)
{
    Decimal d;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        d.negative = text[i++] == u'-';
    QString digits;
    qint64 fractionDigits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            digits += c;
            if (point)
                ++fractionDigits;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // Refuses a text with no digit before any exponent, such as "", "." or "NaN".
    if (digits.isEmpty())
        return std::nullopt;
    qint64 exponent = 0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        const std::optional<qint64> power = parseInteger(text.sliced(i + 1));
        if (!power || text.sliced(i + 1).isEmpty())
            return std::nullopt;
        exponent = *power;
        // Marks the whole text as read, since parseInteger has taken everything after the e.
        i = text.size();
    }
    // Something is left over when the loop stopped early, as at the second point of "1.2.3" or the
    // letter in "12a".
    if (i != text.size())
        return std::nullopt;
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == u'0')
        ++first;
    qsizetype last = digits.size();
    while (last > first && digits[last - 1] == u'0')
        --last;
    d.digits = digits.sliced(first, last - first);
    d.exponent = exponent - fractionDigits + (digits.size() - last);
    // Zero loses its sign and exponent here, so "-0.0" and "0" are equal.
    if (d.digits.isEmpty())
        return Decimal{};
    return d;
}

// The double of a numeric text, when JSON can hold it and it stands for exactly the
// number the text says (so that reading the file back gives the stored value).
std::optional<double> exactDouble(const QString &text)
{
    const std::optional<double> number = parseDouble(text);
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    // Compares numbers, not spellings: "0.10" passes because its double is written 0.1, while
    // "0.1234567890123456789" has more digits than its double gives back and fails.
    const std::optional<Decimal> written = decimalOf(text);
    if (!written || written != decimalOf(shortestText(*number)))
        return std::nullopt;
    return number;
}

// One member of a row's object: the cell as a JSON value, or, for a JSON-typed cell, the
// value its text holds, numbers as written.
struct Member {
    QString name;
    QJsonValue value;
    // When set, this is what writeRow writes, and `value` is left null and ignored.
    std::optional<JsonTree> json;
};

// Covers "json" and "jsonb". An array of them is left out because its text is an array literal,
// not JSON.
bool isJsonType(const QString &lowerType)
{
    return lowerType.startsWith(QLatin1String("json")) && !lowerType.contains(u'[');
}

// The type must be exactly "bit", already in lower case.
bool isMySQLBit(SQLDialect dialect, const QString &lowerType)
{
    return dialect.kind() == SQLDialect::mysql && lowerType == QLatin1String("bit");
}

// A number cell as the engine wrote it ("0.0000899", "1.50"), when that text is a JSON
// number and names the value a JSON reader takes from it: an integer within 64 bits, or
// the number a double holds. MongoDB's numbers keep the shortest form they had.
std::optional<JsonTree> engineNumber(SQLDialect dialect, const QString &text, const QString &lowerType)
{
    // An array's text is not a single number, whatever its element type, so it is left to
    // jsonValue.
    if (dialect.kind() == SQLDialect::mongo || lowerType.contains(u'[')
        || !(isNumericType(lowerType) || isMySQLBit(dialect, lowerType)))
        return std::nullopt;
    // An integer too long for 64 bits that its double would change passes neither test; member()
    // then falls back to jsonValue, which gives it as a string.
    if (!parseInteger(text) && !exactDouble(text))
        return std::nullopt;
    std::optional<JsonTree> tree = JsonTree::read(text);
    // The text must be a JSON number from end to end, as it is later written unchanged. JSON
    // allows neither "+5" nor ".5", so such spellings are left to jsonValue.
    if (!tree || tree->kind != JsonTree::Kind::number || tree->text != text)
        return std::nullopt;
    return tree;
}

// Tries the forms that keep the engine's own spelling first and falls back to jsonValue. A NULL
// cell goes straight there, and so does a JSON-typed cell whose text does not parse, which ends up
// as a string.
Member member(const QString &name, const Cell &cell, const QString &typeName, SQLDialect dialect)
{
    if (cell) {
        const QString type = typeName.toLower();
        if (isJsonType(type)) {
            if (std::optional<JsonTree> tree = JsonTree::read(*cell))
                return {name, QJsonValue(), std::move(tree)};
        } else if (std::optional<JsonTree> number = engineNumber(dialect, *cell, type)) {
            return {name, QJsonValue(), std::move(number)};
        }
    }
    return {name, jsonValue(cell, typeName), std::nullopt};
}

// JSON as the export writes it: keys sorted, slashes left alone, and either compact or
// pretty with two spaces per level and " : " between a key and its value. Refuses
// numbers that JSON cannot hold.
class JSONWriter {
public:
    explicit JSONWriter(bool pretty) : m_pretty(pretty) {}

    // Returns false for a value it cannot write. What was appended before stays in the buffer, so
    // after a failure the caller has to drop the text.
    bool write(const QJsonValue &value)
    {
        switch (value.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            m_out += u"null";
            return true;
        case QJsonValue::Bool:
            m_out += value.toBool() ? u"true" : u"false";
            return true;
        case QJsonValue::Double: {
            const QVariant variant = value.toVariant();
            if (variant.typeId() == QMetaType::LongLong) {
                m_out += QString::number(variant.toLongLong());
                return true;
            }
            const double number = value.toDouble();
            if (!std::isfinite(number))
                return false;
            m_out += shortestText(number);
            return true;
        }
        case QJsonValue::String:
            writeString(value.toString());
            return true;
        case QJsonValue::Array:
        case QJsonValue::Object:
            return false; // a JSON text's value is written by writeTree, with its numbers as written
        }
        return false;
    }

    // One object per row, its members sorted by name.
    bool writeRow(QList<Member> members, int depth = 0)
    {
        // The list is taken by value so that it can be sorted here. The order is by UTF-16 code
        // unit, so "B" comes before "a". std::sort does not keep equal names in order, which is
        // why the names should be unique, as memberNames makes them.
        std::sort(members.begin(), members.end(), [](const Member &a, const Member &b) { return a.name < b.name; });
        m_out += u'{';
        for (qsizetype i = 0; i < members.size(); ++i) {
            if (i > 0)
                m_out += u',';
            newline(depth + 1);
            writeMember(members[i].name);
            if (members[i].json)
                writeTree(*members[i].json, depth + 1);
            else if (!write(members[i].value))
                return false;
        }
        // An object without members stays "{}" on one line.
        if (!members.isEmpty())
            newline(depth);
        m_out += u'}';
        return true;
    }

    // The rows as one array.
    bool writeRows(const QList<QList<Member>> &rows)
    {
        // No rows give "[]", which is how an empty result differs from a failed one, whose text is
        // empty.
        m_out += u'[';
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (i > 0)
                m_out += u',';
            newline(1);
            // Rows sit one level inside the array, hence depth 1; their members are then indented
            // by four spaces.
            if (!writeRow(rows[i], 1))
                return false;
        }
        if (!rows.isEmpty())
            newline(0);
        m_out += u']';
        return true;
    }

    QString text() const { return m_out; }

private:
    void newline(int depth)
    {
        // Compact output has no line breaks at all, so a row from jsonRows is a single line.
        if (!m_pretty)
            return;
        m_out += u'\n';
        m_out += QString(depth * 2, u' ');
    }

    // A JSON text's value with its numbers as written; members sorted by name, a repeated
    // name's members in their own order.
    void writeTree(const JsonTree &tree, int depth)
    {
        // Calls itself for nested values with the depth raised by one. It has no failure to
        // report, unlike write(), because numbers are copied as the text that was read and never
        // pass through a double.
        switch (tree.kind) {
        case JsonTree::Kind::null: m_out += u"null"; return;
        case JsonTree::Kind::boolean:
        case JsonTree::Kind::number: m_out += tree.text; return;
        case JsonTree::Kind::string: writeString(tree.text); return;
        case JsonTree::Kind::array:
            m_out += u'[';
            for (size_t i = 0; i < tree.items.size(); ++i) {
                if (i > 0)
                    m_out += u',';
                newline(depth + 1);
                writeTree(tree.items[i], depth + 1);
            }
            if (!tree.items.empty())
                newline(depth);
            m_out += u']';
            return;
        case JsonTree::Kind::object: {
            // Sorts positions instead of the tree, which is const and keeps keys and items in two
            // parallel lists. Keys b, a give the order 1, 0, and both lists are then read through
            // it. The sort has to be stable to keep repeated names in sequence.
            std::vector<size_t> order(tree.items.size());
            std::iota(order.begin(), order.end(), size_t(0));
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return tree.keys[a] < tree.keys[b]; });
            m_out += u'{';
            for (size_t i = 0; i < order.size(); ++i) {
                if (i > 0)
                    m_out += u',';
                newline(depth + 1);
                writeMember(tree.keys[order[i]]);
                writeTree(tree.items[order[i]], depth + 1);
            }
            if (!order.empty())
                newline(depth);
            m_out += u'}';
            return;
        }
        }
    }

    void writeMember(const QString &name)
    {
        writeString(name);
        m_out += m_pretty ? u" : " : u":";
    }

    // Characters outside ASCII are written as themselves; only quotes, backslashes, control
    // characters and lone surrogates are escaped.
    void writeString(const QString &text)
    {
        m_out += u'"';
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            // Half of a surrogate pair (a json value may escape one alone, "\ud800") has
            // no UTF-8: written as itself it would become "?", so it stays an escape.
            if (c.isSurrogate()) {
                // A complete pair is copied as two units, and the index moves past the second so
                // that it is not taken for a lone half.
                if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                    m_out += c;
                    m_out += text[++i];
                } else {
                    m_out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                }
                continue;
            }
            switch (c.unicode()) {
            case '"': m_out += u"\\\""; break;
            case '\\': m_out += u"\\\\"; break;
            case '\n': m_out += u"\\n"; break;
            case '\r': m_out += u"\\r"; break;
            case '\t': m_out += u"\\t"; break;
            case '\b': m_out += u"\\b"; break;
            case '\f': m_out += u"\\f"; break;
            default:
                if (c.unicode() < 0x20)
                    m_out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                else
                    m_out += c;
            }
        }
        m_out += u'"';
    }

    const bool m_pretty;
    // Only ever appended to, so one writer serves one document; jsonRows makes a new writer for
    // each row.
    QString m_out;
};

// The member names of a row: the column names, a repeated one made unique (id, id_2),
// so that no column's value is lost to a later one of the same name.
QStringList memberNames(const QList<ColumnMeta> &columns)
{
    // The result has to keep one name per column in column order, since rowMembers pairs names and
    // columns by position.
    QStringList names;
    names.reserve(columns.size());
    for (const ColumnMeta &column : columns)
        names.append(column.name);
    return CSVTypeInference::uniqueNames(names);
}

// `names` must come from memberNames for these same columns; it is indexed without a check of its
// size.
QList<Member> rowMembers(const QList<ColumnMeta> &columns, const QStringList &names, const ResultRow &row,
                         SQLDialect dialect)
{
    QList<Member> members;
    members.reserve(columns.size());
    for (qsizetype i = 0; i < columns.size(); ++i)
        members.append(member(names[i], cellAt(row, columns[i]), columns[i].typeName, dialect));
    return members;
}

// A binary cell as a JSON string of its bytes in base64; other cells as member() makes them.
QList<Member> rowMembers(const QList<ColumnMeta> &columns, const QStringList &names, const ResultRows &rows,
                         qsizetype row, const BinaryCells &binary, SQLDialect dialect)
{
    QList<Member> members;
    members.reserve(columns.size());
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const ColumnMeta &column = columns[i];
        // Binary is asked first, because member() would write the cell's text form as an ordinary
        // string. A cell that is not binary goes on to member(), with a negative index read as
        // NULL.
        if (const std::optional<QByteArray> bytes = binary.bytes(rows, row, column.index))
            members.append({names[i], QString::fromLatin1(bytes->toBase64()), std::nullopt});
        else
            members.append(
                member(names[i], column.index >= 0 ? rows.value(row, column.index) : Cell(), column.typeName, dialect));
    }
    return members;
}

// A table row is one line: each line end, CRLF, LF or CR alike, becomes one space.
QString markdownText(const QString &text)
{
    QString out = text;
    out.replace(u'|', QStringLiteral("\\|"));
    // CRLF has to go before the single characters, or it would leave two spaces. "a|b\r\nc"
    // becomes "a\|b c".
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    out.replace(u'\r', u' ');
    out.replace(u'\n', u' ');
    return out;
}

void appendMarkdownLine(QString &out, const QStringList &cells)
{
    out += QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
}

QString delimited(const QList<ColumnMeta> &columns, const QList<ResultRow> &rows, QChar delimiter, bool header)
{
    QString out;
    if (header) {
        // The names go through the same line writer as the data, so a name containing the
        // delimiter is treated like such a cell.
        CellRow names;
        for (const ColumnMeta &column : columns)
            names.append(column.name);
        CSV::appendLine(out, names, delimiter);
    }
    CellRow fields;
    for (const ResultRow &row : rows) {
        // The list is reused between rows; without the clear, each line would repeat the cells of
        // the rows before it.
        fields.clear();
        for (const ColumnMeta &column : columns)
            fields.append(cellAt(row, column));
        CSV::appendLine(out, fields, delimiter);
    }
    return out;
}

QString json(const QList<ColumnMeta> &columns, const QList<ResultRow> &rows, SQLDialect dialect)
{
    const QStringList names = memberNames(columns);
    QList<QList<Member>> objects;
    objects.reserve(rows.size());
    for (const ResultRow &row : rows)
        objects.append(rowMembers(columns, names, row, dialect));
    JSONWriter writer(true);
    // An empty string stands for failure.
    return writer.writeRows(objects) ? writer.text() : QString();
}

QString markdown(const QList<ColumnMeta> &columns, const QList<ResultRow> &rows, bool header)
{
    QString out;
    if (header) {
        QStringList names;
        for (const ColumnMeta &column : columns)
            names.append(markdownText(column.name));
        appendMarkdownLine(out, names);
        // Markdown tables need this rule under the header; two columns give "| --- | --- |".
        // Without a header neither line is written.
        out += u'|';
        for (qsizetype i = 0; i < columns.size(); ++i)
            out += QStringLiteral(" --- |");
        out += u'\n';
    }
    for (const ResultRow &row : rows) {
        QStringList cells;
        for (const ColumnMeta &column : columns) {
            const Cell value = cellAt(row, column);
            // NULL is spelled out to tell it from empty text, which leaves the cell blank. A text
            // that reads "NULL" looks the same as a NULL.
            cells.append(markdownText(value ? *value : QStringLiteral("NULL")));
        }
        appendMarkdownLine(out, cells);
    }
    return out;
}

QString insertHead(const QList<ColumnMeta> &columns, const std::optional<TableRef> &table, SQLDialect dialect)
{
    QString target;
    if (!table)
        target = dialect.quoteIdentifier(u"table");
    else if (table->schema)
        target = dialect.quoteIdentifier(*table->schema) + u'.' + dialect.quoteIdentifier(table->name);
    else
        target = dialect.quoteIdentifier(table->name);
    QStringList names;
    for (const ColumnMeta &column : columns)
        names.append(dialect.quoteIdentifier(column.name));
    // Ends inside the open parenthesis of VALUES; the caller adds the literals and closes it.
    return QStringLiteral("INSERT INTO ") + target + QStringLiteral(" (") + names.join(QStringLiteral(", "))
        + QStringLiteral(") VALUES (");
}

QString inserts(const QList<ColumnMeta> &columns, const QList<ResultRow> &rows, const std::optional<TableRef> &table,
                SQLDialect dialect)
{
    // The head is the same for each row, so it is built once; every row then becomes a complete
    // statement of its own.
    const QString head = insertHead(columns, table, dialect);
    QString out;
    for (const ResultRow &row : rows) {
        QStringList literals;
        for (const ColumnMeta &column : columns)
            literals.append(dialect.quoteLiteral(cellAt(row, column)));
        out += head + literals.join(QStringLiteral(", ")) + QStringLiteral(");\n");
    }
    return out;
}

// A SQLite real, shown as realText gives it, as a literal that SQLite reads as that real
// again (sqliteRealLiteral).
QString sqliteReal(const QString &text)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // The infinities are matched by their spelling first, and anything else is parsed. A text that
    // is no number is quoted as text, so the statement keeps the value.
    const std::optional<double> value = text == u"Inf" ? infinity : text == u"-Inf" ? -infinity : parseDouble(text);
    return value ? sqliteRealLiteral(*value) : SQLDialect(SQLDialect::sqlite).quoteLiteral(text);
}

bool isDecimalDigits(QStringView text)
{
    // The check for empty text is needed because all_of is true of an empty range.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Binary cells become the dialect's binary literal of their bytes; SQLite's integers and
// reals and MySQL's BIT values (their number) stay numbers.
QString inserts(const QList<ColumnMeta> &columns, const ResultRows &rows, const std::optional<TableRef> &table,
                SQLDialect dialect, const BinaryCells &binary, const NumberCells &numbers)
{
    const QString head = insertHead(columns, table, dialect);
    // Found once per column, not per cell. MySQL takes a quoted '5' for a BIT column as the byte
    // of that character, not as the number five, so these digits have to be written bare.
    QList<bool> bits;
    for (const ColumnMeta &column : columns)
        bits.append(dialect.kind() == SQLDialect::mysql && column.typeName.compare(u"bit", Qt::CaseInsensitive) == 0);
    QString out;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        out += head;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (i > 0)
                out += QStringLiteral(", ");
            const qint64 index = columns[i].index;
            const Cell cell = index >= 0 ? rows.value(row, index) : Cell();
            // The order matters: bytes first, then BIT digits, then SQLite's numbers, and the
            // quoted literal for the rest. The BIT and number branches require a cell that is not
            // NULL, so a NULL falls through to appendLiteral.
            if (const std::optional<QByteArray> bytes = binary.bytes(rows, row, index))
                out += BinaryText::sqlLiteral(dialect, *bytes);
            else if (cell && bits[i] && isDecimalDigits(*cell))
                out += *cell;
            else if (const NumberCells::Kind kind = numbers.kind(rows, row, index); cell && kind != NumberCells::Kind::notNumber)
                out += kind == NumberCells::Kind::integer ? *cell : sqliteReal(*cell);
            else
                dialect.appendLiteral(out, cell);
        }
        out += QStringLiteral(");\n");
    }
    return out;
}

// Gives a view of the UTF-8 bytes, which spares a conversion to QString and back. The view owns
// nothing, so it has to be used while `rows` is unchanged.
std::optional<QByteArrayView> storedCell(const ResultRows &rows, qsizetype row, const ColumnMeta &column)
{
    return column.index >= 0 ? rows.utf8(row, column.index) : std::nullopt;
}

// The byte counterpart of delimited(). Binary cells are written as hex text without passing
// through CSV::appendField, and a NULL adds nothing between its delimiters. Every line ends in LF,
// the last one included.
QByteArray delimitedUtf8(const QList<ColumnMeta> &columns, const ResultRows &rows, const BinaryCells &binary,
                         char delimiter, bool header)
{
    QByteArray out;
    const auto endLine = [&] { out += '\n'; };
    if (header) {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (i > 0)
                out += delimiter;
            CSV::appendField(out, columns[i].name.toUtf8(), delimiter);
        }
        endLine();
    }
    for (qsizetype row = 0; row < rows.size(); ++row) {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (i > 0)
                out += delimiter;
            if (const std::optional<QByteArray> bytes = binary.bytes(rows, row, columns[i].index))
                out += BinaryText::escapedHex(*bytes);
            else if (const std::optional<QByteArrayView> cell = storedCell(rows, row, columns[i]))
                CSV::appendField(out, *cell, delimiter);
        }
        endLine();
    }
    return out;
}

// Does the work of markdownText on bytes: "a\r\nb" becomes "a b". Going byte by byte cannot split
// a character, since in UTF-8 the bytes of |, CR and LF do not occur inside a longer sequence.
void appendMarkdownCell(QByteArray &out, QByteArrayView cell)
{
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const char c = cell[i];
        if (c == '|')
            out += "\\|";
        else if (c == '\r' && i + 1 < cell.size() && cell[i + 1] == '\n')
            continue; // the LF that follows stands for the pair
        else if (c == '\n' || c == '\r')
            out += ' ';
        else
            out += c;
    }
}

QByteArray markdownUtf8(const QList<ColumnMeta> &columns, const ResultRows &rows, const BinaryCells &binary, bool header)
{
    QByteArray out;
    if (header) {
        out += "|";
        for (const ColumnMeta &column : columns) {
            out += ' ';
            appendMarkdownCell(out, column.name.toUtf8());
            out += " |";
        }
        out += "\n|";
        for (qsizetype i = 0; i < columns.size(); ++i)
            out += " --- |";
        out += '\n';
    }
    for (qsizetype row = 0; row < rows.size(); ++row) {
        out += "|";
        for (const ColumnMeta &column : columns) {
            out += ' ';
            if (const std::optional<QByteArray> bytes = binary.bytes(rows, row, column.index)) {
                out += BinaryText::escapedHex(*bytes);
            } else {
                // The view is empty as an optional for NULL, and present with no bytes for empty
                // text; only the first is written as NULL.
                const std::optional<QByteArrayView> cell = storedCell(rows, row, column);
                appendMarkdownCell(out, cell ? *cell : QByteArrayView("NULL"));
            }
            out += " |";
        }
        out += '\n';
    }
    return out;
}

} // namespace

// MySQL's client has to know that the statements are UTF-8, or it may read their text in another
// character set. utf8() does not add this line, so whoever writes the file puts it before the
// first statement.
QByteArray insertFilePreamble(SQLDialect dialect)
{
    return dialect.kind() == SQLDialect::mysql ? QByteArray("SET NAMES utf8mb4;\n") : QByteArray();
}

// `header` matters to CSV, TSV and Markdown only, `table` and `numbers` to INSERT only. Empty
// bytes for JSON mean that a value could not be written.
QByteArray utf8(Format format, const QList<ColumnMeta> &columns, const ResultRows &rows,
                const std::optional<TableRef> &table, SQLDialect dialect, bool header, const BinaryCells &binary,
                const NumberCells &numbers)
{
    switch (format) {
    case Format::csv: return delimitedUtf8(columns, rows, binary, ',', header);
    case Format::tsv: return delimitedUtf8(columns, rows, binary, '\t', header);
    case Format::markdown: return markdownUtf8(columns, rows, binary, header);
    case Format::json: {
        const QStringList names = memberNames(columns);
        QList<QList<Member>> objects;
        objects.reserve(rows.size());
        for (qsizetype row = 0; row < rows.size(); ++row)
            objects.append(rowMembers(columns, names, rows, row, binary, dialect));
        JSONWriter writer(true);
        return writer.writeRows(objects) ? writer.text().toUtf8() : QByteArray();
    }
    // The file is for the engine's own client as much as for the program.
    case Format::insert: return inserts(columns, rows, table, dialect.forClientScript(), binary, numbers).toUtf8();
    }
    return {};
}

// formatFromString searches this list, so a format left out of it cannot be found by name.
const QList<Format> &allFormats()
{
    static const QList<Format> formats = {Format::csv, Format::tsv, Format::json, Format::markdown, Format::insert};
    return formats;
}

QString toString(Format format)
{
    switch (format) {
    case Format::csv: return QStringLiteral("CSV");
    case Format::tsv: return QStringLiteral("TSV");
    case Format::json: return QStringLiteral("JSON");
    case Format::markdown: return QStringLiteral("Markdown");
    case Format::insert: return QStringLiteral("SQL INSERT");
    }
    return {};
}

std::optional<Format> formatFromString(QStringView text)
{
    // The match is exact, case included: "CSV" is found and "csv" is not.
    for (const Format format : allFormats()) {
        if (toString(format) == text)
            return format;
    }
    return std::nullopt;
}

// The type picks the reading, and a text that does not fit its type comes back as a string, so the
// value is still there to see.
QJsonValue jsonValue(const Cell &value, const QString &typeName)
{
    if (!value)
        return QJsonValue::Null;
    const QString type = typeName.toLower();
    // Only a boolean's own spellings: SQLite keeps 2, -1 or 'yes' in a BOOLEAN column too,
    // and an array of booleans is no boolean.
    if (type.startsWith(QLatin1String("bool")) && !type.contains(u'[')) {
        // The spellings are compared with their case, so "TRUE" stays a string.
        if (*value == u"t" || *value == u"true" || *value == u"1")
            return true;
        if (*value == u"f" || *value == u"false" || *value == u"0")
            return false;
        return *value;
    }
    if (isNumericType(type) && !type.contains(u'[')) {
        // Integers are tried before doubles so that all 64 bits survive.
        if (const auto integer = parseInteger(*value))
            return QJsonValue(*integer);
        // Beyond double precision, or not finite (NaN, Infinity): the text, as a string.
        if (const auto number = exactDouble(*value))
            return QJsonValue(*number);
    }
    if (isJsonType(type)) {
        // Text that does not parse as JSON falls through to the plain string below.
        if (const std::optional<JsonTree> tree = JsonTree::read(*value))
            return tree->toJsonValue();
    }
    return *value;
}

// Gives one compact object per row. A row that cannot be written leaves an empty string in its
// place, so the positions still match those of `rows`.
QStringList jsonRows(const QList<ColumnMeta> &columns, const QList<ResultRow> &rows, SQLDialect dialect)
{
    const QStringList names = memberNames(columns);
    QStringList texts;
    texts.reserve(rows.size());
    for (const ResultRow &row : rows) {
        JSONWriter writer(false);
        texts.append(writer.writeRow(rowMembers(columns, names, row, dialect)) ? writer.text() : QString());
    }
    return texts;
}

QStringList jsonRows(const QList<ColumnMeta> &columns, const ResultRows &rows, const BinaryCells &binary,
                     SQLDialect dialect)
{
    const QStringList names = memberNames(columns);
    QStringList texts;
    texts.reserve(rows.size());
    for (qsizetype row = 0; row < rows.size(); ++row) {
        JSONWriter writer(false);
        texts.append(writer.writeRow(rowMembers(columns, names, rows, row, binary, dialect)) ? writer.text() : QString());
    }
    return texts;
}

// Unlike utf8(), this is not told which cells are binary or numbers, so INSERT writes each cell
// with the dialect's quoteLiteral.
QString text(Format format, const QList<ColumnMeta> &columns, const QList<ResultRow> &rows,
             const std::optional<TableRef> &table, SQLDialect dialect, bool header)
{
    switch (format) {
    case Format::csv: return delimited(columns, rows, u',', header);
    case Format::tsv: return delimited(columns, rows, u'\t', header);
    case Format::json: return json(columns, rows, dialect);
    case Format::markdown: return markdown(columns, rows, header);
    case Format::insert: return inserts(columns, rows, table, dialect.forClientScript());
    }
    return {};
}

} // namespace marlox::Exporters
