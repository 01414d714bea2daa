#pragma once

#include <QFont>
#include <QList>
#include <QString>

namespace marlox {

// One line of a text wrapped at word boundaries: where it starts in the text and how
// many characters it holds, the blanks it breaks at included.
struct WrappedLine {
    qsizetype start = 0;
    qsizetype length = 0;
};

// The lines `text` takes in `font` at `width`, as Qt lays them out; at most `atMost`
// lines when it is positive, so a long text is not laid out past what is shown.
QList<WrappedLine> wordWrapped(const QFont &font, const QString &text, int width, qsizetype atMost = 0);

} // namespace marlox
