/*
 * Paints one line of the message log as a time, a mark and wrapped text, and tells the view how
 * tall that row must be. Painting, the size hint and the list of shown lines all take their
 * geometry from columns(), which wraps the text to the width left beside the time and the mark.
 * They agree only while they are given the same row width and text, so a change to the layout
 * belongs there.
 */
#include "views/bottom/MessageRowDelegate.h"

#include "views/bottom/BottomParts.h"
#include "views/bottom/MessageLogModel.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SystemColors.h"

#include <QApplication>
#include <QStyle>
#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>

namespace marlox {

namespace {

constexpr int kGap = 8;
constexpr int kPadding = 4;

// The information mark's colour: the text's, a little softer, and opaque. The translucent
// secondary grey the time uses thinned the mark's fine strokes to 1.6:1 on the rows.
QColor infoInk(const QPalette &palette)
{
    return SystemColors::over(SystemColors::withAlpha(palette.color(QPalette::Text), 0.75),
                              palette.color(QPalette::Base));
}

int timeWidth()
{
    // Wide enough for the longest time of the locale, whatever the hour.
    const QDateTime sample(QDate(2000, 1, 1), QTime(22, 58, 58));
    return QFontMetrics(Fonts::caption()).horizontalAdvance(MessageRowDelegate::timeText(sample)) + 2;
}

int symbolSide()
{
    return QFontMetrics(Fonts::caption()).height();
}

QStringList wrapped(const QString &text, int width)
{
    QTextOption wrapping;
    // Breaks between words where it can, and inside a word too long for the width, so a long token
    // does not run out of the row.
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList lines;
    for (const QString &paragraph : text.split(u'\n')) {
        const qsizetype before = lines.size();
        QTextLayout layout(paragraph, Fonts::fixed(12));
        layout.setTextOption(wrapping);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides how much text the line takes, so it must be set before the start
            // and length are read.
            line.setLineWidth(width);
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        // Each paragraph yields at least one line, so "a\n\nb" becomes "a", an empty line and "b",
        // and the gap keeps its height.
        if (lines.size() == before) // an empty line between paragraphs
            lines.append(QString());
    }
    return lines;
}

} // namespace

QString MessageRowDelegate::timeText(const QDateTime &at)
{
    // The locale's short time (12 or 24 hours, its own day-period marker) with seconds.
    const QLocale locale;
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // "HH:mm" becomes "HH:mm:ss"; a format that already has seconds is left alone.
    if (!format.contains(QStringLiteral("ss")))
        format.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return locale.toString(at.toLocalTime().time(), format);
}

QStringList MessageRowDelegate::shownLines(const QRect &row, const QString &text)
{
    return columns(row, text).lines;
}

// Lays the parts out from left to right. QRect::right() is the last pixel inside, hence the + 1
// before each gap. In a row 400 wide starting at 0, with a time 60 wide and a mark of 14, the time
// starts at 8, the mark at 76 and the text at 98, which leaves it 293.
MessageRowDelegate::Columns MessageRowDelegate::columns(const QRect &row, const QString &text)
{
    const QRect area = row.adjusted(kPadding * 2, kPadding, -kPadding * 2, -kPadding);
    Columns columns;
    columns.time = QRect(area.topLeft(), QSize(timeWidth(), QFontMetrics(Fonts::caption()).height()));
    columns.symbol = QRect(QPoint(columns.time.right() + 1 + kGap, area.top()), QSize(symbolSide(), symbolSide()));
    const int textLeft = columns.symbol.right() + 1 + kGap;
    // Keeps a usable wrapping width in a very narrow or empty row; the text rectangle may then
    // reach past the row.
    const int textWidth = qMax(40, area.right() - textLeft);
    columns.lines = wrapped(text, textWidth);
    const int height = int(columns.lines.size()) * QFontMetrics(Fonts::fixed(12)).lineSpacing();
    columns.text = QRect(textLeft, area.top(), textWidth, height);
    return columns;
}

void MessageRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The style draws just the panel behind the item, including its selection; time, mark and text
    // are painted over it below.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    const QString text = index.data(Qt::DisplayRole).toString();
    const bool isError = index.data(MessageLogModel::errorRole).toBool();
    const Columns at = columns(option.rect, text);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor ink = selected ? option.palette.color(QPalette::HighlightedText) : option.palette.color(QPalette::Text);

    painter->save();
    painter->setFont(Fonts::caption());
    painter->setPen(selected ? ink : SystemColors::secondaryText(widget));
    painter->drawText(at.time, Qt::AlignLeft | Qt::AlignTop,
                      timeText(index.data(MessageLogModel::timeRole).toDateTime()));

    // The mark keeps its colour in a selected row, unlike the time and the text, which switch to
    // the highlighted ink.
    const QIcon symbol = isError ? Icons::coloured(QStringLiteral("xmark.circle.fill"), SystemColors::red())
                                 : Icons::coloured(QStringLiteral("info.circle"), infoInk(option.palette));
    symbol.paint(painter, at.symbol);

    painter->setFont(Fonts::fixed(12));
    painter->setPen(ink);
    const int lineSpacing = QFontMetrics(Fonts::fixed(12)).lineSpacing();
    QRect line(at.text.topLeft(), QSize(at.text.width(), lineSpacing));
    for (const QString &shown : at.lines) {
        // The lines are already broken to the width, so each is drawn as a single line and not
        // wrapped again.
        painter->drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
        line.translate(0, lineSpacing);
    }
    painter->restore();
}

// The height depends on the width in option.rect: an empty rectangle wraps at the minimum of 40
// and gives a much taller row. Three text lines spaced 15 apart beside a time 13 high give 45 + 8
// = 53.
QSize MessageRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Columns at = columns(option.rect, index.data(Qt::DisplayRole).toString());
    const int height = qMax(at.time.height(), at.text.height()) + kPadding * 2;
    return QSize(at.text.right() + kPadding * 2, height);
}

} // namespace marlox
