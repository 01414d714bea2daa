#pragma once

#include "session/EditFixture.h"
#include "views/inspector/FieldList.h"
#include "views/inspector/FieldRow.h"
#include "views/inspector/InspectorView.h"

#include <QTest>

#include <memory>

namespace marlox::test {

// A table tab on a real table with the inspector of that tab on screen.
struct InspectedTable {
    explicit InspectedTable(std::unique_ptr<EditFixture> opened) : fixture(std::move(opened))
    {
        if (!fixture)
            return;
        view = std::make_unique<InspectorView>(fixture->tab.get());
        view->resize(320, 700);
        view->show();
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    explicit operator bool() const { return fixture != nullptr; }

    TabModel &tab() const { return *fixture->tab; }
    // Selects the row and waits until the inspector shows it (a long row is read beside
    // the window).
    void select(const QString &id) const
    {
        tab().setSelection({fixture->row(id).id});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isReadingRow(); }, 60'000)) << "the row was never read";
    }
    // The listed field of a column, made on demand.
    FieldRow *field(const QString &name) const
    {
        return view->fieldList()->rowFor(fixture->column(name).index);
    }
    QStringList listedNames() const
    {
        QStringList names;
        for (const ColumnMeta &column : view->fieldList()->fields())
            names.append(column.name);
        return names;
    }
    // The staged value of a page row's cell, or nothing when none is staged.
    std::optional<Cell> staged(const QString &id, const QString &column) const
    {
        const auto key = tab().rowKey(fixture->row(id));
        return key ? tab().pending().value(*key, column) : std::nullopt;
    }

    std::unique_ptr<EditFixture> fixture;
    std::unique_ptr<InspectorView> view;
};

inline const QList<Engine> kEngines = {Engine::sqlite, Engine::postgres, Engine::mariadb};

} // namespace marlox::test
