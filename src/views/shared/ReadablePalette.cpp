#include "views/shared/ReadablePalette.h"

#include "views/shared/SystemColors.h"

#include <QApplication>
#include <QEvent>

#include <cmath>

namespace marlox::ReadablePalette {

namespace {

// Lightness differences below this, on the 0–255 scale, are hard to read.
constexpr int kLeastContrast = 60;
// What the selection's text is given on it: a style lightens a selected row under the
// pointer a shade, and the text still reads there.
constexpr double kSelectionContrast = SystemColors::kTextContrast + 0.5;

int shownLightness(const QColor &colour, const QColor &base)
{
    const qreal alpha = colour.alphaF();
    return int(std::lround(alpha * colour.lightness() + (1 - alpha) * base.lightness()));
}

bool readable(const QPalette &palette, QPalette::ColorGroup group)
{
    const QColor base = palette.color(group, QPalette::Base);
    return std::abs(shownLightness(palette.color(group, QPalette::PlaceholderText), base) - base.lightness())
        >= kLeastContrast;
}

class Keeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !m_mending)
            mendApplication();
        return QObject::eventFilter(watched, event);
    }

public:
    void mendApplication()
    {
        const QPalette current = QApplication::palette();
        const QPalette better = mended(current);
        if (better == current)
            return;
        // Setting it sends the change event again.
        m_mending = true;
        QApplication::setPalette(better);
        m_mending = false;
    }

private:
    bool m_mending = false;
};

} // namespace

QPalette mended(const QPalette &palette)
{
    QPalette result = palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        if (readable(palette, group))
            continue;
        QColor text = palette.color(group, QPalette::Text);
        text.setAlphaF(0.5);
        result.setColor(group, QPalette::PlaceholderText, text);
    }
    // A disabled text need not read as well.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor window = palette.color(group, QPalette::Window);
        const QColor base = palette.color(group, QPalette::Base);
        const auto onWindowAndFields = [&](const QColor &colour) {
            return SystemColors::readableOn(SystemColors::readableOn(colour, window), base);
        };
        // Placeholders also stand for hints and empty states on the window.
        result.setColor(group, QPalette::PlaceholderText, onWindowAndFields(result.color(group, QPalette::PlaceholderText)));
        // The selection moves away from its text until the text reads on it: a light
        // accent under white text deepens, keeping its hue.
        result.setColor(group, QPalette::Highlight,
                        SystemColors::readableOn(palette.color(group, QPalette::Highlight),
                                                 palette.color(group, QPalette::HighlightedText), kSelectionContrast));
        for (const QPalette::ColorRole link : {QPalette::Link, QPalette::LinkVisited})
            result.setColor(group, link, onWindowAndFields(palette.color(group, link)));
    }
    return result;
}

void fitToWindow(QPalette &palette)
{
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::PlaceholderText,
                         SystemColors::readableOn(palette.color(group, QPalette::PlaceholderText),
                                                  palette.color(group, QPalette::Window)));
}

void keep(QApplication &application)
{
    auto *keeper = new Keeper(&application);
    application.installEventFilter(keeper);
    keeper->mendApplication();
}

} // namespace marlox::ReadablePalette
