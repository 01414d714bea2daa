#pragma once

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStandardPaths>
#include <QString>
#include <QWidget>
#include <QDeadlineTimer>
#include <QThread>

#include "views/shared/SystemColors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

namespace marlox::viewtest {

// Runs the event loop until `done` holds; fails the test after the timeout.
inline bool settle(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "timed out after " << timeoutMs << " ms";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// Whether a sheet's button is its confirming one as every sheet draws it: filled with
// the accent, where a plain button shows the palette's button colour at its edge.
inline bool filledWithAccent(QPushButton &button)
{
    const QImage face = button.grab().toImage();
    const QColor edge = face.pixelColor(6, face.height() / 2);
    const QColor accent = SystemColors::readableOn(QApplication::palette().color(QPalette::Highlight), Qt::white);
    return std::abs(edge.red() - accent.red()) + std::abs(edge.green() - accent.green())
        + std::abs(edge.blue() - accent.blue()) < 30;
}

// The sheet of type `Sheet` that `host` shows, once it shows one; null after the timeout.
template <typename Sheet>
Sheet *shownSheet(QWidget *host)
{
    Sheet *found = nullptr;
    settle([&] {
        for (Sheet *sheet : host->findChildren<Sheet *>()) {
            if (sheet->isVisible())
                found = sheet;
        }
        return found != nullptr;
    });
    return found;
}

// The push button of `sheet` labelled `text`; fails the test when there is none.
inline QPushButton *buttonLabelled(QWidget *sheet, const QString &text)
{
    for (QPushButton *candidate : sheet->findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// The texts of the labels under `root` that show exactly `text`, character for
// character: plain text, or text in which Qt would find no markup. A label that reads
// markup in it is left out.
inline QStringList literalTexts(const QWidget *root, const QString &text)
{
    QStringList shown;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        const bool literal = label->textFormat() == Qt::PlainText
            || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
        if (literal && label->text().contains(text))
            shown.append(label->text());
    }
    return shown;
}

// The desktop's two appearances, as the window's palette gives them.
inline QList<std::pair<const char *, QPalette>> lightAndDarkPalettes()
{
    QPalette light(QColor(0xef, 0xf0, 0xf1));
    light.setColor(QPalette::WindowText, QColor(0x23, 0x26, 0x29));
    QPalette dark(QColor(0x31, 0x36, 0x3b));
    dark.setColor(QPalette::WindowText, QColor(0xfc, 0xfc, 0xfc));
    return {{"light", light}, {"dark", dark}};
}

// How the edge of `field` stands out from what it stands on, in its window's picture: the
// middle of its left edge against the ground three pixels to its left.
inline double edgeContrast(QWidget &field)
{
    QWidget *window = field.window();
    const QImage shot = window->grab().toImage();
    const QPoint edge = field.mapTo(window, QPoint(0, field.height() / 2)) * shot.devicePixelRatio();
    return SystemColors::contrastRatio(shot.pixelColor(edge), shot.pixelColor(edge - QPoint(3, 0)));
}

// The two desktops of the screenshot tour: the palette a plain X session gives, and the
// dark colour scheme of a KDE session as Qt reads it, whose fields are darker than its
// windows and whose selection is a light blue under white text. Both name the light
// "breeze" icon theme, as a KDE session that changed only its colours does.
inline QList<std::pair<const char *, QPalette>> tourPalettes()
{
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    const QColor text(239, 240, 241);
    dark.setColor(QPalette::Window, QColor(42, 46, 50));
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, QColor(27, 30, 32));
    dark.setColor(QPalette::AlternateBase, QColor(35, 38, 41));
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, QColor(49, 54, 59));
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::Highlight, QColor(61, 174, 233));
    dark.setColor(QPalette::HighlightedText, QColor(252, 252, 252));
    dark.setColor(QPalette::Link, QColor(29, 153, 243));
    dark.setColor(QPalette::LinkVisited, QColor(155, 89, 182));
    return {{"light", light}, {"dark", dark}};
}

// Turns the application to one of the tour's desktops, whose icon themes Qt finds in the
// system's folders as a desktop session tells it to, and back to what it was when the
// test ends, however it ends.
class TourDesktop {
public:
    TourDesktop() = default;
    TourDesktop(const TourDesktop &) = delete;
    TourDesktop &operator=(const TourDesktop &) = delete;
    ~TourDesktop()
    {
        QApplication::setPalette(m_palette);
        QIcon::setThemeSearchPaths(m_iconFolders);
        QIcon::setThemeName(m_iconTheme);
    }

    void use(const QPalette &palette) const
    {
        QApplication::setPalette(palette);
        QStringList folders = m_iconFolders;
        for (const QString &folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                               QStringLiteral("icons"), QStandardPaths::LocateDirectory)) {
            if (!folders.contains(folder))
                folders.append(folder);
        }
        QIcon::setThemeSearchPaths(folders);
        QIcon::setThemeName(QStringLiteral("breeze"));
    }

private:
    QPalette m_palette = QApplication::palette();
    QStringList m_iconFolders = QIcon::themeSearchPaths();
    QString m_iconTheme = QIcon::themeName();
};

// How a symbol rendered on `ground` (transparent by default) carries its colour: its ink
// is every pixel that clearly differs from the ground; `share` is the part of the ink in
// `colour` (its antialiased edges included), `inkShare` the part of the box inked.
struct SymbolInk {
    double share = 0;
    double inkShare = 0;
    bool cornersClear = false;
};

inline SymbolInk symbolInk(const QImage &rendered, const QColor &colour, const QColor &ground = Qt::transparent)
{
    const QImage image = rendered.convertToFormat(QImage::Format_ARGB32);
    const auto isGround = [&](const QColor &pixel) {
        if (ground.alpha() == 0)
            return pixel.alpha() == 0;
        return pixel.rgba() == ground.rgba();
    };
    const auto near = [](int a, int b) { return std::abs(a - b) <= 48; };
    int ink = 0;
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (isGround(pixel))
                continue;
            if (ground.alpha() == 0) {
                // On a transparent ground a glyph's edges keep its colour and fade out:
                // the strong pixels are those at least half opaque.
                if (pixel.alpha() < 100)
                    continue;
                ++ink;
                if (near(pixel.red(), colour.red()) && near(pixel.green(), colour.green())
                    && near(pixel.blue(), colour.blue()))
                    ++coloured;
                continue;
            }
            // Drawn over a ground, a glyph's pixels lie between the ground and its colour
            // (its edges blend the two): how far along, and how far off that line.
            const double towards[3] = {double(colour.red() - ground.red()), double(colour.green() - ground.green()),
                                       double(colour.blue() - ground.blue())};
            const double moved[3] = {double(pixel.red() - ground.red()), double(pixel.green() - ground.green()),
                                     double(pixel.blue() - ground.blue())};
            const double length = towards[0] * towards[0] + towards[1] * towards[1] + towards[2] * towards[2];
            const double along = length > 0 ? (moved[0] * towards[0] + moved[1] * towards[1] + moved[2] * towards[2]) / length
                                            : 0;
            double off = 0;
            for (int i = 0; i < 3; ++i)
                off += std::pow(moved[i] - along * towards[i], 2);
            const bool faint = along < 0.35 && std::sqrt(off) <= 24;
            if (faint)
                continue; // a track or a shadow, not the glyph
            ++ink;
            if (std::sqrt(off) <= 24 && along <= 1.1)
                ++coloured;
        }
    }
    SymbolInk measured;
    measured.share = ink ? double(coloured) / ink : 0;
    measured.inkShare = image.isNull() ? 0 : double(ink) / (image.width() * image.height());
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    measured.cornersClear = !image.isNull() && isGround(image.pixelColor(0, 0)) && isGround(image.pixelColor(right, 0))
        && isGround(image.pixelColor(0, bottom)) && isGround(image.pixelColor(right, bottom));
    return measured;
}

} // namespace marlox::viewtest
