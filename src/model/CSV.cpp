#include "model/CSV.h"

namespace marlox {

void CSV::appendField(QString &out, QStringView field, QChar delimiter)
{
    bool quote = false;
    for (const QChar c : field) {
        if (c == delimiter || c == u'"' || c == u'\n' || c == u'\r') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        out += field;
        return;
    }
    out += u'"';
    for (const QChar c : field) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

void CSV::appendLine(QString &out, const CellRow &fields, QChar delimiter)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += delimiter;
        if (fields.at(i))
            appendField(out, *fields.at(i), delimiter);
    }
    out += u'\n';
}

QString CSV::serialize(const QList<CellRow> &rows, const std::optional<QStringList> &header, QChar delimiter)
{
    QString out;
    if (header) {
        CellRow names;
        for (const QString &name : *header)
            names.append(name);
        appendLine(out, names, delimiter);
    }
    for (const CellRow &row : rows)
        appendLine(out, row, delimiter);
    return out;
}

} // namespace marlox
