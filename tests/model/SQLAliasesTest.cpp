#include "model/SQLText.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace marlox;

namespace {

// The map as "key=value" pairs in key order.
std::string aliasesOf(const char *statement)
{
    const QHash<QString, QString> found = SQLText::aliases(QString::fromUtf8(statement));
    std::map<std::string, std::string> sorted;
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        sorted[it.key().toStdString()] = it.value().toStdString();
    std::string out;
    for (const auto &[alias, table] : sorted)
        out += (out.empty() ? "" : " ") + alias + "=" + table;
    return out;
}

} // namespace

TEST(SQLAliases, TablesAndTheirAliases)
{
    struct Case {
        const char *statement;
        const char *aliases;
    };
    const Case cases[] = {
        {"SELECT * FROM public.users u JOIN orders AS o ON u.id = o.uid",
         "o=orders orders=orders u=public.users users=public.users"},
        {"SELECT * FROM a, b x WHERE a.id = x.id", "a=a b=b x=b"},
        {"SELECT * FROM generate_series(1, 3) g", ""},
        {"UPDATE t x SET a = 1", "t=t x=t"},
        {"INSERT INTO t (a) VALUES (1)", ""},
        {"INSERT INTO t VALUES (1)", "t=t"},
        {"SELECT * FROM (SELECT 1) s", ""},
        {"SELECT * FROM \"My Table\" m", "My Table=My Table m=My Table"},
        {"SELECT * FROM `db`.`t` AS bt", "bt=db.t t=db.t"},
        {"SELECT * FROM a.b.c", "c=a.b.c"},
        // The list ends at WHERE: a comma after it reads no table.
        {"SELECT * FROM a WHERE f(x, y)", "a=a"},
        // A comma inside parentheses of a join condition reads no table either.
        {"SELECT * FROM a JOIN b ON b.k IN (1, c)", "a=a b=b"},
        {"SELECT * FROM user", "user=user"},
        {"SELECT * FROM table", ""},  // a keyword is not taken for a table name
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(aliasesOf(c.statement), c.aliases) << c.statement;
}
