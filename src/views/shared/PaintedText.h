#pragma once

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

class QImage;
class QWidget;

namespace marlox::PaintedText {

// A text a widget paints, and the box of its window that holds it.
struct Shown {
    QString text;
    QFont font;
    QRect box; // in the window's coordinates
};

// The texts `widget` paints and where in `window`: a label's text, a button's label
// (beside its symbol, inside its frame), the items of a list, table or tree in view
// (picked ones too) and the marked or selected stretches of a text box.
QList<Shown> textsOf(const QWidget *widget, const QWidget *window);

// How far `shown` stands out in the window's picture `shot`: the contrast of its ink
// against the colour most of its box shows. The ink is read from the pixel that differs
// most from that ground; a glyph's stroke may cover no pixel wholly (short words of thin
// strokes), so that pixel is taken as far from the ground as the fullest pixel of the same
// text drawn alone in the same font is covered. 1 where the box shows one colour only.
double contrastIn(const QImage &shot, const Shown &shown);

} // namespace marlox::PaintedText
