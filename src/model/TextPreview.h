#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <limits>

namespace marlox::TextPreview {

// A view lays out at most this much of one value or statement. Laying a text out costs
// about a microsecond a character on the window's thread, at every measure and paint:
// a 10 MB value shown whole holds the window for seconds to minutes. Rows, cells, labels,
// titles, hovers and read-only boxes show the start of a text; copying, "Copy as" and the
// editors take the whole of it.
inline constexpr qsizetype kCharacters = 4096;
inline constexpr qsizetype kLines = 100;
inline constexpr qsizetype kAnyLines = std::numeric_limits<qsizetype>::max();

// The start of a text, and whether the text goes on past it.
struct Head {
    QString text;
    bool shortened = false;

    bool operator==(const Head &) const = default;
};

// The start of `text`: at most `characters` user-perceived characters on at most `lines`
// lines (CR LF, CR or LF ends a line), cut between two characters, never inside one (a
// surrogate pair, a letter with its marks, CR LF). Only the start is read, at most eight
// UTF-16 units a character: a lone character longer than that (a letter under hundreds of
// marks) is cut between two code points.
Head head(QStringView text, qsizetype characters = kCharacters, qsizetype lines = kLines);
// The same for a text already held: a text shown whole is shared, not copied.
Head head(const QString &text, qsizetype characters = kCharacters, qsizetype lines = kLines);
// The same of a stored value's UTF-8 bytes: only their start is decoded.
Head head(QByteArrayView utf8, qsizetype characters = kCharacters, qsizetype lines = kLines);

// What a view lays out of `text` on lines of its own: its start, "…" after it when the
// text goes on.
QString of(const QString &text, qsizetype characters = kCharacters, qsizetype lines = kLines);
// What a row, a cell, a label of one line or a title lays out: the start of `text` with
// each line break and the indent around it, or a run of them, as one space (indented SQL
// would otherwise read as words lost in gaps), "…" after it when the text goes on.
QString oneLine(const QString &text, qsizetype characters = kCharacters);

} // namespace marlox::TextPreview
