#include "views/shared/AppStyle.h"

#include "views/shared/Icons.h"
#include "views/shared/SystemColors.h"

#include <QApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOption>
#include <QTextEdit>

#include <algorithm>

namespace marlox {

namespace {

// What a symbol needs to be seen by its shape is 2:1, and an edge is read the same way.
// Edges are drawn a little stronger, so they hold on grounds a shade off the palette's
// own: a group box's tint, a menu's lifted fill, alternate rows.
constexpr double kEdgeContrast = 2.3;
// A text field's edge is all that tells it from a label with grey words in it: the 3:1 of
// a control's boundary, drawn a little stronger for the grounds a shade off the window's
// (the sidebar's grey, a popover's fill).
constexpr double kFieldEdgeContrast = 3.4;

// The outline the Fusion style draws around boxes, and the edge of its menus.
QColor styleOutline(const QPalette &palette)
{
    return palette.color(QPalette::Window).darker(140);
}

QColor styleMenuEdge(const QPalette &palette)
{
    return palette.color(QPalette::Window).darker(160);
}

bool standsOut(const QColor &edge, const QPalette &palette, double contrast)
{
    for (const QPalette::ColorRole ground : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        if (SystemColors::contrastRatio(edge, palette.color(ground)) < contrast)
            return false;
    }
    return true;
}

// `preferred`, moved towards the text colour just until it stands out at `contrast` from
// every ground a control may stand on: the window, the base of lists and panes, and the
// button colour of bars.
QColor readableEdge(const QColor &preferred, const QPalette &palette, double contrast = kEdgeContrast)
{
    const QColor text = palette.color(QPalette::WindowText);
    QColor edge = preferred;
    for (int step = 1; step <= 20 && !standsOut(edge, palette, contrast); ++step) {
        const qreal share = step / 20.0;
        edge = QColor::fromRgbF(float(preferred.redF() + (text.redF() - preferred.redF()) * share),
                                float(preferred.greenF() + (text.greenF() - preferred.greenF()) * share),
                                float(preferred.blueF() + (text.blueF() - preferred.blueF()) * share));
    }
    return edge;
}

// Draws a one-pixel edge along `rect` as the Fusion style does, on the pixel grid.
void drawEdge(QPainter &painter, const QRect &rect, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(0.5, 0.5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(colour);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

// A multi-line text box the user types in.
bool typesText(const QWidget *widget)
{
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *rich = qobject_cast<const QTextEdit *>(widget))
        return !rich->isReadOnly();
    return false;
}

// The room either side of a button's label: the desktop's buttons keep about this much
// between their label and their frame.
constexpr int kLabelInset = 10;
// Between a label and the menu arrow after it.
constexpr int kArrowGap = 4;

// A tool button showing its label whose menu opens on a press: the style would put the
// arrow in its corner, over the label's room.
bool labelWithCornerArrow(const QStyleOptionToolButton &button)
{
    return (button.features & QStyleOptionToolButton::HasMenu) && !(button.features & QStyleOptionToolButton::MenuButtonPopup)
        && button.toolButtonStyle != Qt::ToolButtonIconOnly && !button.text.isEmpty();
}

} // namespace

AppStyle::AppStyle(const QString &key) : QProxyStyle(key) {}

QColor AppStyle::fieldEdge(const QPalette &palette, bool focused)
{
    // A selection colour deepened for its white text is a dark blue on a dark palette.
    return readableEdge(focused ? palette.color(QPalette::Highlight) : styleOutline(palette), palette,
                        kFieldEdgeContrast);
}

void AppStyle::install()
{
    if (qobject_cast<AppStyle *>(QApplication::style()))
        return;
    // The proxy makes a style of its own by name; the application's current one is
    // deleted when it is replaced, so it cannot serve as the base.
    QApplication::setStyle(new AppStyle(QApplication::style()->name()));
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    switch (element) {
    case PE_IndicatorCheckBox: {
        // A focus ring drawn by keyboard focus is the edge then.
        if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange))
            return;
        const QColor preferred = styleOutline(option->palette).lighter(110);
        const QColor edge = readableEdge(preferred, option->palette);
        if (edge != preferred)
            drawEdge(*painter, option->rect, edge);
        return;
    }
    case PE_IndicatorRadioButton: {
        if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange))
            return;
        const QColor preferred = styleOutline(option->palette).lighter(110);
        const QColor edge = readableEdge(preferred, option->palette);
        if (edge == preferred)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(edge, 1.0));
        painter->drawEllipse(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        painter->restore();
        return;
    }
    case PE_FrameLineEdit: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->translate(0.5, 0.5);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(fieldEdge(option->palette, option->state.testFlag(State_HasFocus)));
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0, 0, -1, -1), 2, 2);
        painter->restore();
        return;
    }
    case PE_Frame:
        // A text box the user types in is edged as a field; one that only shows a text is not.
        if (typesText(widget))
            drawEdge(*painter, option->rect, fieldEdge(option->palette));
        return;
    case PE_PanelMenu: {
        const QColor preferred = styleMenuEdge(option->palette);
        const QColor edge = readableEdge(preferred, option->palette);
        if (edge != preferred)
            drawEdge(*painter, option->rect, edge);
        return;
    }
    default:
        return;
    }
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                 const QWidget *widget) const
{
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_PushButton) {
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        if (button && !button->text.isEmpty())
            result.setWidth(std::max(result.width(), size.width() + 2 * kLabelInset));
    } else if (type == CT_ToolButton) {
        const auto *button = qstyleoption_cast<const QStyleOptionToolButton *>(option);
        if (button && button->toolButtonStyle != Qt::ToolButtonIconOnly && !button->text.isEmpty()) {
            const int arrow = labelWithCornerArrow(*button)
                ? pixelMetric(PM_MenuButtonIndicator, option, widget) + kArrowGap
                : 0;
            result.setWidth(std::max(result.width(), size.width() + arrow + 2 * kLabelInset));
        }
    }
    return result;
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                  const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionToolButton *>(option);
    if (control != CC_ToolButton || !button || !labelWithCornerArrow(*button)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The frame as for a button without a menu, then the label in the room left of the
    // arrow, then the arrow centred in the height.
    QStyleOptionToolButton frame = *button;
    frame.features &= ~QStyleOptionToolButton::HasMenu;
    frame.text.clear();
    frame.icon = QIcon();
    QProxyStyle::drawComplexControl(control, &frame, painter, widget);

    const int arrowSide = pixelMetric(PM_MenuButtonIndicator, option, widget);
    const QRect inside = subControlRect(control, &frame, SC_ToolButton, widget);
    QStyleOptionToolButton label = *button;
    label.rect = inside.adjusted(0, 0, -(arrowSide + kArrowGap), 0);
    drawControl(CE_ToolButtonLabel, &label, painter, widget);

    QStyleOption arrow = *button;
    arrow.rect = QRect(inside.right() - kLabelInset / 2 - arrowSide + 1, inside.center().y() - arrowSide / 2, arrowSide,
                       arrowSide);
    drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
}

QPixmap AppStyle::generatedIconPixmap(QIcon::Mode mode, const QPixmap &pixmap, const QStyleOption *option) const
{
    if (mode != QIcon::Disabled || pixmap.isNull())
        return QProxyStyle::generatedIconPixmap(mode, pixmap, option);
    // A disabled symbol fades as its label does, in the palette's disabled text colour:
    // the style's own greying keeps a light symbol light on a dark palette.
    const QPalette palette = option ? option->palette : QApplication::palette();
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), palette.color(QPalette::Disabled, QPalette::ButtonText));
    painter.end();
    QPixmap faded = QPixmap::fromImage(image);
    faded.setDevicePixelRatio(pixmap.devicePixelRatio());
    return faded;
}

QIcon AppStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option, const QWidget *widget) const
{
    const auto mark = [&](const QString &name, const QColor &colour) {
        const QPalette &palette = widget ? widget->palette() : QApplication::palette();
        return Icons::coloured(name, SystemColors::seenOn(colour, palette.color(QPalette::Window)));
    };
    switch (standardIcon) {
    case SP_MessageBoxWarning:
        return mark(QStringLiteral("exclamationmark.triangle"), SystemColors::orange());
    case SP_MessageBoxCritical:
        return mark(QStringLiteral("xmark.octagon.fill"), SystemColors::red());
    case SP_MessageBoxInformation:
        return mark(QStringLiteral("info.circle.fill"), SystemColors::blue());
    default:
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                        QStyleHintReturn *returnData) const
{
    // The standard dialog buttons' icons come from the icon theme of the light desktop
    // whatever the palette (a dark glyph on a dark button), and only some buttons of a
    // box have one: the buttons say what they do in words.
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace marlox
