// Controls show their state on the desktop's light and dark palette alike: a disabled
// button looks disabled, symbol and label together, an unchecked box has an edge, the
// chosen half of a switch stands out, and a menu has a frame over what lies behind it.

#include "WindowHarness.h"

#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "views/ViewTestSupport.h"
#include "views/schema/DesignerDriver.h"
#include "views/shared/SegmentedControl.h"
#include "views/shared/SystemColors.h"
#include "views/table/TableToolbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace marlox;
using namespace marlox::test;

namespace {

// The tour's dark colour scheme as the desktop gives it to the program: disabled texts
// dimmed to the grey the desktop draws them in.
QPalette desktopDark()
{
    QPalette dark(QColor(49, 54, 59), QColor(42, 46, 50));
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, QColor(42, 46, 50));
        dark.setColor(group, QPalette::Base, QColor(27, 30, 32));
        dark.setColor(group, QPalette::AlternateBase, QColor(35, 38, 41));
        dark.setColor(group, QPalette::Button, QColor(49, 54, 59));
        dark.setColor(group, QPalette::Highlight, QColor(61, 174, 233));
        dark.setColor(group, QPalette::HighlightedText, QColor(252, 252, 252));
        const QColor text = group == QPalette::Disabled ? QColor(98, 108, 118) : QColor(239, 240, 241);
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            dark.setColor(group, role, text);
    }
    return dark;
}

// Runs `check` once on the application's light palette and once on the dark one.
void inBothPalettes(const std::function<void(bool dark)> &check)
{
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(dark ? desktopDark() : light);
        check(dark);
        QApplication::setPalette(light);
    }
}

double contrast(QRgb a, QRgb b)
{
    return SystemColors::contrastRatio(QColor(a), QColor(b));
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The colour most pixels of `image` show.
QColor mostCommon(const QImage &image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            counts[image.pixel(x, y)]++;
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor(best);
}

struct OpenTable {
    WindowHarness h;
    QTemporaryDir folder;
    TabModel *table = nullptr;

    OpenTable()
    {
        Session *session = h.select(sqliteConfig(makeSqliteFile(
            folder, QStringLiteral("CREATE TABLE books (title TEXT, price REAL);"
                                   "INSERT INTO books VALUES ('Dune', 9.5), ('Emma', NULL);"))));
        connectOrFail(session);
        table = session->openTable(TableRef{std::nullopt, QStringLiteral("books"), false});
        runTask(table->loadPage(true));
        h.window->resize(1280, 800);
    }

    template <typename T>
    T *shown(const QString &name) const
    {
        T *found = nullptr;
        viewtest::settle([&] {
            for (T *candidate : h.window->findChildren<T *>(name)) {
                if (candidate->isVisible())
                    found = candidate;
            }
            return found != nullptr;
        });
        return found;
    }
};

} // namespace

// On the dark palette the disabled table toolbar's "Delete" and "Undo" dimmed their
// labels but kept bright symbols, so they looked half enabled.
TEST(ControlStates, ADisabledButtonsSymbolFadesAsItsLabel)
{
    inBothPalettes([](bool) {
        OpenTable t;
        for (const QString &name : {QStringLiteral("deleteRows"), QStringLiteral("undo")}) {
            SCOPED_TRACE(name.toStdString());
            auto *button = t.shown<QPushButton>(name);
            ASSERT_NE(button, nullptr);
            ASSERT_FALSE(button->isEnabled());
            const QColor label = button->palette().color(QPalette::Disabled, QPalette::ButtonText);
            // What the style paints for the disabled button's symbol.
            const QImage symbol = button->icon().pixmap(button->iconSize(), QIcon::Disabled).toImage();
            EXPECT_GE(viewtest::symbolInk(symbol, label).share, 0.9)
                << "label " << label.name().toStdString();
        }
    });
}

// A disabled prominent button kept a dim accent fill and a light label: on the dark
// palette it read as enabled. Disabled, it looks as any disabled button of the palette.
TEST(ControlStates, ADisabledProminentButtonLooksDisabled)
{
    inBothPalettes([](bool) {
        const auto f = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY);"));
        DesignerDriver d(*f->session, std::nullopt);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.sheet()));
        QPushButton *create = d.sheet().mainButton();
        ASSERT_FALSE(create->isEnabled()) << "no name yet";
        // Pictured where it stands, over the sheet it may let show through.
        const QImage shot = d.sheet().grab(QRect(create->mapTo(&d.sheet(), QPoint(0, 0)), create->size())).toImage();
        const QPalette palette = QApplication::palette();
        const QColor fill = mostCommon(shot);
        EXPECT_TRUE(near(fill, palette.color(QPalette::Disabled, QPalette::Button), 8))
            << "fill " << fill.name().toStdString();
        const QColor label = palette.color(QPalette::Disabled, QPalette::ButtonText);
        int labelPixels = 0;
        int brighterThanLabel = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                labelPixels += near(pixel, label, 12) ? 1 : 0;
                brighterThanLabel += contrast(pixel.rgb(), fill.rgb()) > contrast(label.rgb(), fill.rgb()) + 0.5 ? 1 : 0;
            }
        }
        EXPECT_GE(labelPixels, 20) << "the label in the disabled text colour";
        EXPECT_LE(brighterThanLabel, 4) << "nothing on it stands out more than its dimmed label";
    });
}

// The contrast of an unchecked box's top edge against what lies just above it in `window`.
double boxEdgeContrast(QCheckBox *box, QWidget *window)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QImage shot = window->grab().toImage();
    const QPoint top = box->mapTo(window, indicator.topLeft() + QPoint(indicator.width() / 2, 0));
    const QRgb edge = shot.pixel(top);
    const QRgb ground = shot.pixel(top - QPoint(0, 2));
    SCOPED_TRACE(QStringLiteral("edge %1 on %2").arg(QColor(edge).name(), QColor(ground).name()).toStdString());
    return contrast(edge, ground);
}

// An unchecked box in the table designer's Null column was drawn in the base colour with
// an edge a shade off it: on the dark palette it could not be seen on the rows; nor could
// the query toolbar's "Auto-commit" on its bar.
TEST(ControlStates, AnUncheckedBoxHasAnEdgeOnWhatItStandsOn)
{
    inBothPalettes([](bool) {
        const auto f = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY);"));
        DesignerDriver d(*f->session, std::nullopt);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.sheet()));
        QCheckBox *nullable = d.nullBox(0);
        ASSERT_FALSE(nullable->isChecked());
        EXPECT_GE(boxEdgeContrast(nullable, &d.sheet()), 2.0) << "Null";

        OpenTable t;
        t.table->session()->newQueryTab(QStringLiteral("SELECT 1;"));
        auto *autoCommit = t.shown<QCheckBox>(QStringLiteral("autoCommit"));
        ASSERT_NE(autoCommit, nullptr);
        EXPECT_GE(boxEdgeContrast(autoCommit, t.h.window.get()), 2.0) << "Auto-commit";
    });
}

// A radio button left unchosen (the save sheet's "All connections") was a dark disc with
// no ring on the dark palette: which option was chosen could hardly be told.
TEST(ControlStates, AnUnchosenRadioButtonHasARingOnWhatItStandsOn)
{
    inBothPalettes([](bool) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *chosen = new QRadioButton(QStringLiteral("This connection"), &window);
        auto *other = new QRadioButton(QStringLiteral("All connections"), &window);
        layout->addWidget(chosen);
        layout->addWidget(other);
        chosen->setChecked(true);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QStyleOptionButton option;
        option.initFrom(other);
        const QRect indicator = other->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, other);
        const QImage shot = window.grab().toImage();
        const QPoint top = other->mapTo(&window, indicator.topLeft() + QPoint(indicator.width() / 2, 0));
        const QRgb ground = shot.pixel(top - QPoint(0, 2));
        double strongest = 1.0;
        for (int down = 0; down < 3; ++down)
            strongest = std::max(strongest, contrast(shot.pixel(top + QPoint(0, down)), ground));
        EXPECT_GE(strongest, 2.0) << "ring on " << QColor(ground).name().toStdString();
    });
}

// The chosen half of a two-part switch was drawn a shade darker than the other, which
// on the dark palette read as the one switched off.
TEST(ControlStates, TheChosenHalfOfASwitchStandsOut)
{
    inBothPalettes([](bool) {
        OpenTable t;
        t.h.app->setShowInspector(true);
        QList<SegmentedControl *> controls;
        viewtest::settle([&] {
            controls.clear();
            for (SegmentedControl *control : t.h.window->findChildren<SegmentedControl *>()) {
                if (control->isVisible())
                    controls.append(control);
            }
            return !controls.isEmpty();
        });
        for (SegmentedControl *control : std::as_const(controls)) {
            SCOPED_TRACE(control->accessibleName().toStdString());
            const int chosen = control->currentIndex();
            ASSERT_GE(chosen, 0);
            const QColor chosenFill = mostCommon(control->segment(chosen)->grab().toImage());
            const QColor otherFill = mostCommon(control->segment(1 - chosen)->grab().toImage());
            EXPECT_GE(contrast(chosenFill.rgb(), otherFill.rgb()), 2.0)
                << chosenFill.name().toStdString() << " beside " << otherFill.name().toStdString();
        }
    });
}

// The chosen segment's symbol was tinted once, with the palette of the moment: after a
// switch to a dark desktop with a light accent it stayed white on light blue.
TEST(ControlStates, TheChosenSegmentsSymbolStandsOutAfterThePaletteChanges)
{
    const QPalette light = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(light); });
    SegmentedControl control({QStringLiteral("Grid"), QStringLiteral("Chart")});
    control.setSymbol(0, QStringLiteral("tablecells"));
    control.setSymbol(1, QStringLiteral("chart.bar"));
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(dark ? desktopDark() : light);
        QCoreApplication::processEvents();
        QAbstractButton *chosen = control.segment(control.currentIndex());
        const QImage shot = chosen->grab().toImage();
        const QColor fill = mostCommon(shot);
        EXPECT_LT(contrast(fill.rgb(), QApplication::palette().color(QPalette::Highlight).rgb()), 1.1)
            << "the chosen segment is filled with the accent";
        double strongest = 1.0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x)
                strongest = std::max(strongest, contrast(shot.pixel(x, y), fill.rgb()));
        }
        EXPECT_GE(strongest, 3.0) << "on " << fill.name().toStdString();
    }
}

// A pop-up menu's frame was a shade off the grid behind it on the dark palette, so the
// menu melted into the rows. On the light palette its frame stays as it was.
TEST(ControlStates, AMenuHasAFrameOverTheGrid)
{
    inBothPalettes([](bool dark) {
        OpenTable t;
        auto *exportButton = t.shown<QToolButton>(QStringLiteral("exportMenu"));
        ASSERT_NE(exportButton, nullptr);
        QMenu *menu = exportButton->menu();
        menu->popup(exportButton->mapToGlobal(QPoint(0, exportButton->height())));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QImage shot = menu->grab().toImage();
        const QPalette palette = QApplication::palette();
        const QRgb edge = shot.pixel(0, shot.height() / 2);
        for (const QPalette::ColorRole behind : {QPalette::Base, QPalette::Window})
            EXPECT_GE(contrast(edge, palette.color(behind).rgb()), 2.0) << QColor(edge).name().toStdString();
        if (!dark) {
            // The edge the desktop's own style draws around a menu's panel.
            const auto *program = qobject_cast<QProxyStyle *>(QApplication::style());
            const std::unique_ptr<QStyle> desktopStyle(
                QStyleFactory::create(program ? program->baseStyle()->name() : QApplication::style()->name()));
            ASSERT_NE(desktopStyle, nullptr);
            QStyleOption option;
            option.initFrom(menu);
            option.rect = QRect(QPoint(0, 0), menu->size());
            QImage own(menu->size(), QImage::Format_ARGB32);
            own.fill(palette.color(QPalette::Window));
            QPainter painter(&own);
            desktopStyle->drawPrimitive(QStyle::PE_PanelMenu, &option, &painter, menu);
            painter.end();
            EXPECT_EQ(QColor(edge), QColor(own.pixel(0, own.height() / 2))) << "the light frame as the style draws it";
        }
        menu->close();
    });
}
