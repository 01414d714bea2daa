/*
 * Writes rows as delimited text and reads such text back, keeping NULL apart from the empty
 * string: NULL is written as nothing, the empty string as "". The reader is a state machine that
 * can take its input in pieces: feed() or count() for each piece, then finish() or finishCount()
 * once for a last record without a line feed. The open field, the open record and the quote state
 * live in the parser between calls.
 */
#include "model/CSV.h"

namespace marlox {

namespace {

bool needsQuotes(QStringView field, QChar delimiter)
{
    for (const QChar c : field) {
        if (c == delimiter || c == u'"' || c == u'\n' || c == u'\r')
            return true;
    }
    return false;
}

} // namespace

void CSV::appendField(QString &out, QStringView field, QChar delimiter)
{
    if (field.isEmpty()) {
        out += QStringLiteral("\"\"");
        return;
    }
    if (!needsQuotes(field, delimiter)) {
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

void CSV::appendField(QByteArray &out, QByteArrayView field, char delimiter)
{
    // Comparing single bytes works for UTF-8, whose multi-byte characters contain no ASCII bytes;
    // the delimiter has to be ASCII for that. Empty fields are quoted as in the QString overload.
    const bool quote = field.isEmpty() || std::any_of(field.begin(), field.end(), [delimiter](char c) {
        return c == delimiter || c == '"' || c == '\n' || c == '\r';
    });
    if (!quote) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        // A quote inside the field is doubled: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void CSV::appendLine(QString &out, const CellRow &fields, QChar delimiter)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += delimiter;
        // A NULL adds nothing between its delimiters: the row a, NULL, empty string comes out as
        // a,,"" and a line feed.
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

QList<QStringList> CSV::parse(QStringView text, QChar delimiter)
{
    QList<QStringList> records;
    Parser parser(delimiter);
    parser.feed(text, records);
    parser.finish(records);
    return records;
}

// ---- the reader

void CSV::Parser::endField()
{
    m_row.append(std::move(m_field));
    // Back to a null string, not just an empty one: a field that gets no text and no quotes stays
    // null, which is how a missing value is told from "".
    m_field = QString();
}

void CSV::Parser::endRecord(QList<QStringList> &records)
{
    endField();
    const qsizetype width = m_row.size();
    records.append(std::move(m_row));
    // Records are mostly as wide as the one before: one allocation each, not a few.
    m_row = QStringList();
    m_row.reserve(width);
}

void CSV::Parser::feed(QStringView text, QList<QStringList> &records)
{
    read<true>(text, &records, nullptr);
}

// Returns only the records that ended within this piece; one still open is left to the next piece
// or to finishCount(). For "1\n2" this gives 1 and finishCount() adds 1.
qint64 CSV::Parser::count(QStringView text)
{
    qint64 records = 0;
    read<false>(text, nullptr, &records);
    return records;
}

// One reader for both: kKeep builds the fields and records, otherwise only whether the
// current record has begun and how many ended is tracked.
template <bool kKeep>
void CSV::Parser::read(QStringView text, QList<QStringList> *records, qint64 *count)
{
    qsizetype runStart = -1; // a run of plain characters, appended in one go
    // Must run before any character that is not plain is handled, and at the end of the piece,
    // because runStart is an index into this `text` and means nothing in the next one.
    const auto flushRun = [&](qsizetype end) {
        if (runStart >= 0) {
            if constexpr (kKeep)
                m_field += text.sliced(runStart, end - runStart);
            else
                m_started = true;
            runStart = -1;
        }
    };
    const auto fieldEnds = [&] {
        if constexpr (kKeep)
            endField();
        else
            m_started = true;
    };
    const auto recordEnds = [&] {
        if constexpr (kKeep) {
            endRecord(*records);
        } else {
            ++*count;
            m_started = false;
            // Drops what an earlier feed() may have kept of this record, so that it does not count
            // towards the next one.
            m_field.clear();
            m_row.clear();
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A quote inside a quoted part is ambiguous until the next character is seen, which may
        // come only with the next piece. In "a""b" the second quote waits, the third makes it a
        // literal quote, and b goes on inside the quotes.
        if (m_quotePending) {
            m_quotePending = false;
            if (c == u'"') {
                if constexpr (kKeep)
                    m_field += u'"';
                else
                    m_started = true;
                continue;
            }
            m_inQuotes = false; // the quote closed the quoted part; c is read unquoted below
        }
        if (m_inQuotes) {
            if (c == u'"') {
                flushRun(i);
                m_quotePending = true;
            } else if (runStart < 0) {
                runStart = i;
            }
            // Delimiters and line ends never reach the tests below while a quoted part is open, so
            // they become part of the field.
            continue;
        }
        if (c == u'"') {
            flushRun(i);
            m_inQuotes = true;
            if constexpr (kKeep) {
                if (m_field.isNull())
                    m_field = QStringLiteral(""); // quoted: the empty string, not a missing value
            }
        } else if (c == m_delimiter) {
            flushRun(i);
            fieldEnds();
        } else if (c == u'\r') {
            flushRun(i); // dropped; with a following line feed the pair ends the record
        } else if (c == u'\n') {
            flushRun(i);
            // An empty line ends a record too, with one null field, which is how a row of a single
            // NULL was written.
            recordEnds();
        } else if (runStart < 0) {
            runStart = i;
        }
    }
    // Text up to the end of the piece moves into the parser, and the field goes on with the next
    // piece.
    flushRun(text.size());
}

void CSV::Parser::finish(QList<QStringList> &records)
{
    // The quote state is reset so that the parser can begin a new text; a quoted part left open
    // simply ends here.
    m_quotePending = false;
    m_inQuotes = false;
    if (!m_field.isEmpty() || !m_row.isEmpty())
        endRecord(records);
}

qint64 CSV::Parser::finishCount()
{
    m_quotePending = false;
    m_inQuotes = false;
    // Asked before the state is cleared, since the answer depends on it.
    const bool started = recordStarted();
    m_started = false;
    m_field.clear();
    m_row.clear();
    return started ? 1 : 0;
}

} // namespace marlox
