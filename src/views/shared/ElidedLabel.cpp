#include "views/shared/ElidedLabel.h"

#include "model/TextPreview.h"
#include "views/shared/PathField.h"
#include "views/shared/PlainText.h"
#include "views/shared/WidgetFacts.h"
#include "views/shared/WordWrap.h"

#include <QAction>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace marlox {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    WidgetFacts::setShortenedOnPurpose(*this);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_full = text;
    m_laidOut = TextPreview::oneLine(text);
    setToolTip(plainToolTip(text));
    elide();
    updateGeometry();
}

void ElidedLabel::setShorterTexts(const QStringList &texts)
{
    m_shorter = texts;
    elide();
}

bool ElidedLabel::fitsWhole(const QString &text, int width) const
{
    if (m_lines == 1)
        return fontMetrics().horizontalAdvance(text) <= width;
    return !fittedInLines(font(), text, width, m_lines).contains(QChar(0x2026));
}

QString ElidedLabel::textFor(int width) const
{
    if (m_shorter.isEmpty() || fitsWhole(m_laidOut, width))
        return m_laidOut;
    for (const QString &shorter : m_shorter) {
        if (fitsWhole(shorter, width))
            return shorter;
    }
    return m_shorter.last();
}

void ElidedLabel::setMaximumLines(int lines)
{
    m_lines = std::max(1, lines);
    elide();
    updateGeometry();
}

void ElidedLabel::setShowsPath(bool showsPath)
{
    m_showsPath = showsPath;
    elide();
}

QSize ElidedLabel::sizeHint() const
{
    // The contents margins stand around the text: left out, they took its room, and a
    // label padded on every side drew no line at all.
    const QMargins around = contentsMargins();
    const int sides = 2 * margin() + around.left() + around.right();
    const int full = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_laidOut))) + 1 + sides;
    if (m_lines == 1)
        return {full, QLabel::sizeHint().height()};
    // As many lines as the most width it may have needs: a label held to a column (a
    // form's) asks for the lines it wraps into there.
    const int room = std::max(1, std::min(full, maximumWidth()) - sides);
    const int atMostWidth =
        linesHeight(fittedInLines(font(), m_laidOut, room, m_lines)) + 2 * margin() + around.top() + around.bottom();
    return {full, std::max(atMostWidth, minimumSizeHint().height())};
}

int ElidedLabel::linesHeight(const QString &lines) const
{
    return fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft, lines).height();
}

QSize ElidedLabel::minimumSizeHint() const
{
    if (m_lines == 1)
        return {0, QLabel::minimumSizeHint().height()};
    // The lines it shows at its present width: a layout that gave it one line grows it.
    const QMargins around = contentsMargins();
    return {0, linesHeight(text().isEmpty() ? QStringLiteral(" ") : text()) + 2 * margin() + around.top()
                   + around.bottom()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::setCopiesWholeText()
{
    if (m_copiesWhole)
        return;
    m_copiesWhole = true;
    setFocusPolicy(Qt::ClickFocus);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *copy = new QAction(tr("Copy"), this);
    copy->setObjectName(QStringLiteral("copyWholeText"));
    connect(copy, &QAction::triggered, this, &ElidedLabel::copyWholeText);
    addAction(copy);
}

void ElidedLabel::keyPressEvent(QKeyEvent *event)
{
    if (m_copiesWhole && event->matches(QKeySequence::Copy)) {
        copyWholeText();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ElidedLabel::copyWholeText() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_full);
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

QString ElidedLabel::fittedInLines(const QFont &font, const QString &text, int width, int lines)
{
    const QFontMetrics metrics(font);
    QStringList shown;
    for (const WrappedLine &line : wordWrapped(font, text, width, lines)) {
        // The last line allowed takes the rest of the text, shortened in its middle when
        // longer: the name's start and its end (often the engine's) stay.
        if (shown.size() == lines - 1) {
            shown.append(elidedInTheMiddle(metrics, text.mid(line.start).trimmed(), width));
            break;
        }
        // A word wider than the line is cut at the line's end.
        shown.append(metrics.elidedText(text.mid(line.start, line.length).trimmed(), Qt::ElideRight, width));
    }
    return shown.join(u'\n');
}

void ElidedLabel::elide()
{
    const int width = contentsRect().width();
    const QString source = textFor(width);
    if (m_lines > 1) {
        const QString shown = fittedInLines(font(), source, width, m_lines);
        if (shown != text()) {
            const bool otherLines = shown.count(u'\n') != text().count(u'\n');
            QLabel::setText(shown);
            if (otherLines)
                updateGeometry();
        }
        return;
    }
    if (m_showsPath)
        QLabel::setText(PathField::shortenedPath(fontMetrics(), source, width));
    else
        QLabel::setText(m_mode == Qt::ElideMiddle ? elidedInTheMiddle(fontMetrics(), source, width)
                                                  : fontMetrics().elidedText(source, m_mode, width));
}

} // namespace marlox
