/*
 * Sizes a word-wrapped plain text label to its longest line, within its maximum size, taking the
 * height from the width so found.
 */
#include "views/shared/FittedLabel.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace marlox {

FittedLabel::FittedLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

QSize FittedLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal longest = 0;
    for (const QString &line : text().split(u'\n'))
        longest = std::max(longest, metrics.horizontalAdvance(line));
    const QMargins margins = contentsMargins();
    const int around = margins.left() + margins.right() + 2 * margin();
    // Rounding up and the extra pixel keep the longest line from wrapping: 100.2 becomes 102, plus
    // margins.
    const int width = std::min(maximumWidth(), int(std::ceil(longest)) + 1 + around);
    return {width, std::min(maximumHeight(), heightForWidth(width))};
}

} // namespace marlox
