#include "session/TabTestSupport.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

// Collections page, filter and take raw conditions as shell commands and filter documents.
TEST(TabModelMongo, CollectionsPageAndFilterWithDocuments)
{
    auto tabs = ConnectedTabs::mongo();
    MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_MONGO");
    const QString collection = QStringLiteral("db.getSiblingDB(\"%1\").getCollection(\"fruit\")").arg(*tabs->schema);
    tabs->exec(collection + QStringLiteral(".insertOne({\"name\": \"plum\", \"kind\": \"drupe\"})"));
    tabs->exec(collection + QStringLiteral(".insertOne({\"name\": \"pear\", \"kind\": \"pome\"})"));
    tabs->connection().scripts.clear();
    auto tab = tabs->tableTab(QStringLiteral("fruit"));

    TabState draft = tab->filterDraft();
    draft.addFilter(Filter{QUuid::createUuid(), QStringLiteral("kind"), FilterOp::eq, QStringLiteral("drupe"), true});
    tab->setFilterDraft(draft);
    tab->applyFilterDraft();
    runTask(tab->loadPage(true));
    ASSERT_TRUE(tab->result()) << (tab->error() ? tab->error()->message.toStdString() : std::string());
    EXPECT_EQ(tab->result()->rows.size(), 1);
    EXPECT_EQ(tab->totalCount(), 1);
    EXPECT_TRUE(tabs->connection().scripts.last().startsWith(collection + QStringLiteral(".find(")));

    TabState toMove = tab->filterDraft();
    toMove.addFilter(Filter{QUuid::createUuid(), QStringLiteral("name"), FilterOp::eq, QStringLiteral("plum"), true});
    tab->setFilterDraft(toMove);
    tab->moveFiltersToRaw();
    EXPECT_TRUE(tab->filterDraft().rawWhere.startsWith(u'{')) << tab->filterDraft().rawWhere.toStdString();
    EXPECT_TRUE(tab->filterDraft().filterGroups.isEmpty());

    // A shell text with a colon is never taken for a parameter.
    auto query = tabs->queryTab(collection + QStringLiteral(".find({\"name\": \"plum\"})"));
    runTask(query->runScript());
    EXPECT_FALSE(query->parameterPrompt());
    ASSERT_EQ(query->results().size(), 1);
    EXPECT_FALSE(query->results().first().error);
}
