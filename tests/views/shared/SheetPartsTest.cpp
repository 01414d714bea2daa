#include "views/ViewTestSupport.h"
#include "views/shared/Fonts.h"
#include "views/shared/SheetParts.h"
#include "views/shared/SystemColors.h"

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace marlox;
using marlox::viewtest::settle;

namespace {

const QString kLongText = QStringLiteral(
    "A text long enough to wrap over several lines at the sheet's width, so that its height depends on that width: "
    "it names the file, tells where the passwords go, asks for the export password, and explains that key files "
    "are separate and have to be chosen once more before anything is imported into the list of connections.");

bool showsWholly(const QLabel &label)
{
    return label.height() >= label.heightForWidth(label.width());
}

} // namespace

// The sheet keeps the width it asks for, whatever its texts would like, and its height
// follows the parts shown, every wrapped line included.
TEST(SheetParts, SheetKeepsItsWidthAndFitsItsContentHeight)
{
    for (const int width : {360, 840}) {
        SCOPED_TRACE(width);
        QDialog sheet;
        QVBoxLayout *stack = SheetParts::setUp(sheet, width, 12);
        auto *text = new QLabel(kLongText);
        text->setWordWrap(true);
        stack->addWidget(text);
        auto *extra = new QWidget;
        extra->setFixedHeight(200);
        extra->hide();
        stack->addWidget(extra);
        auto *wide = new QLabel(QString(300, u'W')); // wider than either sheet
        wide->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        stack->addWidget(wide);

        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        EXPECT_EQ(sheet.width(), width);
        EXPECT_TRUE(showsWholly(*text)) << text->height() << " < " << text->heightForWidth(text->width());
        const int closed = sheet.height();

        extra->show();
        EXPECT_TRUE(settle([&] { return sheet.height() >= closed + 200; })) << sheet.height();
        EXPECT_EQ(sheet.width(), width);
        extra->hide();
        EXPECT_TRUE(settle([&] { return sheet.height() == closed; })) << sheet.height() << " != " << closed;
        EXPECT_TRUE(showsWholly(*text));
    }
}

// A sheet keeps the width it was set up with whatever its content asks for, while its
// height follows the content as parts appear and go.
TEST(SheetPartsTest, SheetKeepsItsWidthWhileItsHeightFollowsTheContent)
{
    QDialog sheet;
    QVBoxLayout *stack = SheetParts::setUp(sheet, 480, 12);
    stack->addWidget(new QLabel(QStringLiteral("Short"), &sheet));
    auto *tall = new QLabel(QStringLiteral("A part that comes and goes"), &sheet);
    tall->setMinimumHeight(200);
    tall->hide();
    stack->addWidget(tall);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.width(), 480);
    const int shortHeight = sheet.height();

    tall->show();
    EXPECT_TRUE(settle([&] { return sheet.height() >= shortHeight + 200; })) << sheet.height();
    EXPECT_EQ(sheet.width(), 480);
}

// A warning in orange keeps its colour where it stands: in a sheet, and in a table cell,
// whose labels draw with the cells' own text role.
TEST(SheetParts, TintedTextKeepsItsColourInATableCell)
{
    const auto orangePixels = [](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                count += pixel.hsvHue() >= 15 && pixel.hsvHue() <= 45 && pixel.hsvSaturation() > 120 ? 1 : 0;
            }
        }
        return count;
    };
    QTableWidget table(1, 1);
    table.resize(400, 120);
    table.setColumnWidth(0, 380);
    table.setRowHeight(0, 60);
    QWidget *warning = SheetParts::symbolLabel(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Key file needed"),
                                               Fonts::caption(), SystemColors::orange());
    table.setCellWidget(0, 0, warning);
    auto *note = new QLabel(QStringLiteral("not supported"));
    SheetParts::tintText(*note, SystemColors::orange());
    table.setRowCount(2);
    table.setCellWidget(1, 0, note);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    EXPECT_GT(orangePixels(warning->findChild<QLabel *>(QStringLiteral("text"))->grab().toImage()), 0);
    EXPECT_GT(orangePixels(note->grab().toImage()), 0);
}
