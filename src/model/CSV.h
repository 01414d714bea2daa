#pragma once

#include "model/ResultRows.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace marlox {

// The delimited text of the whole system (exports, the grid's copy, imports): every line
// ends with a line feed, a field holding the delimiter, a double quote, a line feed or a
// carriage return is quoted with its quotes doubled. NULL is an empty field and the
// empty string a quoted one (""), as PostgreSQL's CSV has them, so that the two stay
// apart on their way back in.
struct CSV {
    static QString serialize(const QList<CellRow> &rows, const std::optional<QStringList> &header, QChar delimiter);

    // One line of `serialize`, appended to `out`; for callers that stream many rows.
    static void appendLine(QString &out, const CellRow &fields, QChar delimiter);
    static void appendField(QString &out, QStringView field, QChar delimiter);
    // The same field written from its UTF-8 bytes, which reach `out` unchanged (the
    // delimiter, quote and line ends are ASCII, so they never occur inside a character).
    static void appendField(QByteArray &out, QByteArrayView field, char delimiter);

    // Every record of a delimited text. A quoted empty field ("") is an empty string, an
    // unquoted one a null QString (they compare equal: callers that tell NULL from the
    // empty string ask isNull()). Lenient: an unclosed quote takes the rest of the
    // text, a quote inside an unquoted field opens a quoted part, a lone carriage return
    // outside quotes is dropped. Rows need not have the same length.
    static QList<QStringList> parse(QStringView text, QChar delimiter);

    // The reader behind parse() for text that arrives in pieces (a file read in blocks):
    // records come out as soon as their line ends, whatever the piece boundaries. Code
    // points are compared, never user-perceived characters: a delimiter followed by a
    // combining mark is still a delimiter.
    class Parser {
    public:
        explicit Parser(QChar delimiter) : m_delimiter(delimiter) {}

        // Reads a piece; finished records are appended to `records`.
        void feed(QStringView text, QList<QStringList> &records);
        // The last record, when the text did not end with a line end.
        void finish(QList<QStringList> &records);

        // The same reading keeping nothing: how many records the piece finishes (a file's
        // count without holding its fields). A parser may count after it fed, not before.
        qint64 count(QStringView text);
        // 1 when the text did not end with a line end but with a record, else 0.
        qint64 finishCount();

    private:
        template <bool kKeep>
        void read(QStringView text, QList<QStringList> *records, qint64 *count);
        bool recordStarted() const { return m_started || !m_field.isEmpty() || !m_row.isEmpty(); }
        void endField();
        void endRecord(QList<QStringList> &records);

        QChar m_delimiter;
        QString m_field;
        QStringList m_row;
        bool m_started = false; // counting: the record has a field or a character
        bool m_inQuotes = false;
        // In quotes, a quote was read; the next character decides between an escaped
        // quote and the end of the quoted part.
        bool m_quotePending = false;
    };
};

} // namespace marlox
