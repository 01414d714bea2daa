/*
 * Adjusts the placeholder colour of palettes so that it stands out from the grounds it is drawn
 * on. mended() works on a copy in two passes: it first replaces a colour too close in lightness to
 * the base, then adjusts the active and inactive ones against window and base. keep() applies this
 * to the application at once and leaves an event filter, owned by the application, that applies it
 * again when the palette changes.
 */
#include "views/shared/ReadablePlaceholder.h"

#include "views/shared/SystemColors.h"

#include <QApplication>
#include <QEvent>

#include <cmath>

namespace marlox::ReadablePlaceholder {

namespace {

// Lightness differences below this, on the 0–255 scale, are hard to read.
constexpr int kLeastContrast = 60;

// The lightness left after blending over the base: black at half alpha on a base of 30 gives 15,
// which differs from the base by 15, under the least contrast of 60.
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
        // The flag is set while setPalette() runs, so the event it causes does not start another
        // mending.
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
    // Placeholders also stand for hints and empty states on the window: they read at
    // 4.5:1 on the window and the fields alike (a disabled text need not).
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        // Read from the result, not from the palette passed in, so that a colour replaced above is
        // the one adjusted.
        QColor colour = result.color(group, QPalette::PlaceholderText);
        colour = SystemColors::readableOn(colour, palette.color(group, QPalette::Window));
        colour = SystemColors::readableOn(colour, palette.color(group, QPalette::Base));
        result.setColor(group, QPalette::PlaceholderText, colour);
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
    // The filter hears only later changes, so the palette already in force is mended here.
    keeper->mendApplication();
}

} // namespace marlox::ReadablePlaceholder
