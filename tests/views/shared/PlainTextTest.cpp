#include "views/shared/PlainText.h"

#include "views/ViewTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// Texts from data that Qt would take for markup: tags, an entity, and tags after a line
// break and a run of spaces, which must survive too.
const QStringList kDataTexts = {
    QStringLiteral("<b>hi</b>"),
    QStringLiteral("x &lt; y"),
    QStringLiteral("UPDATE t SET html = '<b>hi</b>'"),
    QStringLiteral("<i>a</i>  two spaces\nSELECT '&amp;'"),
    QStringLiteral("plain words stay as they are"),
};

// What the tool tip on screen reads: its label shows markup when Qt finds some.
QString shownToolTip()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const auto *label = qobject_cast<QLabel *>(window);
        if (!label || window->objectName() != QStringLiteral("qtooltip_label") || !label->isVisible())
            continue;
        if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text()))
            return label->text();
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
    }
    return QStringLiteral("(no tool tip shown)");
}

} // namespace

TEST(PlainText, ToolTipsShowDataAsWritten)
{
    QWidget anchor;
    anchor.resize(200, 40);
    anchor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&anchor));
    for (const QString &text : kDataTexts) {
        SCOPED_TRACE(text.toStdString());
        QToolTip::showText(anchor.mapToGlobal(QPoint(10, 10)), plainToolTip(text), &anchor);
        QString shown;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            shown = shownToolTip();
            return shown == text;
        })) << "shows " << shown.toStdString();
        QToolTip::hideText();
    }
}

TEST(PlainText, MessageBoxesShowTextAndInformativeTextAsWritten)
{
    for (const QString &text : kDataTexts) {
        SCOPED_TRACE(text.toStdString());
        QMessageBox box;
        const QString informative = QStringLiteral("detail: ") + text;
        setPlainTexts(box, QStringLiteral("about ") + text, informative);
        EXPECT_EQ(viewtest::literalTexts(&box, QStringLiteral("about ") + text).size(), 1);
        EXPECT_EQ(viewtest::literalTexts(&box, informative).size(), 1);
    }
}
