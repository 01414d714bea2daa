#include "views/shared/ToolbarRow.h"

#include "views/shared/ElidedLabel.h"
#include "views/shared/SegmentedControl.h"
#include "support/EventWait.h"

#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace marlox;

namespace {

QIcon symbol()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkBlue);
    return QIcon(pixmap);
}

// What a control shows: its full words, its brief ones, or its symbol alone.
QString shown(const QAbstractButton *button)
{
    if (const auto *tool = qobject_cast<const QToolButton *>(button); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
        return QStringLiteral("symbol");
    return button->text().isEmpty() ? QStringLiteral("symbol") : button->text();
}

// A bar of the query tab's commands in one shared row: Run keeps its words longest, then
// Explain; Format and Save go first. Cancel takes Run's place while a statement runs;
// Discard (words only, with a brief form) comes with staged edits and keeps its room.
struct Bar {
    Bar()
    {
        window->setWindowTitle(QStringLiteral("Bar"));
        row = new ToolbarRow(window.get(), 8);
        const auto add = [&](const QString &name) {
            auto *button = new QPushButton(symbol(), name);
            button->setObjectName(name);
            buttons[name] = button;
            return button;
        };
        row->addAlternatives({{add(QStringLiteral("Run"))}, {add(QStringLiteral("Cancel"))}});
        for (const QString &name : {QStringLiteral("Explain"), QStringLiteral("Format"), QStringLiteral("Save")})
            row->addControl(add(name));
        auto *discard = new QPushButton(QStringLiteral("Discard Changes"));
        buttons[QStringLiteral("Discard")] = discard;
        QSizePolicy policy = discard->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        discard->setSizePolicy(policy);
        row->addControl(discard);
        row->addStretch();
        row->setWords(buttons[QStringLiteral("Run")], 2, {QStringLiteral("Run")});
        row->setWords(buttons[QStringLiteral("Cancel")], 2, {QStringLiteral("Cancel")});
        row->setWords(buttons[QStringLiteral("Explain")], 1, {QStringLiteral("Explain")});
        row->setWords(buttons[QStringLiteral("Format")], 0, {QStringLiteral("Format")});
        row->setWords(buttons[QStringLiteral("Save")], 0, {QStringLiteral("Save")});
        row->setWords(discard, 3, {QStringLiteral("Discard Changes"), QStringLiteral("Discard")});
        buttons[QStringLiteral("Cancel")]->hide();
        discard->hide();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void resize(int width)
    {
        window->resize(width, 60);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->width() == width; }));
        EXPECT_TRUE(test::waitForSettledLayout(window.get()));
    }

    // What each control shows: its full words, its brief ones or its symbol alone.
    std::map<QString, QString> forms() const
    {
        std::map<QString, QString> forms;
        for (const auto &[name, button] : buttons)
            forms[name] = shown(button);
        return forms;
    }

    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ToolbarRow *row;
    std::map<QString, QPushButton *> buttons;
};

} // namespace

// As the row narrows, words go by priority, the lowest first and every control of one
// priority together, a brief form before the symbol alone; the row stays one line as
// high as before. Widened again, every word comes back.
TEST(ToolbarRow, GivesUpWordsByPriorityAndNeverWraps)
{
    Bar bar;
    bar.resize(bar.row->fullWidth() + 40);
    const int height = bar.buttons[QStringLiteral("Run")]->y();
    const QString symbolAlone = QStringLiteral("symbol");
    struct Case {
        const char *name;
        int shortBy; // pixels less than the full row needs
        std::map<QString, QString> forms;
    };
    const std::map<QString, QString> full{{QStringLiteral("Run"), QStringLiteral("Run")},
                                          {QStringLiteral("Cancel"), QStringLiteral("Cancel")},
                                          {QStringLiteral("Explain"), QStringLiteral("Explain")},
                                          {QStringLiteral("Format"), QStringLiteral("Format")},
                                          {QStringLiteral("Save"), QStringLiteral("Save")},
                                          {QStringLiteral("Discard"), QStringLiteral("Discard Changes")}};
    auto with = [&](std::map<QString, QString> changes) {
        std::map<QString, QString> forms = full;
        for (const auto &[name, form] : changes)
            forms[name] = form;
        return forms;
    };
    const Case cases[] = {
        {"room for all", -40, full},
        {"a few pixels short: the lowest priority goes, both of it", 4,
         with({{QStringLiteral("Format"), symbolAlone}, {QStringLiteral("Save"), symbolAlone}})},
        {"shorter: Explain next", 140,
         with({{QStringLiteral("Format"), symbolAlone}, {QStringLiteral("Save"), symbolAlone},
               {QStringLiteral("Explain"), symbolAlone}})},
        {"shorter still: Run and Cancel, then Discard's brief words", 240,
         with({{QStringLiteral("Format"), symbolAlone}, {QStringLiteral("Save"), symbolAlone},
               {QStringLiteral("Explain"), symbolAlone}, {QStringLiteral("Run"), symbolAlone},
               {QStringLiteral("Cancel"), symbolAlone}, {QStringLiteral("Discard"), QStringLiteral("Discard")}})},
        {"wide again", -40, full},
    };
    const int fullWidth = bar.row->fullWidth();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bar.resize(fullWidth - c.shortBy);
        EXPECT_EQ(bar.forms(), c.forms);
        EXPECT_EQ(bar.buttons[QStringLiteral("Run")]->y(), height) << "one line";
        // Wordless, a control is named by its tool tip and keeps its accessible name.
        for (const auto &[name, button] : bar.buttons) {
            if (shown(button) == symbolAlone) {
                EXPECT_FALSE(button->toolTip().isEmpty()) << name.toStdString();
            }
        }
    }
    EXPECT_EQ(bar.buttons[QStringLiteral("Format")]->accessibleName(), QStringLiteral("Format"));
}

// Controls that come and go move nothing: Cancel takes Run's place, Discard shows in the
// room kept for it, and every other control stays where it was, as do the forms.
TEST(ToolbarRow, ControlsThatComeAndGoMoveNothing)
{
    for (const int shortBy : {-40, 100}) {
        SCOPED_TRACE(shortBy < 0 ? "room for all" : "short of room");
        Bar bar;
        bar.resize(bar.row->fullWidth() - shortBy);
        const auto places = [&] {
            std::map<QString, QRect> places;
            for (const auto &[name, button] : bar.buttons) {
                if (button->isVisible())
                    places[name] = button->geometry();
            }
            return places;
        };
        const std::map<QString, QRect> before = places();
        const std::map<QString, QString> forms = bar.forms();
        bar.buttons[QStringLiteral("Run")]->hide();
        bar.buttons[QStringLiteral("Cancel")]->show();
        bar.buttons[QStringLiteral("Discard")]->show();
        ASSERT_TRUE(test::waitForSettledLayout(bar.window.get()));
        const std::map<QString, QRect> after = places();
        for (const auto &[name, place] : before) {
            if (after.count(name)) {
                EXPECT_EQ(after.at(name), place) << name.toStdString();
            }
        }
        EXPECT_EQ(after.at(QStringLiteral("Cancel")).topLeft(), before.at(QStringLiteral("Run")).topLeft());
        EXPECT_EQ(bar.forms(), forms);
    }
}

// A title between the commands keeps a readable least width while they have words to
// give up, then takes whatever they leave; with room to spare it shows whole.
TEST(ToolbarRow, AnElasticTitleKeepsItsLeastWidthUntilTheWordsAreGone)
{
    QWidget window;
    auto *row = new ToolbarRow(&window, 4);
    auto *connections = new QToolButton;
    connections->setIcon(symbol());
    auto *title = new ElidedLabel(Qt::ElideMiddle);
    title->setFullText(QStringLiteral("Analytics warehouse replica Frankfurt (read-only reporting copy)"));
    auto *panel = new QToolButton;
    panel->setIcon(symbol());
    row->addControl(connections);
    row->addStretch();
    row->addElastic(title, 120);
    row->addStretch();
    row->addControl(panel);
    row->setWords(connections, 0, {QStringLiteral("Connections")});
    row->setWords(panel, 0, {QStringLiteral("Panel")});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int wordsWidth = connections->sizeHint().width() + panel->sizeHint().width() + 8;
    struct Case {
        const char *name;
        int width;
        bool words;
        bool whole;
    };
    const int fullTitle = title->sizeHint().width();
    const Case cases[] = {
        {"room for all", wordsWidth + fullTitle + 40, true, true},
        {"the title shortens first", wordsWidth + 200, true, false},
        {"at its least the words go", wordsWidth + 100, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window.resize(c.width, 40);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.width() == c.width; }));
        ASSERT_TRUE(test::waitForSettledLayout(&window));
        EXPECT_EQ(connections->toolButtonStyle() != Qt::ToolButtonIconOnly, c.words);
        EXPECT_EQ(panel->toolButtonStyle() != Qt::ToolButtonIconOnly, c.words);
        EXPECT_EQ(title->text() == title->fullText(), c.whole) << title->text().toStdString();
        if (c.words) {
            EXPECT_GE(title->width(), 120);
        }
        EXPECT_LE(panel->geometry().right(), window.width() - 1);
    }
}

// The segments of a switch give up their words together, inside the one widget that
// holds them: the switch keeps the width it asks for while there is room, shrinks to its
// segments' words, and only once the row's other words are gone do its segments go to
// their symbols. No segment is ever narrower than what it shows.
TEST(ToolbarRow, ASwitchsSegmentsGiveWayTogetherInsideIt)
{
    QWidget window;
    auto *row = new ToolbarRow(&window, 6);
    auto *modes = new SegmentedControl({QStringLiteral("Messages"), QStringLiteral("Activity"), QStringLiteral("History")});
    modes->setPreferredWidth(320);
    auto *clear = new QPushButton(symbol(), QStringLiteral("Clear"));
    for (int index = 0; index < 3; ++index) {
        modes->setSymbol(index, QStringLiteral("star"), false);
        row->setWords(modes->segment(index), 1, {modes->segment(index)->text(), {}, false});
    }
    row->addElastic(modes, 0);
    row->addStretch();
    row->addControl(clear);
    row->setWords(clear, 0, {QStringLiteral("Clear"), {}, false});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    int segmentsInWords = 0;
    for (int index = 0; index < 3; ++index)
        segmentsInWords += modes->segment(index)->sizeHint().width();
    const int clearInWords = clear->sizeHint().width();
    ASSERT_LT(segmentsInWords, 300);
    struct Case {
        const char *name;
        int width;
        int switchWidth; // 0: as its segments show
        bool clearWords;
        bool segmentWords;
    };
    const Case cases[] = {
        {"room for all", 320 + 6 + clearInWords + 40, 320, true, true},
        {"the switch shrinks to its words", segmentsInWords + 6 + clearInWords + 2, 0, true, true},
        {"Clear goes first", segmentsInWords + 6 + clearInWords - 4, 0, false, true},
        {"then the segments, all of them", segmentsInWords - 20, 0, false, false},
        {"wide again", 320 + 6 + clearInWords + 40, 320, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window.resize(c.width, 40);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.width() == c.width; }));
        ASSERT_TRUE(test::waitForSettledLayout(&window));
        EXPECT_EQ(shown(clear) == QStringLiteral("Clear"), c.clearWords);
        if (c.switchWidth > 0) {
            EXPECT_EQ(modes->width(), c.switchWidth);
        }
        for (int index = 0; index < 3; ++index) {
            const QAbstractButton *segment = modes->segment(index);
            EXPECT_EQ(shown(segment) != QStringLiteral("symbol"), c.segmentWords) << index;
            EXPECT_GE(segment->width(), segment->sizeHint().width()) << index;
        }
        EXPECT_LE(clear->geometry().right(), window.width() - 1);
    }
}
