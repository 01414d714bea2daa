// The rail's "Search connections" in the window, by keyboard: Escape clears it, and a
// connection made while it holds a search that hides the new connection still shows.
#include "platform/Keychain.h"
#include "support/EventWait.h"
#include "support/TestServices.h"
#include "views/sidebar/ConnectionRail.h"
#include "views/sidebar/ConnectionSheet.h"
#include "views/window/WindowHarness.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

ConnectionRail *railOf(const WindowHarness &h)
{
    auto *rail = h.window->findChild<ConnectionRail *>();
    EXPECT_TRUE(rail);
    return rail;
}

QStringList listedNames(const ConnectionRail &rail)
{
    QStringList names;
    const QAbstractItemModel *model = rail.list()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names.append(model->index(row, 0).data().toString());
    return names;
}

bool saysNoMatch(const ConnectionRail &rail)
{
    for (const QLabel *label : rail.findChildren<QLabel *>()) {
        if (label->text() == u"No matching connections")
            return label->isVisible();
    }
    return false;
}

// Types into the search as a user does: the field takes the focus by a click.
void search(ConnectionRail &rail, const QString &text)
{
    QTest::mouseClick(rail.searchField(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return rail.searchField()->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), text);
}

} // namespace

TEST(ConnectionSearch, EscapeClearsTheSearchAndListsEveryConnectionAgain)
{
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    WindowHarness h;
    h.selectConnected(*pg); // a live connection behind the window: Escape must not reach its overlay or tabs
    ConnectionConfig other = postgresConfig(*pg);
    other.id = QUuid::createUuid();
    other.name = QStringLiteral("reports");
    h.add(other, pg->password);
    h.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
    ConnectionRail *rail = railOf(h);
    ASSERT_EQ(listedNames(*rail), (QStringList{"pg", "reports"}));

    search(*rail, QStringLiteral("rep"));
    EXPECT_EQ(listedNames(*rail), QStringList{"reports"});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(rail->searchField()->text(), QString());
    EXPECT_EQ(listedNames(*rail), (QStringList{"pg", "reports"}));

    search(*rail, QStringLiteral("zzz"));
    EXPECT_TRUE(saysNoMatch(*rail));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(saysNoMatch(*rail));
    EXPECT_EQ(listedNames(*rail), (QStringList{"pg", "reports"}));
}

TEST(ConnectionSearch, AConnectionCreatedWhileASearchHidesItIsListed)
{
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    MARLOX_REQUIRE_SERVICE(secretServiceAvailable(), "MARLOX_TEST_SECRETS");
    WindowHarness h;
    h.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
    ConnectionRail *rail = railOf(h);
    search(*rail, QStringLiteral("zzz"));
    ASSERT_TRUE(saysNoMatch(*rail));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    ConnectionSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        sheet = h.window->findChild<ConnectionSheet *>();
        return sheet && sheet->isVisible() && QApplication::activeWindow() == sheet;
    }));
    const QString url = QStringLiteral("postgresql://%1:%2@%3:%4/%5?sslmode=require")
                            .arg(pg->user, pg->password, pg->host)
                            .arg(pg->port)
                            .arg(pg->database);
    QTest::keyClicks(QApplication::focusWidget(), url);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QPushButton *create = sheet->findChild<QPushButton *>(QStringLiteral("saveButton"));
    ASSERT_TRUE(create && create->isEnabled());
    QTest::mouseClick(create, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));

    ASSERT_EQ(h.app->configs().size(), 1);
    const ConnectionConfig created = h.app->configs().first();
    struct ForgetSecrets {
        QUuid id;
        ~ForgetSecrets() { Keychain::deleteAll(id); }
    } forget{created.id};
    EXPECT_EQ(rail->searchField()->text(), QString());
    EXPECT_FALSE(saysNoMatch(*rail));
    EXPECT_EQ(listedNames(*rail), QStringList{created.displayName()});
    Session *session = h.app->session(created.id);
    ASSERT_TRUE(session);
    EXPECT_TRUE(waitUntil([&] { return session->state().is(SessionState::connected) && session->connection(); }))
        << "the new connection reached the server";
}

// The search box on the text background reaches its frame on every side, with no strip of
// the panel's grey inside it, and its frame takes the accent colour while the field has
// the keys: a user tabbing into it sees where the letters will go.
TEST(ConnectionSearch, TheSearchBoxFillsItsFrameAndShowsItsFocus)
{
    WindowHarness h;
    QTemporaryDir folder;
    h.select(sqliteConfig(makeSqliteFile(folder, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY);"))));
    h.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
    ConnectionRail *rail = railOf(h);
    QWidget *box = rail->findChild<QWidget *>(QStringLiteral("searchBox"));
    ASSERT_NE(box, nullptr);
    const QColor base = rail->searchField()->palette().color(QPalette::Active, QPalette::Base);
    const auto colourAt = [&](const QImage &shown, int x) { return shown.pixelColor(x, shown.height() / 2); };
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12
            && std::abs(a.blue() - b.blue()) <= 12;
    };

    rail->list()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return !rail->searchField()->hasFocus(); }));
    const QImage idle = box->grab().toImage();
    const int inset = 4;
    EXPECT_TRUE(near(colourAt(idle, inset), box->palette().color(QPalette::Base)) || near(colourAt(idle, inset), base))
        << colourAt(idle, inset).name().toStdString();
    EXPECT_TRUE(near(colourAt(idle, idle.width() - 1 - inset), colourAt(idle, inset)))
        << "right " << colourAt(idle, idle.width() - 1 - inset).name().toStdString() << ", left "
        << colourAt(idle, inset).name().toStdString();
    const QColor idleEdge = colourAt(idle, 0);

    QTest::mouseClick(rail->searchField(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return rail->searchField()->hasFocus(); }));
    const QImage focused = box->grab().toImage();
    const QColor accent = box->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_TRUE(near(colourAt(focused, 0), accent)) << "edge " << colourAt(focused, 0).name().toStdString();
    EXPECT_FALSE(near(idleEdge, accent));
}
