#include "views/shared/ElidedLabel.h"

#include "views/shared/LayoutCheck.h"
#include "views/shared/PlainText.h"

#include <QFontMetricsF>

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

void ElidedLabel::elide()
{
    QLabel::setText(fontMetrics().elidedText(m_full, m_mode, contentsRect().width()));
}

} // namespace marlox
