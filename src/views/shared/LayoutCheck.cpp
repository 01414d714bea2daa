#include "views/shared/LayoutCheck.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QHash>
#include <QSet>
#include <QSplitter>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionFrame>
#include <QLayout>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QComboBox>
#include <QAbstractSpinBox>
#include <QTabBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include "views/shared/ElidedLabel.h"
#include "views/shared/ErrorBanner.h"
#include "views/shared/FlipRow.h"
#include "views/shared/PaintedText.h"
#include "views/shared/PathField.h"
#include "views/shared/SheetPlacement.h"
#include "views/shared/Spinner.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace marlox {

namespace {

const char kElidedOnPurpose[] = "marloxElidedOnPurpose";
const char kSidewaysOnPurpose[] = "marloxSidewaysOnPurpose";
const char kShowsError[] = "marloxShowsError";
const char kPopoverArea[] = "marloxPopoverArea";
const char kGivesUpWordsFirst[] = "marloxGivesUpWordsFirst";

// Below this ratio (WCAG's contrast of relative luminances for graphical objects) a
// symbol fades into its background; text needs more, but a symbol is read by its shape.
constexpr double kMinimumSymbolContrast = 3.0;
// A check box's edge only has to show where the box is, not draw a shape.
constexpr double kMinimumBoxEdgeContrast = 2.0;
// The least room between a framed button's edge and what it shows, and between two
// framed buttons side by side: less, and the label reads as touching the frame.
constexpr int kMinimumButtonPadding = 6;
constexpr int kMinimumButtonGap = 4;
// Text below this contrast against what it stands on is hard to read (WCAG AA).
constexpr double kMinimumTextContrast = 4.5;
// A text's contrast read from its pixels lies within this of its colour's own: the
// window's picture rounds every channel, and antialiasing blends the thinnest strokes.
constexpr double kMeasuringSlack = 0.08;
// The smallest text that reads at 96 dpi.
constexpr qreal kMinimumTextPixels = 11;
// The window's size at its first start: a sheet's form shows whole over it.
constexpr QSize kDefaultWindow(1280, 820);
// A sheet taller than this share of its window's height hides all of it.
constexpr int kMostSheetHeightPercent = 95;
// A pixel or two of rounding between a size hint and the geometry is not a cut.
constexpr int kSlack = 1;

QString shortText(const QString &text)
{
    QString line = text.simplified();
    if (line.size() > 60)
        line = line.left(59) + QChar(0x2026);
    return line;
}

QString windowName(const QWidget *window)
{
    const QString title = window->windowTitle();
    return title.isEmpty() ? QString::fromLatin1(window->metaObject()->className()) : title;
}

// The widget by its object name where it has one, else by its class, under its nearest
// named ancestor.
QString widgetName(const QWidget *widget)
{
    const auto own = [](const QWidget *w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    };
    QString name = own(widget);
    for (const QWidget *up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        if (!up->objectName().isEmpty() && !up->objectName().startsWith(QLatin1String("qt_"))) {
            name = up->objectName() + QLatin1Char('/') + name;
            break;
        }
    }
    return name;
}

bool elidedOnPurpose(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->property(kElidedOnPurpose).toBool())
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

bool showsRichText(const QLabel *label)
{
    return label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

QString labelProblem(const QLabel *label)
{
    if (label->text().isEmpty())
        return {};
    if (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))
        return QStringLiteral("reads its text as markup (\"%1\")").arg(shortText(label->text()));
    if (elidedOnPurpose(label))
        return {};
    const QSize hint = label->sizeHint();
    if (label->wordWrap() || showsRichText(label)) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + kSlack)
            return QStringLiteral("text needs %1 px of height, has %2 (\"%3\")")
                .arg(needed).arg(label->height()).arg(shortText(label->text()));
        if (!label->wordWrap() && hint.width() > label->width() + kSlack)
            return QStringLiteral("text needs %1 px, has %2 (\"%3\")")
                .arg(hint.width()).arg(label->width()).arg(shortText(label->text()));
        return {};
    }
    if (hint.width() > label->width() + kSlack || hint.height() > label->height() + kSlack)
        return QStringLiteral("text needs %1×%2 px, has %3×%4 (\"%5\")")
            .arg(hint.width()).arg(hint.height()).arg(label->width()).arg(label->height()).arg(shortText(label->text()));
    return {};
}

// The width a push button's label and symbol take, without the style's minimum width for
// buttons, which a narrow button may rightly fall below.
int pushButtonContentWidth(const QPushButton *button)
{
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    int width = button->fontMetrics().horizontalAdvance(text);
    if (!button->icon().isNull())
        width += button->iconSize().width() + 4;
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    return width + margin;
}

Qt::ToolButtonStyle effectiveStyle(const QToolButton *button)
{
    if (button->toolButtonStyle() != Qt::ToolButtonFollowStyle)
        return button->toolButtonStyle();
    return Qt::ToolButtonStyle(button->style()->styleHint(QStyle::SH_ToolButtonStyle, nullptr, button));
}

// A button that draws its frame at rest. A flat push button or an auto-raised tool
// button shows one only under the pointer; the segments of one choice join on purpose.
bool drawsFrame(const QAbstractButton *button)
{
    if (const auto *push = qobject_cast<const QPushButton *>(button))
        return !push->isFlat();
    if (const auto *tool = qobject_cast<const QToolButton *>(button))
        return !tool->autoRaise();
    return false;
}

bool segmentOfOneChoice(const QAbstractButton *button)
{
    return button->group() && button->group()->exclusive();
}

// The width of what a button shows across: its label, its symbol beside it and the
// arrow of its menu.
int buttonContentWidth(const QAbstractButton *button)
{
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    const int textWidth = button->fontMetrics().horizontalAdvance(text);
    const int iconWidth = button->icon().isNull() ? 0 : button->iconSize().width();
    const int arrow = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
    if (const auto *push = qobject_cast<const QPushButton *>(button))
        return textWidth + (iconWidth > 0 ? iconWidth + 4 : 0) + (push->menu() ? arrow : 0);
    const auto *tool = qobject_cast<const QToolButton *>(button);
    const bool hasMenu = tool->menu() || tool->popupMode() == QToolButton::MenuButtonPopup;
    int width = textWidth;
    switch (effectiveStyle(tool)) {
    case Qt::ToolButtonTextBesideIcon:
        width = textWidth + (iconWidth > 0 ? iconWidth + 4 : 0);
        break;
    case Qt::ToolButtonTextUnderIcon:
        width = std::max(textWidth, iconWidth);
        break;
    default:
        break;
    }
    return width + (hasMenu ? arrow : 0);
}

QString buttonTextProblem(const QAbstractButton *button)
{
    if (button->text().isEmpty() || elidedOnPurpose(button))
        return {};
    int needed = 0;
    if (const auto *push = qobject_cast<const QPushButton *>(button))
        needed = pushButtonContentWidth(push);
    else if (const auto *tool = qobject_cast<const QToolButton *>(button))
        needed = effectiveStyle(tool) == Qt::ToolButtonIconOnly && !tool->icon().isNull() ? 0 : buttonContentWidth(tool) + 4;
    else if (qobject_cast<const QCheckBox *>(button) || qobject_cast<const QRadioButton *>(button))
        needed = button->sizeHint().width();
    if (needed > button->width() + kSlack)
        return QStringLiteral("text needs %1 px, has %2 (\"%3\")").arg(needed).arg(button->width()).arg(shortText(button->text()));
    return {};
}

// A label that runs within a few pixels of its button's frame (or of the frame the
// pointer raises) reads as touching it; so does a menu arrow pushed into the corner.
QString buttonPaddingProblem(const QAbstractButton *button)
{
    if (button->text().isEmpty() || elidedOnPurpose(button) || segmentOfOneChoice(button))
        return {};
    if (const auto *push = qobject_cast<const QPushButton *>(button); push && push->isFlat())
        return {};
    const auto *tool = qobject_cast<const QToolButton *>(button);
    if (!tool && !qobject_cast<const QPushButton *>(button))
        return {};
    if (tool && effectiveStyle(tool) == Qt::ToolButtonIconOnly)
        return {};
    const int content = buttonContentWidth(button);
    if (content > button->width())
        return {}; // cut outright, told as such
    const int padding = (button->width() - content) / 2;
    if (padding >= kMinimumButtonPadding)
        return {};
    return QStringLiteral("text %1 px from its edge, fewer than %2 (\"%3\")")
        .arg(padding).arg(kMinimumButtonPadding).arg(shortText(button->text()));
}

QString missingSymbolProblem(const QAbstractButton *button)
{
    const auto *tool = qobject_cast<const QToolButton *>(button);
    if (!tool || !tool->icon().isNull() || effectiveStyle(tool) == Qt::ToolButtonTextOnly)
        return {};
    return QStringLiteral("has no symbol (\"%1\")").arg(shortText(tool->text().isEmpty() ? tool->toolTip() : tool->text()));
}

double luminance(QRgb colour)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

double contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The colour counted most often.
QRgb mostCounted(const QHash<QRgb, int> &counts)
{
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return best;
}

// The colour most of the button's edge shows in the window's picture: what its symbol
// stands on, drawn by whichever widget paints it.
QRgb backgroundAround(const QImage &shot, QRect area)
{
    QHash<QRgb, int> counts;
    for (int x = area.left(); x <= area.right(); ++x) {
        counts[shot.pixel(x, area.top())]++;
        counts[shot.pixel(x, area.bottom())]++;
    }
    for (int y = area.top(); y <= area.bottom(); ++y) {
        counts[shot.pixel(area.left(), y)]++;
        counts[shot.pixel(area.right(), y)]++;
    }
    return mostCounted(counts);
}

// A symbol whose strokes hardly differ from what most of the edge of `area` (the
// widget drawing it, in the window's picture) shows. A symbol is seen by its strokes: it
// holds up when enough of its pixels stand out, even where its fill matches the ground.
QString symbolContrastProblem(const QImage &symbol, const QImage &shot, QRect area, const QString &name)
{
    area = area.intersected(shot.rect()).adjusted(1, 1, -1, -1);
    if (area.width() < 3 || area.height() < 3)
        return {};
    const double background = luminance(backgroundAround(shot, area));
    int opaque = 0;
    int standingOut = 0;
    double best = 1;
    for (int y = 0; y < symbol.height(); ++y) {
        for (int x = 0; x < symbol.width(); ++x) {
            const QRgb pixel = symbol.pixel(x, y);
            if (qAlpha(pixel) < 200)
                continue;
            ++opaque;
            const double value = contrast(luminance(pixel), background);
            best = std::max(best, value);
            if (value >= kMinimumSymbolContrast)
                ++standingOut;
        }
    }
    if (opaque == 0 || standingOut * 10 >= opaque)
        return {};
    return QStringLiteral("symbol contrast %1:1 against its background (\"%2\")").arg(best, 0, 'f', 1).arg(name);
}

QRect areaInShot(const QImage &shot, QPoint offset, QSize size)
{
    const qreal ratio = shot.devicePixelRatio();
    return QRect(QPointF(offset * ratio).toPoint(), QSizeF(size * ratio).toSize());
}

QString contrastProblem(const QAbstractButton *button, const QImage &shot, QPoint offset)
{
    if (button->icon().isNull() || !button->isEnabled() || shot.isNull())
        return {};
    const auto *tool = qobject_cast<const QToolButton *>(button);
    if (tool && effectiveStyle(tool) == Qt::ToolButtonTextOnly)
        return {};
    // A checked button draws its icon's "on" picture, often in another colour.
    const QIcon::State state = button->isChecked() ? QIcon::On : QIcon::Off;
    const QImage symbol = button->icon()
                              .pixmap(button->iconSize(), shot.devicePixelRatio(), QIcon::Normal, state)
                              .toImage()
                              .convertToFormat(QImage::Format_ARGB32);
    return symbolContrastProblem(symbol, shot, areaInShot(shot, offset, button->size()),
                                 shortText(button->text().isEmpty() ? button->toolTip() : button->text()));
}

// A symbol a label shows on its own (a status mark, a message's kind).
QString labelSymbolContrastProblem(const QLabel *label, const QImage &shot, QPoint offset)
{
    const QPixmap pixmap = label->pixmap();
    if (pixmap.isNull() || !label->isEnabled() || shot.isNull())
        return {};
    const QImage symbol = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    const QString name = label->toolTip().isEmpty() ? label->accessibleName() : label->toolTip();
    // A label may be no larger than its symbol: what it stands on is read a little way
    // around it, not from the symbol's own edge.
    const int ring = qRound(3 * shot.devicePixelRatio());
    return symbolContrastProblem(symbol, shot, areaInShot(shot, offset, label->size()).adjusted(-ring, -ring, ring, ring),
                                 shortText(name));
}

// A check box whose box has no edge against what it stands on: unchecked, it cannot be
// seen at all. The box's edge is the colour most of its outline shows; what it stands on,
// the colour most of a ring a few pixels around it shows (a check box paints no
// background, and one without a label may be no larger than its box).
QString boxEdgeProblem(const QCheckBox *box, const QImage &shot, QPoint offset)
{
    if (!box->isEnabled() || shot.isNull())
        return {};
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    // A box scrolled out of its view shows nothing to judge.
    if (!box->visibleRegion().boundingRect().contains(indicator))
        return {};
    const qreal ratio = shot.devicePixelRatio();
    const auto inShot = [&](const QRect &area) {
        return QRect(QPointF((offset + area.topLeft()) * ratio).toPoint(), QSizeF(area.size() * ratio).toSize())
            .intersected(shot.rect());
    };
    const QRect boxArea = inShot(indicator);
    const QRect around = inShot(indicator.adjusted(-3, -3, 3, 3));
    if (boxArea.width() < 3 || boxArea.height() < 3 || around == boxArea)
        return {};
    const double value = contrast(luminance(backgroundAround(shot, boxArea)), luminance(backgroundAround(shot, around)));
    if (value >= kMinimumBoxEdgeContrast)
        return {};
    return QStringLiteral("box edge contrast %1:1 against its background (\"%2\")")
        .arg(value, 0, 'f', 1).arg(shortText(box->text().isEmpty() ? box->accessibleName() : box->text()));
}

// The colour a possibly translucent text colour shows over `background`.
QRgb over(const QColor &colour, QRgb background)
{
    const qreal alpha = colour.alphaF();
    const auto mix = [alpha](int fore, int back) { return qRound(fore * alpha + back * (1 - alpha)); };
    return qRgb(mix(colour.red(), qRed(background)), mix(colour.green(), qGreen(background)),
                mix(colour.blue(), qBlue(background)));
}

double textContrast(const QColor &text, QRgb background)
{
    return contrast(luminance(over(text, background)), luminance(background));
}

// Texts that read at less than 4.5:1 on what they are drawn on, as the window's picture
// shows them: labels, the labels of buttons and links, the items of lists, tables and
// trees in view (the picked ones in the selection's colours too) and the marked stretches
// of a text box. A disabled control's text need not read as well.
QStringList faintTextProblems(const QWidget *widget, const QImage &shot, const QWidget *window)
{
    QStringList problems;
    if (!widget->isEnabled() || shot.isNull())
        return problems;
    for (const PaintedText::Shown &shown : PaintedText::textsOf(widget, window)) {
        const double value = PaintedText::contrastIn(shot, shown);
        if (value < kMinimumTextContrast - kMeasuringSlack)
            problems.append(QStringLiteral("text contrast %1:1 against its background (\"%2\")")
                                .arg(value, 0, 'f', 2).arg(shortText(shown.text)));
    }
    return problems;
}

// The size a font shows at 96 dpi, in pixels.
qreal pixelsAt96Dpi(const QFont &font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
}

QString smallTextProblem(const QWidget *widget, const QString &text)
{
    const qreal pixels = pixelsAt96Dpi(widget->font());
    if (text.isEmpty() || pixels >= kMinimumTextPixels - 0.05)
        return {};
    return QStringLiteral("text of %1 px, smaller than %2 px (\"%3\")")
        .arg(pixels, 0, 'f', 1).arg(kMinimumTextPixels).arg(shortText(text));
}

// Text a list or table sets smaller than readable in its rows, and row numbers that fade
// into the header they stand on.
QStringList itemViewTextProblems(const QAbstractItemView *view)
{
    QStringList problems;
    const QAbstractItemModel *model = view->model();
    if (!model)
        return problems;
    const auto check = [&](const QVariant &foreground, const QVariant &font, const QString &text, QRgb background,
                           const QString &where) {
        if (foreground.canConvert<QBrush>() && foreground.value<QBrush>().style() != Qt::NoBrush) {
            const double value = textContrast(foreground.value<QBrush>().color(), background);
            if (value < kMinimumTextContrast)
                problems.append(QStringLiteral("%1 text contrast %2:1 against its background (\"%3\")")
                                    .arg(where).arg(value, 0, 'f', 1).arg(shortText(text)));
        }
        if (font.canConvert<QFont>()) {
            const qreal pixels = pixelsAt96Dpi(font.value<QFont>());
            if (pixels < kMinimumTextPixels - 0.05)
                problems.append(QStringLiteral("%1 text of %2 px, smaller than %3 px (\"%4\")")
                                    .arg(where).arg(pixels, 0, 'f', 1).arg(kMinimumTextPixels).arg(shortText(text)));
        }
    };
    const int rows = std::min(model->rowCount(view->rootIndex()), 40);
    const int columns = std::min(model->columnCount(view->rootIndex()), 40);
    for (int row = 0; row < rows && problems.isEmpty(); ++row) {
        for (int column = 0; column < columns && problems.isEmpty(); ++column) {
            const QModelIndex index = model->index(row, column, view->rootIndex());
            check({}, index.data(Qt::FontRole), index.data(Qt::DisplayRole).toString(), 0, QStringLiteral("cell"));
        }
    }
    const auto *table = qobject_cast<const QTableView *>(view);
    if (const QHeaderView *header = table ? table->verticalHeader() : nullptr; header && header->isVisible()) {
        const QRgb button = header->palette().color(QPalette::Active, QPalette::Button).rgb();
        for (int row = 0; row < rows && problems.isEmpty(); ++row)
            check(model->headerData(row, Qt::Vertical, Qt::ForegroundRole), model->headerData(row, Qt::Vertical, Qt::FontRole),
                  model->headerData(row, Qt::Vertical).toString(), button, QStringLiteral("row header"));
    }
    return problems;
}

// What a button does, as the user reads it: its label, else its tool tip or its
// accessible name.
QString commandName(const QAbstractButton *button)
{
    QString name = button->text();
    name.remove(QLatin1Char('&'));
    if (name.isEmpty())
        name = button->toolTip();
    if (name.isEmpty())
        name = button->accessibleName();
    return shortText(name);
}

// The bar or pane a widget belongs to: its nearest named ancestor below the window.
const QWidget *areaOf(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
        if (!up->objectName().isEmpty() && !up->objectName().startsWith(QLatin1String("qt_")))
            return up;
    }
    return window;
}

// A busy indicator shown in the same pane as an error: the work it stands for has ended.
QStringList busyBesideErrorProblems(QWidget *window)
{
    QStringList problems;
    const auto spinners = window->findChildren<Spinner *>();
    for (const Spinner *spinner : spinners) {
        if (!spinner->isVisibleTo(window))
            continue;
        const QWidget *pane = areaOf(spinner, window);
        const auto banners = pane->findChildren<ErrorBanner *>();
        const bool bannerShown = std::any_of(banners.begin(), banners.end(),
                                             [window](const ErrorBanner *banner) { return banner->isVisibleTo(window); });
        const auto labels = pane->findChildren<QLabel *>();
        const bool errorShown = std::any_of(labels.begin(), labels.end(), [window](const QLabel *label) {
            return label->property(kShowsError).toBool() && label->isVisibleTo(window) && !label->text().isEmpty();
        });
        if (bannerShown || errorShown)
            problems.append(QStringLiteral("%1: shows a busy indicator beside an error").arg(widgetName(spinner)));
    }
    return problems;
}

bool showsItsText(const QAbstractButton *button)
{
    if (button->text().isEmpty())
        return false;
    const auto *tool = qobject_cast<const QToolButton *>(button);
    return !tool || effectiveStyle(tool) != Qt::ToolButtonIconOnly;
}

// Buttons of one bar or pane that do different things under symbols drawn alike, where
// a symbol stands alone: the user cannot tell them apart. Words beside a shared symbol
// tell the commands apart ("+ Column", "+ Index"); buttons for the same command (a
// remove button on every row) may share theirs, and so may the same verb in different
// areas (the close mark of a tab and of the bottom pane).
QStringList sharedSymbolProblems(QWidget *window)
{
    QHash<QByteArray, QStringList> commandsBySymbol;
    QSet<QByteArray> standingAlone;
    QList<QByteArray> order;
    const auto buttons = window->findChildren<QAbstractButton *>();
    for (const QAbstractButton *button : buttons) {
        if (!button->isVisible() || button->icon().isNull())
            continue;
        const auto *tool = qobject_cast<const QToolButton *>(button);
        if (tool && effectiveStyle(tool) == Qt::ToolButtonTextOnly)
            continue;
        const QString command = commandName(button);
        if (command.isEmpty())
            continue;
        const QImage drawn =
            button->icon().pixmap(button->iconSize(), QIcon::Normal, QIcon::Off).toImage().convertToFormat(QImage::Format_ARGB32);
        const QWidget *area = areaOf(button, window);
        const QByteArray symbol = QByteArray(reinterpret_cast<const char *>(&area), sizeof area)
            + QByteArray(reinterpret_cast<const char *>(drawn.constBits()), drawn.sizeInBytes());
        QStringList &commands = commandsBySymbol[symbol];
        if (commands.isEmpty())
            order.append(symbol);
        if (!commands.contains(command))
            commands.append(command);
        if (!showsItsText(button))
            standingAlone.insert(symbol);
    }
    QStringList problems;
    for (const QByteArray &symbol : std::as_const(order)) {
        const QStringList &commands = commandsBySymbol[symbol];
        if (commands.size() > 1 && standingAlone.contains(symbol))
            problems.append(QStringLiteral("one symbol for different commands (\"%1\")")
                                .arg(commands.join(QStringLiteral("\", \""))));
    }
    return problems;
}

// Framed buttons side by side (or one above the other) with their frames all but
// touching: they read as one control. The segments of one choice join on purpose.
QStringList touchingButtonsProblems(QWidget *window)
{
    QList<std::pair<const QAbstractButton *, QRect>> framed;
    const auto buttons = window->findChildren<QAbstractButton *>();
    for (const QAbstractButton *button : buttons) {
        // A sheet is a child of its window yet shows apart from it: its buttons are
        // checked with the sheet.
        if (button->window() != window)
            continue;
        if (button->isVisibleTo(window) && drawsFrame(button) && !segmentOfOneChoice(button) && !button->size().isEmpty())
            framed.append({button, QRect(button->mapTo(window, QPoint(0, 0)), button->size())});
    }
    QStringList problems;
    for (qsizetype i = 0; i < framed.size(); ++i) {
        for (qsizetype j = i + 1; j < framed.size(); ++j) {
            const QRect a = framed[i].second;
            const QRect b = framed[j].second;
            const bool sideBySide = a.top() <= b.bottom() && b.top() <= a.bottom();
            const bool stacked = a.left() <= b.right() && b.left() <= a.right();
            int gap = -1;
            if (sideBySide)
                gap = std::max(b.left() - a.right() - 1, a.left() - b.right() - 1);
            else if (stacked)
                gap = std::max(b.top() - a.bottom() - 1, a.top() - b.bottom() - 1);
            if (gap >= 0 && gap < kMinimumButtonGap)
                problems.append(QStringLiteral("%1: %2 px from %3, fewer than %4")
                                    .arg(widgetName(framed[i].first))
                                    .arg(gap)
                                    .arg(widgetName(framed[j].first))
                                    .arg(kMinimumButtonGap)
                                + QStringLiteral(" (\"%1\", \"%2\")")
                                      .arg(commandName(framed[i].first), commandName(framed[j].first)));
        }
    }
    return problems;
}

bool layoutHolds(const QLayout *layout, const QWidget *widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget)
            return true;
        if (item->layout() && layoutHolds(item->layout(), widget))
            return true;
    }
    return false;
}

// Widgets a layout places in `parent`, except pages of a stack, which lie over each
// other by design with one shown.
QList<QWidget *> laidOutChildren(QWidget *parent)
{
    QList<QWidget *> children;
    const QLayout *layout = parent->layout();
    if (!layout || qobject_cast<const QStackedLayout *>(layout))
        return children;
    const auto widgets = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : widgets) {
        if (!child->isWindow() && child->isVisible() && layoutHolds(layout, child))
            children.append(child);
    }
    return children;
}

QStringList placementProblems(QWidget *parent)
{
    QStringList problems;
    if (qobject_cast<QScrollArea *>(parent->parentWidget()))
        return problems; // the viewport of a scroll area shows a window onto its content
    const QList<QWidget *> children = laidOutChildren(parent);
    for (qsizetype i = 0; i < children.size(); ++i) {
        const QWidget *child = children[i];
        // A widget the layout gives no room at all shows nothing to cut; what it would
        // have shown is checked on its own.
        if (child->geometry().isEmpty())
            continue;
        if (!parent->rect().contains(child->geometry()))
            problems.append(QStringLiteral("%1: clipped by its parent (%2 in %3×%4)")
                                .arg(widgetName(child))
                                .arg(QStringLiteral("%1,%2 %3×%4").arg(child->x()).arg(child->y()).arg(child->width()).arg(child->height()))
                                .arg(parent->width()).arg(parent->height()));
        for (qsizetype j = i + 1; j < children.size(); ++j) {
            if (child->geometry().intersects(children[j]->geometry()))
                problems.append(QStringLiteral("%1: overlaps %2").arg(widgetName(child), widgetName(children[j])));
        }
    }
    return problems;
}

bool isSheetOrPopover(const QWidget *window)
{
    return qobject_cast<const QDialog *>(window) || window->windowType() == Qt::Popup;
}

QString scrollProblem(const QScrollArea *area)
{
    const bool vertical = area->verticalScrollBar()->maximum() > 0;
    const bool horizontal = area->horizontalScrollBar()->maximum() > 0;
    if (!vertical && !horizontal)
        return {};
    return QStringLiteral("needs a %1 scroll bar at its opening size")
        .arg(vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal"));
}

// A scroll bar shown beside a text or list with nothing to scroll: room taken from the
// content and a hint that there is more when there is not.
QString needlessScrollBarProblem(const QAbstractScrollArea *area)
{
    for (const QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
        if (bar->isVisible() && bar->maximum() == 0)
            return QStringLiteral("shows a %1 scroll bar with nothing to scroll")
                .arg(bar->orientation() == Qt::Vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal"));
    }
    return {};
}

// A table whose sideways scroll bar reaches only the empty end of its last, stretched
// column: its texts all show, and the bar offers nothing but blank room.
QString blankColumnScrollProblem(const QAbstractScrollArea *area)
{
    const auto *table = qobject_cast<const QTableView *>(area);
    const QScrollBar *bar = area->horizontalScrollBar();
    if (!table || !bar->isVisible() || bar->maximum() == 0 || !table->model())
        return {};
    const QHeaderView *header = table->horizontalHeader();
    const int count = header->count();
    if (!header->stretchLastSection() || count == 0)
        return {};
    const int last = header->logicalIndex(count - 1);
    const int before = header->length() - header->sectionSize(last);
    const int lastNeeds = std::max(static_cast<const QAbstractItemView *>(table)->sizeHintForColumn(last),
                                   header->sectionSizeHint(last));
    if (before + lastNeeds > table->viewport()->width())
        return {};
    return QStringLiteral("shows a horizontal scroll bar over nothing but its last column's empty room");
}

// Rows a list places itself (widgets on its items) that run past its right edge while it
// never scrolls sideways: their ends are cut off without a sign.
QStringList rowsPastTheEdgeProblems(const QAbstractScrollArea *area)
{
    QStringList problems;
    if (area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff || qobject_cast<const QScrollArea *>(area))
        return problems;
    const QWidget *viewport = area->viewport();
    const auto rows = viewport->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (const QWidget *row : rows) {
        if (row->isVisible() && !row->isWindow() && row->geometry().right() > viewport->width() - 1 + kSlack)
            problems.append(QStringLiteral("%1: runs %2 px past the right edge of its list")
                                .arg(widgetName(row))
                                .arg(row->geometry().right() - viewport->width() + 1));
    }
    return problems;
}

// A text box of a sheet whose lines run past its width: the reader scrolls sideways
// through every long statement or message instead of reading it across the sheet.
QString sidewaysTextProblem(const QAbstractScrollArea *area)
{
    if ((!qobject_cast<const QPlainTextEdit *>(area) && !qobject_cast<const QTextEdit *>(area))
        || area->property(kSidewaysOnPurpose).toBool())
        return {};
    const QScrollBar *bar = area->horizontalScrollBar();
    if (!bar->isVisible() || bar->maximum() == 0)
        return {};
    return QStringLiteral("its text runs past its width behind a horizontal scroll bar");
}

// The box layout that places `widget` itself among its row.
QBoxLayout *rowHolding(QLayout *layout, const QWidget *widget)
{
    if (!layout)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget)
            return qobject_cast<QBoxLayout *>(layout);
        if (QBoxLayout *inner = rowHolding(item->layout(), widget))
            return inner;
    }
    return nullptr;
}

// A text field beside something that shows only with its text (a clear button) taller
// than the row: the field grows as the first letter is typed and everything under it
// moves.
QString growingFieldProblem(const QLineEdit *edit)
{
    QWidget *parent = edit->parentWidget();
    QBoxLayout *row = parent ? rowHolding(parent->layout(), edit) : nullptr;
    if (!row || row->direction() == QBoxLayout::TopToBottom || row->direction() == QBoxLayout::BottomToTop
        || parent->minimumHeight() == parent->maximumHeight())
        return {};
    const int height = row->contentsRect().height();
    for (int i = 0; i < row->count(); ++i) {
        const QWidget *other = row->itemAt(i)->widget();
        if (!other || other == edit || other->isVisibleTo(parent) || other->sizePolicy().retainSizeWhenHidden())
            continue;
        const int needed = std::min(other->sizeHint().height(), other->maximumHeight());
        if (needed > height + kSlack)
            return QStringLiteral("grows %1 px when its %2 shows").arg(needed - height).arg(widgetName(other));
    }
    return {};
}

// A field not being typed in whose value is wider than it and scrolled to its end: the
// reader sees a tail ("…p/marlox-key") where the start names the value.
QString fieldShowsEndProblem(const QLineEdit *edit, const QWidget *window)
{
    // A path field shows its path shortened in the middle, wherever its cursor stands.
    if (edit->text().isEmpty() || edit->echoMode() != QLineEdit::Normal || window->focusWidget() == edit
        || edit->cursorPosition() == 0 || qobject_cast<const PathField *>(edit))
        return {};
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                           .marginsRemoved(edit->textMargins());
    // Qt keeps two pixels either side of a line edit's text.
    const int shown = room.width() - 4;
    const QString text = edit->displayText();
    if (edit->fontMetrics().horizontalAdvance(text.left(edit->cursorPosition())) <= shown)
        return {};
    return QStringLiteral("shows the end of its value, not its start (\"%1\")").arg(shortText(text));
}

// Where a label paints something `height` high: its contents placed by its vertical
// alignment, in its parent's coordinates.
std::pair<int, int> paintedBand(const QLabel *label, int height)
{
    const QRect room = label->contentsRect().translated(label->pos());
    height = std::min(height, room.height());
    const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
    int top = room.top() + (room.height() - height) / 2;
    if (vertical == Qt::AlignTop)
        top = room.top();
    else if (vertical == Qt::AlignBottom)
        top = room.bottom() + 1 - height;
    return {top, top + height};
}

// A symbol drawn by a label beside its text that sits wholly above or below the lines of
// that text: the two no longer read as one line.
QString symbolBesideTextProblem(const QLabel *symbol)
{
    const QPixmap pixmap = symbol->pixmap();
    if (pixmap.isNull() || !symbol->parentWidget())
        return {};
    const auto siblings = symbol->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    for (const QLabel *text : siblings) {
        if (text == symbol || !text->isVisible() || text->text().isEmpty())
            continue;
        const int gap = text->x() - symbol->geometry().right();
        if (gap < 0 || gap > 16 || text->y() > symbol->geometry().bottom() || symbol->y() > text->geometry().bottom())
            continue;
        // The lines' own height: a label's height for a width never falls below its
        // minimum height, which is the room, not the text.
        const QRect lines = text->fontMetrics().boundingRect(QRect(0, 0, text->contentsRect().width(), QWIDGETSIZE_MAX),
                                                             text->wordWrap() ? int(Qt::TextWordWrap) : 0, text->text());
        const auto [symbolTop, symbolBottom] = paintedBand(symbol, qRound(pixmap.deviceIndependentSize().height()));
        const auto [textTop, textBottom] = paintedBand(text, lines.height());
        if (symbolBottom <= textTop || symbolTop >= textBottom)
            return QStringLiteral("symbol sits %1 its text (\"%2\")")
                .arg(symbolBottom <= textTop ? QStringLiteral("above") : QStringLiteral("below"), shortText(text->text()));
    }
    return {};
}

// A picture (a chart) most of whose labels end in "…": its axis names nothing the reader
// can read. A single cut label among whole ones is a long value, not a crowded axis.
QString cutLabelsProblem(const QGraphicsView *view)
{
    const QGraphicsScene *scene = view->scene();
    if (!scene)
        return {};
    int labels = 0;
    int cut = 0;
    const auto items = scene->items();
    for (const QGraphicsItem *item : items) {
        const auto *text = dynamic_cast<const QGraphicsTextItem *>(item);
        if (!text || !text->isVisible() || text->toPlainText().trimmed().isEmpty())
            continue;
        ++labels;
        const QString shown = text->toPlainText().trimmed();
        if (shown.endsWith(QChar(0x2026)) || shown.endsWith(QStringLiteral("...")))
            ++cut;
    }
    if (cut < 2 || cut * 2 < labels)
        return {};
    return QStringLiteral("%1 of its %2 labels are cut").arg(cut).arg(labels);
}

// A row of controls (chips, buttons) that runs past its strip and shows a scroll bar
// under it: the bar crowds the strip, and arrows or wrapping serve a row better.
QString scrolledRowProblem(const QScrollArea *area)
{
    const QWidget *content = area->widget();
    if (!area->horizontalScrollBar()->isVisible() || !content || !qobject_cast<const QHBoxLayout *>(content->layout()))
        return {};
    return QStringLiteral("shows its row of controls behind a horizontal scroll bar");
}

// Room a row of controls leaves unused: its width less what its widgets take and the
// gaps between them. Spacers count as unused: they only take what nothing else wants.
int unusedRoom(const QBoxLayout *row)
{
    int used = 0;
    int shown = 0;
    for (int i = 0; i < row->count(); ++i) {
        const QWidget *widget = row->itemAt(i)->widget();
        if (!widget || widget->isHidden())
            continue;
        used += widget->width();
        ++shown;
    }
    return row->contentsRect().width() - used - std::max(0, shown - 1) * std::max(0, row->spacing());
}

// A text shortened with "…" while more of it would fit: the label itself is wider than
// what it shows, or its row leaves room unused that the label could have taken.
QString shortenedWithRoomProblem(const QLabel *label)
{
    const QString shown = label->text();
    if (!shown.contains(QChar(0x2026)) || !elidedOnPurpose(label))
        return {};
    if (const auto *elided = qobject_cast<const ElidedLabel *>(label); elided && elided->fullText() == shown)
        return {};
    // Up to two letters of slack: a shortened text rarely fills its room to the pixel.
    const int slack = 2 * label->fontMetrics().averageCharWidth();
    const int ownRoom = label->contentsRect().width() - label->fontMetrics().horizontalAdvance(shown);
    QWidget *parent = label->parentWidget();
    const QBoxLayout *row = parent ? rowHolding(parent->layout(), label) : nullptr;
    const bool across = row && (row->direction() == QBoxLayout::LeftToRight || row->direction() == QBoxLayout::RightToLeft);
    const int rowRoom = across ? unusedRoom(row) : 0;
    const int room = std::max(ownRoom, rowRoom);
    if (room <= slack)
        return {};
    return QStringLiteral("shortened to \"%1\" with %2 px of its row unused").arg(shortText(shown)).arg(room);
}

// A label that shows less than its text. Wrapped onto more lines, a text shows whole.
bool shortened(const QLabel *label)
{
    if (const auto *elided = qobject_cast<const ElidedLabel *>(label))
        return elided->fullText().simplified() != label->text().simplified();
    return label->text().contains(QChar(0x2026)) && elidedOnPurpose(label);
}

// A name shortened while its row is wide enough to hold it whole: the controls beside it
// take the room the name needed. A row gives its room to the name first (the controls
// may move to a line of their own).
QString crowdedOutProblem(const QLabel *label)
{
    if (!shortened(label))
        return {};
    QWidget *parent = label->parentWidget();
    const QBoxLayout *row = parent ? rowHolding(parent->layout(), label) : nullptr;
    if (!row || row->direction() == QBoxLayout::TopToBottom || row->direction() == QBoxLayout::BottomToTop)
        return {};
    const auto *elided = qobject_cast<const ElidedLabel *>(label);
    const QString whole = elided ? elided->fullText() : label->toolTip();
    const int needed = label->fontMetrics().horizontalAdvance(whole) + 2 * label->margin();
    const int rowWidth = row->contentsRect().width();
    if (whole.isEmpty() || needed > rowWidth)
        return {};
    QStringList others;
    for (int i = 0; i < row->count(); ++i) {
        const QWidget *other = row->itemAt(i)->widget();
        if (other && other != label && other->isVisible() && other->width() > 0)
            others.append(widgetName(other));
    }
    if (others.isEmpty())
        return {};
    return QStringLiteral("shortened to \"%1\" in %2 px of its row's %3, which holds it whole in %4; the rest goes to %5")
        .arg(shortText(label->text()))
        .arg(label->width())
        .arg(rowWidth)
        .arg(needed)
        .arg(others.join(QStringLiteral(", ")));
}

// The form layout in `layout` (or nested in it) that holds `widget` as the label of a field.
const QFormLayout *formLabelling(QLayout *layout, const QWidget *widget)
{
    if (!layout)
        return nullptr;
    if (const auto *form = qobject_cast<const QFormLayout *>(layout)) {
        int row = -1;
        QFormLayout::ItemRole role = QFormLayout::FieldRole;
        form->getWidgetPosition(const_cast<QWidget *>(widget), &row, &role);
        if (row >= 0 && role == QFormLayout::LabelRole)
            return form;
    }
    for (int i = 0; i < layout->count(); ++i) {
        if (const QFormLayout *inner = formLabelling(layout->itemAt(i)->layout(), widget))
            return inner;
    }
    return nullptr;
}

// The words that name a field, cut: they are the program's own and always fit whole, on
// more lines if they must.
QString cutFieldLabelProblem(const QLabel *label)
{
    if (!shortened(label))
        return {};
    QWidget *parent = label->parentWidget();
    if (!label->buddy() && !(parent && formLabelling(parent->layout(), label)))
        return {};
    const auto *elided = qobject_cast<const ElidedLabel *>(label);
    return QStringLiteral("the label of a field is cut to \"%1\" (\"%2\")")
        .arg(shortText(label->text()), shortText(elided ? elided->fullText() : label->toolTip()));
}

// A path shortened so that its file's own name is cut, while the name would fit whole
// after the "…": the name is what tells one file from another.
QString fileNameCutProblem(const QLineEdit *edit)
{
    const auto *field = qobject_cast<const PathField *>(edit);
    if (!field)
        return {};
    const QString path = field->text();
    const QString shown = field->shownText();
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (shown == path || name.isEmpty() || shown.endsWith(name))
        return {};
    const QFontMetrics metrics = field->fontMetrics();
    const QString wholeName = QString(QChar(0x2026)) + QLatin1Char('/') + name;
    if (metrics.horizontalAdvance(wholeName) > metrics.horizontalAdvance(shown) + metrics.averageCharWidth())
        return {};
    return QStringLiteral("cuts the name of its file (\"%1\" for \"%2\")").arg(shortText(shown), shortText(name));
}

// A sheet or popover whose frame runs past its screen's free area: what lies beyond (often a sheet's
// buttons) cannot be reached without moving the window first.
QString offScreenProblem(const QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return {};
    const QRect room = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (room.contains(frame))
        return {};
    const int below = std::max(0, frame.bottom() - room.bottom());
    const int right = std::max(0, frame.right() - room.right());
    const int above = std::max(0, room.top() - frame.top());
    const int left = std::max(0, room.left() - frame.left());
    return QStringLiteral("runs past the edge of the screen (%1 px below, %2 px right, %3 px above, %4 px left)")
        .arg(below)
        .arg(right)
        .arg(above)
        .arg(left);
}

// A sheet kept over its window whose frame runs past that window (within the screen): it
// hangs over other windows or the desktop, away from the window it belongs to.
QString pastItsWindowProblem(const QWidget *sheet)
{
    const QWidget *window = windowKeptUnder(*sheet);
    if (!window)
        return {};
    const QRect room = roomOverWindow(*window);
    const QRect frame = sheet->frameGeometry();
    const int below = std::max(0, frame.bottom() - room.bottom());
    const int above = std::max(0, room.top() - frame.top());
    if (below == 0 && above == 0)
        return {};
    return QStringLiteral("runs past the window it belongs to (%1 px below, %2 px above)").arg(below).arg(above);
}

// A popup window of our own making (not a menu, a drop-down list or a completion list,
// which belong where they open) and the window it opens over.
const QWidget *ownerOfPopover(const QWidget *window)
{
    if (window->windowType() != Qt::Popup || qobject_cast<const QMenu *>(window)
        || qobject_cast<const QAbstractItemView *>(window) || !window->parentWidget()
        || qobject_cast<const QComboBox *>(window->parentWidget()))
        return nullptr;
    return window->parentWidget()->window();
}

// A popover whose frame runs past the window it opens over: it hangs over the desktop or
// another program, away from what it points at.
QString popoverPastItsWindowProblem(const QWidget *popover, const QWidget *owner)
{
    const QRect room = owner->frameGeometry();
    const QRect frame = popover->frameGeometry();
    if (room.contains(frame))
        return {};
    return QStringLiteral("runs past the window it opens over (%1 px right, %2 px left, %3 px below, %4 px above)")
        .arg(std::max(0, frame.right() - room.right()))
        .arg(std::max(0, room.left() - frame.left()))
        .arg(std::max(0, frame.bottom() - room.bottom()))
        .arg(std::max(0, room.top() - frame.top()));
}

const QWidget *popoverArea(const QWidget *popover)
{
    if (const auto marked = popover->property(kPopoverArea).value<QPointer<QWidget>>())
        return marked;
    for (const QWidget *up = popover->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(up))
            return up;
    }
    return popover->parentWidget();
}

// What a user reads or works: a popover lying over one hides it.
bool isControl(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return !label->text().isEmpty() || !label->pixmap().isNull();
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget)
        || qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QTabBar *>(widget) || qobject_cast<const QAbstractScrollArea *>(widget);
}

void collectCovered(const QWidget *parent, const QRect &cover, const QWidget *area, QStringList &covered)
{
    const auto children = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (const QWidget *child : children) {
        if (child->isWindow() || !child->isVisible() || child == area || area->isAncestorOf(child))
            continue;
        const QRect where(child->mapToGlobal(QPoint(0, 0)), child->size());
        if (!where.intersects(cover))
            continue;
        const QRect shared = where & cover;
        if (isControl(child) && !child->isAncestorOf(area)) {
            if (shared.width() > kSlack && shared.height() > kSlack)
                covered.append(widgetName(child));
            continue;
        }
        collectCovered(child, cover, area, covered);
    }
}

// Controls of the window outside the area a popover opens over that it lies on.
QString popoverOverControlsProblem(const QWidget *popover, const QWidget *owner)
{
    const QWidget *area = popoverArea(popover);
    if (!area)
        return {};
    QStringList covered;
    collectCovered(owner, popover->frameGeometry(), area, covered);
    if (covered.isEmpty())
        return {};
    return QStringLiteral("lies over %1 outside %2").arg(covered.join(QStringLiteral(", ")), widgetName(area));
}

// A dialog narrower than its title: the window manager cuts the title ("Terminat… on
// 6116?") while the dialog could as well be wider.
QString titleCutProblem(const QWidget *dialog)
{
    const QString title = dialog->windowTitle();
    if (!qobject_cast<const QDialog *>(dialog) || title.isEmpty())
        return {};
    const int needed = titleBarWidth(*dialog);
    if (needed <= dialog->frameGeometry().width())
        return {};
    return QStringLiteral("its title needs %1 px, has %2 (\"%3\")")
        .arg(needed).arg(dialog->frameGeometry().width()).arg(shortText(title));
}

// A sheet (nearly) as tall as the room over its window while that window has at least its
// default size: it hides the whole window, and with a little more content it scrolls.
QString tallSheetProblem(const QWidget *sheet)
{
    if (!qobject_cast<const QDialog *>(sheet))
        return {};
    const QWidget *window = windowKeptUnder(*sheet);
    if (!window && sheet->parentWidget())
        window = sheet->parentWidget()->window();
    if (!window || window == sheet || window->width() < kDefaultWindow.width() || window->height() < kDefaultWindow.height())
        return {};
    const int room = roomOverWindow(*window).height();
    if (sheet->frameGeometry().height() * 100 < room * kMostSheetHeightPercent)
        return {};
    return QStringLiteral("as tall as its window (%1 px) at the window's default size").arg(sheet->frameGeometry().height());
}

// A menu that runs past the window it opens from: near the window's edge it opens the
// other way, so it ends where the user is looking.
QString menuPastItsWindowProblem(const QWidget *menu)
{
    if (!qobject_cast<const QMenu *>(menu))
        return {};
    // A submenu opens beside its menu: the window is the one the first menu opened from.
    const QWidget *owner = menu;
    while (owner && qobject_cast<const QMenu *>(owner))
        owner = owner->parentWidget() ? owner->parentWidget()->window() : nullptr;
    if (!owner)
        return {};
    const QRect room = owner->frameGeometry();
    const QRect frame = menu->frameGeometry();
    const int below = frame.bottom() - room.bottom();
    const int right = frame.right() - room.right();
    if (below <= 0 && right <= 0)
        return {};
    return QStringLiteral("runs past the window it opens from (%1 px below, %2 px right)")
        .arg(std::max(0, below))
        .arg(std::max(0, right));
}

// What a label tells, whole: a shortened one's full text, rich text as read.
QString toldBy(const QLabel *label)
{
    QString text = label->text();
    if (const auto *elided = qobject_cast<const ElidedLabel *>(label))
        text = elided->fullText();
    else if (showsRichText(label)) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    return text.simplified();
}

// A text that tells something (a count, a message, a sentence) rather than names a thing:
// three words or more.
bool isMessage(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() >= 3;
}

// One message shown in several places of one window at once: the status line, a banner
// and a footer each saying it. A log (Messages, History) is a list, not a label, and
// repeats by design.
QStringList repeatedMessageProblems(QWidget *window)
{
    QList<std::pair<QString, const QLabel *>> told;
    const auto labels = window->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (label->window() != window || !label->isVisibleTo(window))
            continue;
        QString text = toldBy(label);
        if (text.endsWith(QChar(0x2026)))
            text.chop(1);
        // The window's title names what it shows (the connection); its header names it
        // again on purpose.
        if (isMessage(text) && text != window->windowTitle())
            told.append({text, label});
    }
    QStringList problems;
    QSet<qsizetype> counted;
    for (qsizetype i = 0; i < told.size(); ++i) {
        if (counted.contains(i))
            continue;
        QStringList places{widgetName(told[i].second)};
        QString message = told[i].first;
        for (qsizetype j = i + 1; j < told.size(); ++j) {
            const QString &other = told[j].first;
            if (counted.contains(j) || !(other.contains(message) || message.contains(other)))
                continue;
            counted.insert(j);
            places.append(widgetName(told[j].second));
            if (other.size() < message.size())
                message = other;
        }
        if (places.size() > 1)
            problems.append(QStringLiteral("shows \"%1\" %2 times at once (%3)")
                                .arg(shortText(message))
                                .arg(places.size())
                                .arg(places.join(QStringLiteral(", "))));
    }
    return problems;
}

// A text box the user types in.
bool isEditor(const QWidget *widget)
{
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *rich = qobject_cast<const QTextEdit *>(widget))
        return !rich->isReadOnly();
    return false;
}

// Where an editor stood, and the size of its window then, when the window last settled
// at that size.
const char kSettledPlace[] = "marloxSettledPlace";
// The size a sheet had when it first settled.
const char kSettledSize[] = "marloxSettledSize";

// An editor that moved while its window kept its size: a bar that appeared above it
// pushed the lines the user aims at away from the pointer.
QString movedEditorProblem(const QWidget *editor, const QWidget *window)
{
    // The user works in the editor with the keyboard: moving it on its own, the window
    // moves the lines they aim at. A bar the user opened and types in may push it aside.
    const QRect settled = editor->property(kSettledPlace).toRect();
    if (!isEditor(editor) || settled.isNull() || settled.size() != window->size() || window->focusWidget() != editor)
        return {};
    const QPoint now = editor->mapTo(window, QPoint(0, 0));
    if (now == settled.topLeft())
        return {};
    const int down = now.y() - settled.y();
    const int right = now.x() - settled.x();
    return QStringLiteral("moved %1 px %2%3 since the window settled before, at the same size")
        .arg(std::abs(down))
        .arg(down >= 0 ? QStringLiteral("down") : QStringLiteral("up"))
        .arg(right == 0 ? QString() : QStringLiteral(" and %1 px sideways").arg(std::abs(right)));
}

// A sheet that shrank since it settled: it jumps in height as a choice or a status line
// changes, and the buttons under the pointer move.
QString shrunkSheetProblem(const QWidget *sheet)
{
    const QSize settled = sheet->property(kSettledSize).toSize();
    if (!qobject_cast<const QDialog *>(sheet) || !settled.isValid() || sheet->height() >= settled.height() - kSlack)
        return {};
    return QStringLiteral("shrank from %1 to %2 px high since it settled").arg(settled.height()).arg(sheet->height());
}

// The list or table that shows the most of a pane, if any.
const QAbstractItemView *mainListOf(const QWidget *pane)
{
    if (const auto *view = qobject_cast<const QAbstractItemView *>(pane))
        return view->model() ? view : nullptr;
    const QAbstractItemView *main = nullptr;
    const auto views = pane->findChildren<QAbstractItemView *>();
    for (const QAbstractItemView *view : views) {
        if (qobject_cast<const QHeaderView *>(view) || !view->isVisible() || !view->model())
            continue;
        if (!main || view->viewport()->height() > main->viewport()->height())
            main = view;
    }
    return main;
}

// How far down a view's rows reach in its viewport.
int linesHeight(const QAbstractItemView *view)
{
    const QAbstractItemModel *model = view->model();
    const int rows = model->rowCount(view->rootIndex());
    if (rows == 0)
        return 0;
    const QRect last = view->visualRect(model->index(rows - 1, 0, view->rootIndex()));
    return last.isValid() ? std::clamp(last.bottom() + 1, 0, view->viewport()->height()) : view->viewport()->height();
}

// Fewer rows than this is a glimpse of a result, not a view of it.
constexpr int kFewRows = 8;

// A pane of a split with a line or two and room for many more, while a list in another
// pane of the split shows only a few rows of what it holds: the room belongs to the
// results.
QString idlePaneProblem(const QSplitter *split)
{
    if (split->orientation() != Qt::Vertical)
        return {};
    QList<const QWidget *> panes;
    for (int i = 0; i < split->count(); ++i) {
        if (split->widget(i)->isVisible() && split->widget(i)->height() > 0)
            panes.append(split->widget(i));
    }
    for (const QWidget *idle : panes) {
        const QAbstractItemView *log = mainListOf(idle);
        if (!log || log->verticalScrollBar()->maximum() > 0)
            continue;
        const int unused = log->viewport()->height() - linesHeight(log);
        if (unused * 2 < log->viewport()->height())
            continue;
        for (const QWidget *busy : panes) {
            const QAbstractItemView *list = busy == idle ? nullptr : mainListOf(busy);
            if (!list || list->verticalScrollBar()->maximum() == 0)
                continue;
            const int rowHeight = std::max(1, list->visualRect(list->model()->index(0, 0, list->rootIndex())).height());
            const int rowsShown = list->viewport()->height() / rowHeight;
            if (rowsShown >= kFewRows)
                continue;
            return QStringLiteral("%1 keeps %2 px empty while %3 shows %4 rows of its %5")
                .arg(widgetName(log))
                .arg(unused)
                .arg(widgetName(list))
                .arg(rowsShown)
                .arg(list->model()->rowCount(list->rootIndex()));
        }
    }
    return {};
}

// The widgets a row that flips to a stack places, through the rows nested in it.
void collectPlaced(const QWidget *row, QList<const QWidget *> &placed)
{
    const auto children = row->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (const QWidget *child : children) {
        if (child->isWindow() || !child->isVisible())
            continue;
        if (qobject_cast<const FlipRow *>(child))
            collectPlaced(child, placed);
        else
            placed.append(child);
    }
}

// A bar whose rows of controls wrap, so that it stands on three lines or more: in a
// narrow window the bar takes the room of the rows it serves.
QString stackedBarProblem(const QWidget *bar)
{
    QList<const QWidget *> placed;
    int rows = 0;
    const auto children = bar->findChildren<FlipRow *>(Qt::FindDirectChildrenOnly);
    for (const FlipRow *row : children) {
        if (row->isVisible()) {
            collectPlaced(row, placed);
            ++rows;
        }
    }
    if (placed.isEmpty() || qobject_cast<const FlipRow *>(bar))
        return {};
    QList<std::pair<int, int>> spans;
    for (const QWidget *widget : std::as_const(placed)) {
        const int top = widget->mapTo(bar, QPoint(0, 0)).y();
        spans.append({top, top + widget->height()});
    }
    std::sort(spans.begin(), spans.end());
    int lines = 0;
    int bottom = std::numeric_limits<int>::min();
    for (const auto &[top, end] : spans) {
        if (top >= bottom) {
            ++lines;
            bottom = end;
        } else {
            bottom = std::max(bottom, end);
        }
    }
    if (lines < 3 || lines == rows)
        return {};
    return QStringLiteral("stacks its controls on %1 lines").arg(lines);
}

// A button keeping its words while others of its bar, which keep theirs longer, show only
// their symbols: a bar short of room takes the words of its least needed buttons first.
QString wordsKeptOutOfTurnProblem(const QWidget *bar)
{
    QStringList keptOutOfTurn;
    QStringList dropped;
    const auto buttons = bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly);
    for (const QToolButton *button : buttons) {
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        const bool worded = effectiveStyle(button) != Qt::ToolButtonIconOnly || button->icon().isNull();
        const bool givesUpFirst = button->property(kGivesUpWordsFirst).toBool();
        if (worded && givesUpFirst)
            keptOutOfTurn.append(commandName(button));
        else if (!worded && !givesUpFirst)
            dropped.append(commandName(button));
    }
    if (keptOutOfTurn.isEmpty() || dropped.isEmpty())
        return {};
    return QStringLiteral("shows the words of \"%1\" while \"%2\", which keep theirs longer, show only their symbols")
        .arg(keptOutOfTurn.join(QStringLiteral("\", \"")), dropped.join(QStringLiteral("\", \"")));
}

void walk(QWidget *widget, const QImage &shot, QWidget *window, QStringList &problems)
{
    const auto note = [&](const QString &problem) {
        if (!problem.isEmpty())
            problems.append(widgetName(widget) + QStringLiteral(": ") + problem);
    };
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        note(labelProblem(label));
        note(shortenedWithRoomProblem(label));
        note(crowdedOutProblem(label));
        note(cutFieldLabelProblem(label));
        note(symbolBesideTextProblem(label));
        note(smallTextProblem(label, label->text()));
        note(labelSymbolContrastProblem(label, shot, label->mapTo(window, QPoint(0, 0))));
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        note(buttonTextProblem(button));
        note(buttonPaddingProblem(button));
        if (showsItsText(button))
            note(smallTextProblem(button, button->text()));
        note(missingSymbolProblem(button));
        note(contrastProblem(button, shot, button->mapTo(window, QPoint(0, 0))));
    }
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget)) {
        note(growingFieldProblem(edit));
        note(fieldShowsEndProblem(edit, window));
        note(fileNameCutProblem(edit));
    }
    if (const auto *box = qobject_cast<const QCheckBox *>(widget))
        note(boxEdgeProblem(box, shot, box->mapTo(window, QPoint(0, 0))));
    if (const auto *area = qobject_cast<const QScrollArea *>(widget)) {
        note(scrolledRowProblem(area));
        // A sheet as tall as the room over its window allows scrolls a taller form by design.
        if (isSheetOrPopover(window) && window->height() < tallestSheetHeight(*window))
            note(scrollProblem(area));
    }
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(widget)) {
        note(needlessScrollBarProblem(area));
        note(blankColumnScrollProblem(area));
        if (isSheetOrPopover(window))
            note(sidewaysTextProblem(area));
    }
    if (const auto *view = qobject_cast<const QGraphicsView *>(widget))
        note(cutLabelsProblem(view));
    if (const auto *split = qobject_cast<const QSplitter *>(widget))
        note(idlePaneProblem(split));
    note(stackedBarProblem(widget));
    note(wordsKeptOutOfTurnProblem(widget));
    note(movedEditorProblem(widget, window));
    if (const auto *view = qobject_cast<const QAbstractItemView *>(widget)) {
        for (const QString &problem : itemViewTextProblems(view))
            note(problem);
    }
    for (const QString &problem : faintTextProblems(widget, shot, window))
        note(problem);
    problems.append(placementProblems(widget));
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(widget))
        problems.append(rowsPastTheEdgeProblems(area));

    const auto children = widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (!child->isWindow() && child->isVisible())
            walk(child, shot, window, problems);
    }
}

} // namespace

QStringList layoutProblems(QWidget *window)
{
    QStringList problems;
    if (!window || !window->isVisible())
        return problems;
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The main window is where the user put it; sheets and popovers are placed by us.
    if (isSheetOrPopover(window)) {
        if (const QString problem = offScreenProblem(window); !problem.isEmpty())
            problems.append(problem);
        if (const QString problem = pastItsWindowProblem(window); !problem.isEmpty())
            problems.append(problem);
        for (const QString &problem : {titleCutProblem(window), tallSheetProblem(window), shrunkSheetProblem(window),
                                       menuPastItsWindowProblem(window)}) {
            if (!problem.isEmpty())
                problems.append(problem);
        }
    }
    if (const QWidget *owner = ownerOfPopover(window)) {
        for (const QString &problem : {popoverPastItsWindowProblem(window, owner), popoverOverControlsProblem(window, owner)}) {
            if (!problem.isEmpty())
                problems.append(problem);
        }
    }
    walk(window, shot, window, problems);
    problems.append(sharedSymbolProblems(window));
    problems.append(touchingButtonsProblems(window));
    problems.append(busyBesideErrorProblems(window));
    problems.append(repeatedMessageProblems(window));
    const QString prefix = windowName(window) + QStringLiteral(" › ");
    for (QString &problem : problems)
        problem.prepend(prefix);
    return problems;
}

QStringList layoutProblemsOfVisibleWindows()
{
    QStringList problems;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible() && window->windowType() != Qt::ToolTip)
            problems.append(layoutProblems(window));
    }
    return problems;
}

void noteSettledWindows()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->isVisible())
            continue;
        if (qobject_cast<QDialog *>(window) && !window->property(kSettledSize).isValid())
            window->setProperty(kSettledSize, window->size());
        const auto widgets = window->findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            if (widget->window() != window || !widget->isVisibleTo(window) || !isEditor(widget))
                continue;
            // The first place at this size counts: a later move is what the check reports.
            if (widget->property(kSettledPlace).toRect().size() != window->size())
                widget->setProperty(kSettledPlace, QRect(widget->mapTo(window, QPoint(0, 0)), window->size()));
        }
    }
}

void markDeliberatelyElided(QWidget *widget)
{
    widget->setProperty(kElidedOnPurpose, true);
}

void markScrollsSideways(QWidget *widget)
{
    widget->setProperty(kSidewaysOnPurpose, true);
}

void markPopoverArea(QWidget *popover, QWidget *area)
{
    popover->setProperty(kPopoverArea, QVariant::fromValue(QPointer<QWidget>(area)));
}

void markAsError(QWidget *widget)
{
    widget->setProperty(kShowsError, true);
}

void markGivesUpWordsFirst(QWidget *button)
{
    button->setProperty(kGivesUpWordsFirst, true);
}

} // namespace marlox
