#include "model/Exporters.h"

#include "model/BinaryText.h"
#include "model/CSV.h"
#include "model/NumberText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace marlox::Exporters {

namespace {

Cell cellAt(const ResultRow &row, const ColumnMeta &column)
{
    return column.index >= 0 && column.index < row.values.size() ? row.values.at(column.index) : Cell();
}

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
    if (digits.isEmpty())
        return std::nullopt;
    qint64 exponent = 0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        const std::optional<qint64> power = parseInteger(text.sliced(i + 1));
        if (!power || text.sliced(i + 1).isEmpty())
            return std::nullopt;
        exponent = *power;
        i = text.size();
    }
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
    const std::optional<Decimal> written = decimalOf(text);
    if (!written || written != decimalOf(shortestText(*number)))
        return std::nullopt;
    return number;
}

// JSON as the export writes it: keys sorted, slashes left alone, and either compact or
// pretty with two spaces per level and " : " between a key and its value. Refuses
// numbers that JSON cannot hold.
class JSONWriter {
public:
    explicit JSONWriter(bool pretty) : m_pretty(pretty) {}

    bool write(const QJsonValue &value, int depth = 0)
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
            return writeArray(value.toArray(), depth);
        case QJsonValue::Object:
            return writeObject(value.toObject(), depth);
        }
        return false;
    }

    QString text() const { return m_out; }

private:
    void newline(int depth)
    {
        if (!m_pretty)
            return;
        m_out += u'\n';
        m_out += QString(depth * 2, u' ');
    }

    bool writeArray(const QJsonArray &array, int depth)
    {
        m_out += u'[';
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i > 0)
                m_out += u',';
            newline(depth + 1);
            if (!write(array.at(i), depth + 1))
                return false;
        }
        if (!array.isEmpty())
            newline(depth);
        m_out += u']';
        return true;
    }

    bool writeObject(const QJsonObject &object, int depth)
    {
        m_out += u'{';
        bool first = true;
        for (auto it = object.begin(); it != object.end(); ++it) { // QJsonObject keeps keys sorted
            if (!first)
                m_out += u',';
            first = false;
            newline(depth + 1);
            writeString(it.key());
            m_out += m_pretty ? u" : " : u":";
            if (!write(it.value(), depth + 1))
                return false;
        }
        if (!object.isEmpty())
            newline(depth);
        m_out += u'}';
        return true;
    }

    void writeString(const QString &text)
    {
        m_out += u'"';
        for (const QChar c : text) {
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
    QString m_out;
};

QJsonObject rowObject(const QList<ColumnMeta> &columns, const ResultRow &row)
{
    QJsonObject object;
    for (const ColumnMeta &column : columns)
        object.insert(column.name, jsonValue(cellAt(row, column), column.typeName)); // a later same name wins
    return object;
}

// A binary cell as a JSON string of its bytes in base64; other cells as jsonValue().
QJsonObject rowObject(const QList<ColumnMeta> &columns, const ResultRows &rows, qsizetype row, const BinaryCells &binary)
{
    QJsonObject object;
    for (const ColumnMeta &column : columns) {
        if (const std::optional<QByteArray> bytes = binary.bytes(rows, row, column.index))
            object.insert(column.name, QString::fromLatin1(bytes->toBase64()));
        else
            object.insert(column.name, jsonValue(column.index >= 0 ? rows.value(row, column.index) : Cell(), column.typeName));
    }
    return object;
}

// A table row is one line: each line end, CRLF, LF or CR alike, becomes one space.
QString markdownText(const QString &text)
{
    QString out = text;
    out.replace(u'|', QStringLiteral("\\|"));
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
        CellRow names;
        for (const ColumnMeta &column : columns)
            names.append(column.name);
        CSV::appendLine(out, names, delimiter);
    }
    CellRow fields;
    for (const ResultRow &row : rows) {
        fields.clear();
        for (const ColumnMeta &column : columns)
            fields.append(cellAt(row, column));
        CSV::appendLine(out, fields, delimiter);
    }
    return out;
}

QString json(const QList<ColumnMeta> &columns, const QList<ResultRow> &rows)
{
    QJsonArray array;
    for (const ResultRow &row : rows)
        array.append(rowObject(columns, row));
    JSONWriter writer(true);
    return writer.write(array) ? writer.text() : QString();
}

QString markdown(const QList<ColumnMeta> &columns, const QList<ResultRow> &rows, bool header)
{
    QString out;
    if (header) {
        QStringList names;
        for (const ColumnMeta &column : columns)
            names.append(markdownText(column.name));
        appendMarkdownLine(out, names);
        out += u'|';
        for (qsizetype i = 0; i < columns.size(); ++i)
            out += QStringLiteral(" --- |");
        out += u'\n';
    }
    for (const ResultRow &row : rows) {
        QStringList cells;
        for (const ColumnMeta &column : columns) {
            const Cell value = cellAt(row, column);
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
    return QStringLiteral("INSERT INTO ") + target + QStringLiteral(" (") + names.join(QStringLiteral(", "))
        + QStringLiteral(") VALUES (");
}

QString inserts(const QList<ColumnMeta> &columns, const QList<ResultRow> &rows, const std::optional<TableRef> &table,
                SQLDialect dialect)
{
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

// Binary cells become the dialect's binary literal of their bytes.
QString inserts(const QList<ColumnMeta> &columns, const ResultRows &rows, const std::optional<TableRef> &table,
                SQLDialect dialect, const BinaryCells &binary)
{
    const QString head = insertHead(columns, table, dialect);
    QString out;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        out += head;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (i > 0)
                out += QStringLiteral(", ");
            const qint64 index = columns[i].index;
            if (const std::optional<QByteArray> bytes = binary.bytes(rows, row, index))
                out += BinaryText::sqlLiteral(dialect, *bytes);
            else
                dialect.appendLiteral(out, index >= 0 ? rows.value(row, index) : Cell());
        }
        out += QStringLiteral(");\n");
    }
    return out;
}

std::optional<QByteArrayView> storedCell(const ResultRows &rows, qsizetype row, const ColumnMeta &column)
{
    return column.index >= 0 ? rows.utf8(row, column.index) : std::nullopt;
}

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

QByteArray utf8(Format format, const QList<ColumnMeta> &columns, const ResultRows &rows,
                const std::optional<TableRef> &table, SQLDialect dialect, bool header, const BinaryCells &binary)
{
    switch (format) {
    case Format::csv: return delimitedUtf8(columns, rows, binary, ',', header);
    case Format::tsv: return delimitedUtf8(columns, rows, binary, '\t', header);
    case Format::markdown: return markdownUtf8(columns, rows, binary, header);
    case Format::json: {
        QJsonArray array;
        for (qsizetype row = 0; row < rows.size(); ++row)
            array.append(rowObject(columns, rows, row, binary));
        JSONWriter writer(true);
        return writer.write(array) ? writer.text().toUtf8() : QByteArray();
    }
    case Format::insert: return inserts(columns, rows, table, dialect, binary).toUtf8();
    }
    return {};
}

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
    for (const Format format : allFormats()) {
        if (toString(format) == text)
            return format;
    }
    return std::nullopt;
}

QJsonValue jsonValue(const Cell &value, const QString &typeName)
{
    if (!value)
        return QJsonValue::Null;
    const QString type = typeName.toLower();
    if (type.startsWith(QLatin1String("bool")))
        return *value == u"t" || *value == u"true" || *value == u"1";
    if (isNumericType(type) && !type.contains(u'[')) {
        if (const auto integer = parseInteger(*value))
            return QJsonValue(*integer);
        // Beyond double precision, or not finite (NaN, Infinity): the text, as a string.
        if (const auto number = exactDouble(*value))
            return QJsonValue(*number);
    }
    if (type.startsWith(QLatin1String("json"))) {
        // Wrapped in an array so that a scalar document parses too; exactly one element.
        QJsonParseError error;
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray("[") + value->toUtf8() + QByteArray("]"), &error);
        if (error.error == QJsonParseError::NoError && document.isArray() && document.array().size() == 1)
            return document.array().first();
    }
    return *value;
}

QStringList jsonRows(const QList<ColumnMeta> &columns, const QList<ResultRow> &rows)
{
    QStringList texts;
    texts.reserve(rows.size());
    for (const ResultRow &row : rows) {
        JSONWriter writer(false);
        texts.append(writer.write(rowObject(columns, row)) ? writer.text() : QString());
    }
    return texts;
}

QStringList jsonRows(const QList<ColumnMeta> &columns, const ResultRows &rows, const BinaryCells &binary)
{
    QStringList texts;
    texts.reserve(rows.size());
    for (qsizetype row = 0; row < rows.size(); ++row) {
        JSONWriter writer(false);
        texts.append(writer.write(rowObject(columns, rows, row, binary)) ? writer.text() : QString());
    }
    return texts;
}

QString text(Format format, const QList<ColumnMeta> &columns, const QList<ResultRow> &rows,
             const std::optional<TableRef> &table, SQLDialect dialect, bool header)
{
    switch (format) {
    case Format::csv: return delimited(columns, rows, u',', header);
    case Format::tsv: return delimited(columns, rows, u'\t', header);
    case Format::json: return json(columns, rows);
    case Format::markdown: return markdown(columns, rows, header);
    case Format::insert: return inserts(columns, rows, table, dialect);
    }
    return {};
}

} // namespace marlox::Exporters
