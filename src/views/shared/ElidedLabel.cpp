#include "views/shared/ElidedLabel.h"

#include "views/shared/LayoutCheck.h"
#include "views/shared/PlainText.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace marlox {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    markDeliberatelyElided(this);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_full = text;
    setToolTip(plainToolTip(text));
    elide();
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const
{
    const int full = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_full))) + 1;
    return {full + 2 * margin(), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

namespace {

// How many characters from `from` (forwards or backwards) make `count` whole ones: a
// surrogate pair counts as one.
qsizetype wholeCharacters(const QString &text, qsizetype count, bool fromStart)
{
    if (count <= 0 || count >= text.size())
        return std::clamp<qsizetype>(count, 0, text.size());
    const QChar edge = fromStart ? text.at(count - 1) : text.at(text.size() - count);
    return (fromStart ? edge.isHighSurrogate() : edge.isLowSurrogate()) ? count + 1 : count;
}

} // namespace

QString ElidedLabel::elidedInTheMiddle(const QFontMetrics &metrics, const QString &text, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // Qt takes letters from both ends in pairs and may leave two letters' room unused;
    // each end grows by one letter while the text still fits.
    const QString ellipsis(QChar(0x2026));
    qsizetype left = 0;
    qsizetype right = 0;
    const auto shown = [&](qsizetype l, qsizetype r) { return text.left(l) + ellipsis + text.right(r); };
    for (bool grew = true; grew;) {
        grew = false;
        const qsizetype moreLeft = wholeCharacters(text, left + 1, true);
        if (moreLeft + right < text.size() && metrics.horizontalAdvance(shown(moreLeft, right)) <= width) {
            left = moreLeft;
            grew = true;
        }
        const qsizetype moreRight = wholeCharacters(text, right + 1, false);
        if (left + moreRight < text.size() && metrics.horizontalAdvance(shown(left, moreRight)) <= width) {
            right = moreRight;
            grew = true;
        }
    }
    return shown(left, right);
}

void ElidedLabel::elide()
{
    const int width = contentsRect().width();
    QLabel::setText(m_mode == Qt::ElideMiddle ? elidedInTheMiddle(fontMetrics(), m_full, width)
                                              : fontMetrics().elidedText(m_full, m_mode, width));
}

} // namespace marlox
