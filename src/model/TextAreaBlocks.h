#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace marlox {

// How a multi-line text area holds a value of any length exactly.
//
// A Qt text document lays each of its blocks out whole: a value of 10 MB on one line is
// one block, and laying it out takes the window away for minutes. Nor can a block hold
// every character: CR, LF, U+2029 and two frame marks end a block, and the way back turns
// them all into one kind of line end.
//
// So the area shows a value as blocks of about kBlockLength characters. Inside a block
// every line end (CR LF, CR, LF, U+2028, U+2029, U+FDD0, U+FDD1) is one line separator
// (U+2028), which lays out as a line break; the line end the value uses most goes
// unmarked, any other one is marked with what it stands for. A block ends at a line end
// where one is near, and that line end is then what the boundary stands for; a line
// longer than a block is cut between two user-perceived characters, after a space where
// one is near, and that boundary stands for nothing.
namespace TextAreaBlocks {

inline constexpr QChar kLineMark = QChar::LineSeparator;
inline constexpr qsizetype kBlockLength = 1024;

// The line end `value` uses most in its first kUsualLineEndSample characters (a value
// keeps to one kind of line end, and counting all of 10 MB would hold the window up):
// "\n", "\r\n" or "\r"; "\n" when it has none there.
inline constexpr qsizetype kUsualLineEndSample = 65'536;
QString usualLineEnd(QStringView value);

struct Block {
    // What the boundary before this block stands for: a line end, or "" where a long line
    // was cut. Nothing for the first block.
    QString breakBefore;
    // The block's text, each line end as kLineMark.
    QString shown;
    // Positions in `shown` of the line ends other than the usual one, with what they are.
    QList<std::pair<qsizetype, QString>> marks;

    bool operator==(const Block &) const = default;
};

// Cuts a value into blocks, one at a time, so that a long value can be shown in slices.
class Splitter {
public:
    Splitter(QString value, QString usualLineEnd, qsizetype blockLength = kBlockLength);

    bool atEnd() const { return m_done; }
    // The next block; the first one also for an empty value.
    Block next();
    // How many characters of the value the blocks so far have covered.
    qsizetype position() const { return m_position; }
    qsizetype size() const { return m_value.size(); }

private:
    QString m_value;
    QString m_usual;
    qsizetype m_blockLength;
    qsizetype m_position = 0;
    QString m_pendingBreak;
    bool m_first = true;
    bool m_done = false;
};

} // namespace TextAreaBlocks

} // namespace marlox
