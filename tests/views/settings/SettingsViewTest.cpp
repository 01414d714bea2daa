/*
 * Runs the settings window over a LocalStore in a temporary folder and checks that what is chosen
 * reaches the store at once, that the controls keep to their ranges and that closing the window
 * loses nothing. The fixture builds store, AppModel and SettingsView in that order, each on top of
 * the one before. Tests operate the widgets with real key and mouse events, then read the saved
 * JSON back through stored(), so they see what was written and not only what the window shows.
 * Calling open() again stands for a restart over the same file.
 */
#include "views/settings/SettingsView.h"

#include "app/AppModel.h"
#include "model/AppSettings.h"
#include "store/LocalStore.h"
#include "views/shared/Fonts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// The members are declared in order of dependence, so they are destroyed in reverse: view, app,
// store, and last the folder with the file in it. stored() dereferences the saved entry, so it is
// called only after something has changed a setting.
struct SettingsFixture : ::testing::Test {
    QTemporaryDir folder;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<SettingsView> view;

    void SetUp() override { open(); }
    void open()
    {
        // The view and the model go before the store is replaced, because the model was built on
        // the old store and the view on that model. The file path stays the same, so saved
        // settings are there for the new ones.
        view.reset();
        app.reset();
        store = std::make_unique<LocalStore>(folder.filePath(QStringLiteral("marlox.sqlite")));
        app = std::make_unique<AppModel>(*store);
        view = std::make_unique<SettingsView>(*app);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // What the store holds under "settings" now.
    AppSettings stored() const { return *AppSettings::fromJson(store->setting(QStringLiteral("settings"))->toUtf8()); }
    // Finds a widget by object name and type. findChild gives null when either does not match, and
    // callers use the result without a check, so the names here must match those the view sets.
    template <typename Widget>
    Widget *child(const char *name) const
    {
        return view->findChild<Widget *>(QString::fromUtf8(name));
    }
};

TEST_F(SettingsFixture, ThePickerOffersSevenSizesWithDigitGroupingAndStoresTheChoice)
{
    // A default-constructed QLocale is the current default, kept here to be put back at the end
    // because the default applies to the whole process.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // SetUp already opened a window under the earlier locale. Reopening builds the entries under
    // US English, where 1000 reads "1,000".
    open();
    auto *picker = child<QComboBox>("pageSize");
    const struct {
        const char *text;
        qint64 rows;
    } choices[] = {{"10 rows", 10},   {"25 rows", 25},       {"50 rows", 50},      {"100 rows", 100},
                   {"500 rows", 500}, {"1,000 rows", 1000}, {"5,000 rows", 5000}};
    ASSERT_EQ(picker->count(), 7);
    for (int index = 0; index < 7; ++index) {
        EXPECT_EQ(picker->itemText(index), QString::fromUtf8(choices[index].text));
        // The arrow keys step onto the entry as the user would.
        picker->setCurrentIndex(index == 0 ? 1 : index - 1);
        QTest::keyClick(picker, index == 0 ? Qt::Key_Up : Qt::Key_Down);
        ASSERT_EQ(picker->currentIndex(), index);
        EXPECT_EQ(stored().pageSize, choices[index].rows);
        EXPECT_EQ(app->settings().pageSize, choices[index].rows);
    }
    QLocale::setDefault(previous);
}

TEST_F(SettingsFixture, AStoredSizeOutsideTheChoicesSelectsNothingAndStays)
{
    AppSettings odd = app->settings();
    // 7 is not among the seven choices, so the reopened picker has no entry to select and reports
    // index -1.
    odd.pageSize = 7;
    app->setSettings(odd);
    open();
    EXPECT_EQ(child<QComboBox>("pageSize")->currentIndex(), -1);
    // Changing another setting saves them all together, so this shows that the unlisted 7 is
    // carried along and not replaced by what the picker displays.
    QTest::mouseClick(child<QCheckBox>("autocomplete"), Qt::LeftButton);
    EXPECT_EQ(stored().pageSize, 7);
}

TEST_F(SettingsFixture, EachToggleRewritesTheStoredSettingsAtOnce)
{
    const struct {
        const char *name;
        // A pointer to member, so one loop can read the matching field of each freshly loaded
        // AppSettings.
        bool AppSettings::*field;
    } toggles[] = {{"warnDestructive", &AppSettings::warnDestructive},
                   {"autocomplete", &AppSettings::autocomplete},
                   {"aiEnabled", &AppSettings::aiEnabled}};
    for (const auto &toggle : toggles) {
        auto *box = child<QCheckBox>(toggle.name);
        EXPECT_TRUE(box->isChecked()) << toggle.name;
        // On the box itself: the row is wider than a short label.
        const QPoint indicator(8, box->height() / 2);
        // The boxes start ticked, so the first click must store false and the second true.
        QTest::mouseClick(box, Qt::LeftButton, {}, indicator);
        EXPECT_FALSE(stored().*toggle.field) << toggle.name;
        QTest::mouseClick(box, Qt::LeftButton, {}, indicator);
        EXPECT_TRUE(stored().*toggle.field) << toggle.name;
    }
    EXPECT_EQ(child<QCheckBox>("aiEnabled")->text(), QStringLiteral("Enable the on-device assistant"));
}

TEST_F(SettingsFixture, TheStepperStaysBetweenTenAndTwentyTwoAndShowsWholePoints)
{
    auto *smaller = child<QPushButton>("fontSmaller");
    auto *larger = child<QPushButton>("fontLarger");
    auto *label = child<QLabel>("fontSize");
    EXPECT_EQ(label->text(), QStringLiteral("Font size: 13 pt"));
    // Starting at 13, three clicks reach the lower limit of 10. The other two fall on a button
    // that is disabled by then and change nothing.
    for (int click = 0; click < 5; ++click)
        QTest::mouseClick(smaller, Qt::LeftButton);
    EXPECT_EQ(stored().editorFontSize, 10);
    EXPECT_FALSE(smaller->isEnabled());
    EXPECT_TRUE(larger->isEnabled());
    // Going from 10 to 22 takes twelve clicks, and the last two must have no effect.
    for (int click = 0; click < 14; ++click)
        QTest::mouseClick(larger, Qt::LeftButton);
    EXPECT_EQ(stored().editorFontSize, 22);
    EXPECT_FALSE(larger->isEnabled());
    EXPECT_EQ(label->text(), QStringLiteral("Font size: 22 pt"));

    AppSettings fractional = app->settings();
    // The label cuts the fraction off instead of rounding: 13.5 shows as 13. The step works on the
    // real value, so one click gives 14.5, not 14. The label also follows a change made through
    // the model, without reopening the window.
    fractional.editorFontSize = 13.5;
    app->setSettings(fractional);
    EXPECT_EQ(label->text(), QStringLiteral("Font size: 13 pt"));
    QTest::mouseClick(larger, Qt::LeftButton);
    EXPECT_EQ(stored().editorFontSize, 14.5);
}

TEST_F(SettingsFixture, NoControlIsNarrowerThanItsText)
{
    // Gives the window the size its contents ask for, so the widths compared below are the ones
    // its layout hands out.
    view->adjustSize();
    for (const QCheckBox *box : view->findChildren<QCheckBox *>())
        EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
    for (const char *name : {"storePath", "passwordStore"}) {
        const QLabel *value = child<QLabel>(name);
        EXPECT_GE(value->width(), value->sizeHint().width()) << name;
        EXPECT_GE(value->height(), value->sizeHint().height()) << name;
    }
    EXPECT_GE(view->width(), int(Fonts::scaled(520)));
}

TEST_F(SettingsFixture, StorageShowsTheStorePathWithATildeAndTheKeyring)
{
    const QString home = QDir::homePath();
    EXPECT_EQ(SettingsView::abbreviatedPath(home + QStringLiteral("/.local/share/Marlox/marlox.sqlite")),
              QStringLiteral("~/.local/share/Marlox/marlox.sqlite"));
    // The home folder counts only as a whole path component. With a home of /home/ann, this path
    // is /home/annother/x, which begins with the same characters but lies outside it and must stay
    // as it is.
    EXPECT_EQ(SettingsView::abbreviatedPath(home + QStringLiteral("other/x")), home + QStringLiteral("other/x"));
    EXPECT_EQ(SettingsView::abbreviatedPath(QStringLiteral("/var/lib/x.sqlite")), QStringLiteral("/var/lib/x.sqlite"));
    EXPECT_EQ(child<QLabel>("storePath")->text(), SettingsView::abbreviatedPath(store->path()));
    EXPECT_EQ(child<QLabel>("passwordStore")->text(), QStringLiteral("System keyring (Secret Service, service com.marlox)"));
}

} // namespace

TEST_F(SettingsFixture, EscapeAndTheCloseButtonCloseTheWindowKeepingWhatWasChosen)
{
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Checked before the test sets any focus itself, so the window must have given the keyboard to
    // one of its controls on its own.
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus) << "a control of the window has the keyboard";
    child<QCheckBox>("autocomplete")->setFocus();
    // Space toggles the focused check box, which started ticked, so the stored value becomes
    // false.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(stored().autocomplete);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }));
    EXPECT_FALSE(stored().autocomplete) << "closing destroys nothing";

    // The same view object is shown again: closing only hid it, and the fixture still owns it.
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QPushButton *close = nullptr;
    // The button is found by its visible text, and the assertion after the loop stops the test if
    // there is none.
    for (QPushButton *button : view->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Close"))
            close = button;
    }
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }));
}
