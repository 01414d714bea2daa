#pragma once

#include "views/query/QueryTestSupport.h"
#include "views/table/TableTabView.h"
#include "support/EventLoopWatchdog.h"
#include "support/SqlEngines.h"
#include "support/TestServices.h"
#include "views/window/ActiveSelection.h"
#include "views/window/SheetHost.h"

#include <QDialog>
#include <QLineEdit>
#include <QToolButton>
#include <QStringList>

#include <memory>

#include <gtest/gtest.h>

// Fails the test, or skips it where the services are not required, when `screen` could
// not be opened because the engine's server is not configured.
#define MARLOX_REQUIRE_TABLE_SCREEN(screen, engine)                                               \
    do {                                                                                          \
        if (!(screen)) {                                                                          \
            if ((engine) == ::marlox::tabletest::Engine::postgres)                                \
                MARLOX_REQUIRE_SERVICE(::marlox::test::postgresServer(), "MARLOX_TEST_PG");       \
            if ((engine) == ::marlox::tabletest::Engine::mariadb)                                 \
                MARLOX_REQUIRE_SERVICE(::marlox::test::mysqlServer(), "MARLOX_TEST_MYSQL");       \
            if ((engine) == ::marlox::tabletest::Engine::mongo)                                   \
                MARLOX_REQUIRE_SERVICE(::marlox::test::mongoUri(), "MARLOX_TEST_MONGO");          \
            FAIL() << "no screen";                                                                \
        }                                                                                         \
    } while (false)

namespace marlox::tabletest {

enum class Engine { postgres, mariadb, sqlite, mongo };

// The longest the window may go unresponsive while a table tab loads: the loads run off
// the GUI thread, so what is left is drawing. Measured on a machine loaded with parallel
// builds the longest gap stays near 20 ms.
inline constexpr qint64 kMaxLoadStallMs = 100 * test::kSanitizerSlowdown;
const char *engineName(Engine engine);
// The setup of the table "numbers": 25 rows, `n` numbered 1 to 25 (the key; the
// collection's `_id` too), `label` "row <n>" and NULL on every fifth: three pages of ten.
QString numbersSetup(Engine engine);

// One connected session on a real engine with tables of the test's own, and the table
// tab screen the test drives. In the setup text "@name" stands for the table `name`,
// qualified and quoted for the engine (on MongoDB, the collection's shell expression);
// the tables live in a schema (PostgreSQL), under a name prefix (MariaDB) or in a
// database (MongoDB) of their own, dropped when the fixture goes.
class TableScreen {
public:
    // Nothing when the engine's server is not configured.
    static std::unique_ptr<TableScreen> open(Engine engine, const QString &setup);
    ~TableScreen();

    TableRef ref(const QString &name, bool isView = false) const;
    // The setup text with every "@name" resolved.
    QString resolve(const QString &text) const;
    // Opens the table's tab in the session and shows its screen, `pageSize` rows a page.
    TableTabView *show(const QString &table, qint64 pageSize = 10,
                       TableTabView::ExportSheetFactory exportSheet = {});
    // Replaces the screen by a fresh one, as the window does when the tab comes back.
    TableTabView *showAgain(TableTabView::ExportSheetFactory exportSheet = {});
    // Presents the tab's and the model's sheets over the screen, as the window does.
    void hostSheets();
    QDialog *sheet() const { return m_sheets ? m_sheets->currentSheet() : nullptr; }
    // Opens the cell editor on the loaded row whose first column reads `id` and types
    // `text` into it, leaving the editor open.
    void typeIntoCell(const QString &id, const QString &column, const QString &text);
    // Waits until the data section shows a loaded page.
    bool waitForPage() const;
    // Runs statements in the session outside any tab.
    QList<QueryResult> exec(const QString &sql) const;
    // A connection of its own, for changing the table behind the session's back (SQL
    // engines only).
    test::SqlEngine &outside();

    template <typename T>
    T *find(const QString &name) const
    {
        return view->findChild<T *>(name);
    }

    Engine engine;
    viewtest::QueryHarness harness;
    Session *session = nullptr;
    TabModel *tab = nullptr;
    std::unique_ptr<TableTabView> view;
    std::optional<QString> schema;
    QString prefix;
    QStringList tables;
    QString sqlitePath;

private:
    TableScreen() = default;
    std::unique_ptr<ActiveSelection> m_selection;
    QPointer<SheetHost> m_sheets;
    std::unique_ptr<test::SqlEngine> m_outside;
};

// The numbers table (numbersSetup) opened on each engine but not shown yet, under the
// US English locale the footer's texts are checked in.
class NumbersScreenTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
    void TearDown() override;

    // The `n` of the loaded page's rows, in page order.
    QList<qint64> shownNumbers() const;
    QString summary() const;
    QLineEdit *pageField() const;
    // The footer's step button with this help text.
    QToolButton *step(const char *help) const;

    std::unique_ptr<TableScreen> screen;
};

} // namespace marlox::tabletest
