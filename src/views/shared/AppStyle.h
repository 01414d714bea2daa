#pragma once

#include <QProxyStyle>

namespace marlox {

// The desktop's style with the few states it loses on a dark palette put back, so that a
// control shows what it is and what state it is in on any ground:
// - a disabled symbol takes the palette's disabled text colour, as its label does;
// - a check box's box and a menu's frame keep an edge of at least 2:1 against the window,
//   base and button colours they stand on (a light palette's menu edge already holds), and
//   a text field's at least 3:1, so that an empty one reads as a field in either palette;
// - a button's label keeps clear of its frame, and a text button's menu arrow stands beside
//   its label, centred in the height, instead of in the button's corner;
// - a dialog's standard buttons show their words without the theme's icons;
// - a message box marks its kind with the program's own symbols, in a shade of their
//   colour that stands out from the box (the theme's yellow triangle and blue disc did not).
class AppStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Over the style named `key` (the one the desktop or QT_STYLE_OVERRIDE chose).
    explicit AppStyle(const QString &key);

    // Puts the program's style over the application's current one.
    static void install();
    // The edge of a text field in `palette`, at rest the style's outline and with the
    // keyboard the accent, moved towards the text colour until it stands out from the
    // window, base and button colours.
    static QColor fieldEdge(const QPalette &palette, bool focused = false);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget = nullptr) const override;
    QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap &pixmap, const QStyleOption *option) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

} // namespace marlox
