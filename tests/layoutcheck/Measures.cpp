#include "layoutcheck/Measures.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace marlox::layoutcheck {

namespace {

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

} // namespace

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

bool showsRichText(const QLabel *label)
{
    return label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

Qt::ToolButtonStyle effectiveStyle(const QToolButton *button)
{
    if (button->toolButtonStyle() != Qt::ToolButtonFollowStyle)
        return button->toolButtonStyle();
    return Qt::ToolButtonStyle(button->style()->styleHint(QStyle::SH_ToolButtonStyle, nullptr, button));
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

bool showsItsText(const QAbstractButton *button)
{
    if (button->text().isEmpty())
        return false;
    const auto *tool = qobject_cast<const QToolButton *>(button);
    return !tool || effectiveStyle(tool) != Qt::ToolButtonIconOnly;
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

bool isSheetOrPopover(const QWidget *window)
{
    return qobject_cast<const QDialog *>(window) || window->windowType() == Qt::Popup;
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

// The colour most of the button's edge shows in the window's picture: what its symbol
// stands on, drawn by whichever widget paints it.
QRgb backgroundAround(const QImage &shot, QRect area, QRect within)
{
    QHash<QRgb, int> counts;
    const auto count = [&](int x, int y) {
        if (within.isNull() || within.contains(x, y))
            counts[shot.pixel(x, y)]++;
    };
    for (int x = area.left(); x <= area.right(); ++x) {
        count(x, area.top());
        count(x, area.bottom());
    }
    for (int y = area.top(); y <= area.bottom(); ++y) {
        count(area.left(), y);
        count(area.right(), y);
    }
    if (counts.isEmpty())
        return backgroundAround(shot, area);
    return mostCounted(counts);
}

} // namespace marlox::layoutcheck
