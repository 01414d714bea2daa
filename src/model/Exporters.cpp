#include "model/Exporters.h"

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

QString markdownText(const QString &text)
{
    QString out = text;
    out.replace(u'|', QStringLiteral("\\|"));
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

QString inserts(const QList<ColumnMeta> &columns, const QList<ResultRow> &rows, const std::optional<TableRef> &table,
                SQLDialect dialect)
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
    const QString head = QStringLiteral("INSERT INTO ") + target + QStringLiteral(" (") + names.join(QStringLiteral(", "))
                         + QStringLiteral(") VALUES (");
    QString out;
    for (const ResultRow &row : rows) {
        QStringList literals;
        for (const ColumnMeta &column : columns)
            literals.append(dialect.quoteLiteral(cellAt(row, column)));
        out += head + literals.join(QStringLiteral(", ")) + QStringLiteral(");\n");
    }
    return out;
}

} // namespace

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
        if (const auto number = parseDouble(*value))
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
