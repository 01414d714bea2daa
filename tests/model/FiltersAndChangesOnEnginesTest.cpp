// Generated filters and staged-change scripts, run on the real engines: they must
// select and change exactly the intended rows, with values that tempt every quoting
// rule.
#include "model/Filter.h"
#include "model/PendingChanges.h"
#include "support/SqlEngines.h"
#include "support/TestServices.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using namespace marlox;
using namespace marlox::test;

namespace {

// Values no two of which are equal under a case- or accent-insensitive collation, and
// none with trailing spaces (MariaDB compares those padded).
const QStringList kAwkward = {
    QStringLiteral("it's"),          QStringLiteral("back\\slash"), QStringLiteral("50% off"),
    QStringLiteral("under_score"),   QStringLiteral("line\nbreak"), QStringLiteral("ünï 😀"),
    QStringLiteral("\"dq\" `bt`"),   QStringLiteral("\\'"),         QStringLiteral("' OR '1'='1"),
    QStringLiteral("%_\\"),          QStringLiteral("tab\there"),   QStringLiteral("plain"),
};

using Table = std::map<qint64, std::pair<std::optional<QString>, std::optional<qint64>>>; // id -> (txt, n)

// The kind picks the engine in SetUp, and the name becomes part of the test's name, so it has to
// be unique among the cases.
struct EngineCase {
    const char *name;
    SQLDialect::Kind kind;
    // MariaDB with NO_BACKSLASH_ESCAPES, written for with the dialect of that mode.
    bool noBackslashEscapes = false;
};

// Without it GoogleTest prints the case's bytes, padding included.
void PrintTo(const EngineCase &engine, std::ostream *out)
{
    *out << engine.name;
}

// Each test starts with a table of awkward rows in the engine and the same rows in memory. Filter
// tests compare idsWhere, answered by the engine, with idsMatching, answered by the copy; the
// change test updates the copy by hand and compares it with readBack.
class OnEngines : public ::testing::TestWithParam<EngineCase> {
protected:
    void SetUp() override
    {
        switch (GetParam().kind) {
        case SQLDialect::sqlite:
            engine = openSqliteEngine(dir.filePath(QStringLiteral("e.sqlite")));
            break;
        case SQLDialect::postgres:
            engine = openPostgresEngine();
            MARLOX_REQUIRE_SERVICE(engine, "MARLOX_TEST_PG");
            break;
        default:
            engine = openMariaDBEngine();
            MARLOX_REQUIRE_SERVICE(engine, "MARLOX_TEST_MYSQL");
            break;
        }
        ASSERT_TRUE(engine);
        // Appended to the current modes so that those stay in force. It holds for this connection
        // only, and dialect() has to agree with it.
        if (GetParam().noBackslashEscapes)
            exec(QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"));
        table = TableRef{std::nullopt, uniqueName(QStringLiteral("t")), false};
        target = dialect().quoteIdentifier(table.name);
        exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, txt TEXT NULL, n INTEGER NULL)").arg(target));
        // Ids count from 1 and n is ten times the id, so "it's" is row 1 with 10 and "plain" is
        // row 12 with 120. The fixed ids in the tests rely on this order.
        for (qsizetype i = 0; i < kAwkward.size(); ++i)
            expected[i + 1] = {kAwkward[i], (i + 1) * 10};
        // The row of NULLs shows whether a condition lets NULL through by mistake. Its id lies
        // well clear of the others.
        expected[100] = {std::nullopt, std::nullopt};
        // Text and number go in through one arg call with two arguments, which fills both places
        // in a single pass. With a separate call for the number, a text containing something like
        // %1 would be taken for a place marker.
        for (const auto &[id, row] : expected) {
            exec(QStringLiteral("INSERT INTO %1 (id, txt, n) VALUES (%2, %3, %4)")
                             .arg(target)
                             .arg(id)
                             .arg(dialect().quoteLiteral(row.first),
                                  row.second ? QString::number(*row.second) : QStringLiteral("NULL")));
        }
    }

    // GoogleTest calls this even when SetUp stopped early, and the engine may then be null.
    void TearDown() override
    {
        if (engine)
            exec(QStringLiteral("DROP TABLE ") + target);
    }

    // Generated SQL has to use this and not the engine's own dialect. Under NO_BACKSLASH_ESCAPES a
    // backslash is an ordinary character, so a doubled one would be stored as two.
    SQLDialect dialect() const
    {
        return GetParam().noBackslashEscapes ? engine->dialect().withoutBackslashEscapes() : engine->dialect();
    }

    // The check is EXPECT because GoogleTest's ASSERT macros only work in functions that return
    // void. After an error the test goes on with whatever rows came back.
    QList<TextRow> exec(const QString &sql)
    {
        const SqlOutcome outcome = engine->run(sql);
        EXPECT_EQ(outcome.error, QString()) << sql.toStdString();
        return outcome.rows;
    }

    // The id can be dereferenced unchecked since it is the primary key, while txt and n keep NULL
    // as an empty optional. The map sorts by id, so the query needs no ORDER BY.
    Table readBack()
    {
        Table rows;
        for (const TextRow &row : exec(QStringLiteral("SELECT id, txt, n FROM %1").arg(target))) {
            rows[row[0]->toLongLong()] = {row[1], row[2] ? std::optional<qint64>(row[2]->toLongLong()) : std::nullopt};
        }
        return rows;
    }

    // Sorted by id because the result is compared as a list with idsMatching, which follows the
    // key order of the map.
    QList<qint64> idsWhere(const QString &condition)
    {
        QList<qint64> ids;
        for (const TextRow &row : exec(QStringLiteral("SELECT id FROM %1 WHERE %2 ORDER BY id").arg(target, condition)))
            ids.append(row[0]->toLongLong());
        return ids;
    }

    // The predicate receives the optionals themselves and decides what a NULL means for its
    // operator.
    template <typename Matches>
    QList<qint64> idsMatching(Matches matches) const
    {
        QList<qint64> ids;
        for (const auto &[id, row] : expected) {
            if (matches(row.first, row.second))
                ids.append(id);
        }
        return ids;
    }

    // Members are destroyed in reverse order, so the engine goes before the directory that holds
    // its SQLite file. Keep dir declared first.
    QTemporaryDir dir;
    std::unique_ptr<SqlEngine> engine;
    TableRef table;
    // The table name already quoted for the dialect, for use in handwritten statements; the staged
    // changes take the unquoted TableRef.
    QString target;
    Table expected;
};

} // namespace

TEST_P(OnEngines, EveryFilterOperatorSelectsExactlyTheMatchingRows)
{
    using Text = std::optional<QString>;
    using Number = std::optional<qint64>;
    // The value is captured by copy because the returned predicate outlives this call. An empty
    // optional never equals a string, so the NULL row drops out as it does in SQL.
    const auto textIs = [](const QString &v) { return [v](const Text &t, const Number &) { return t == v; }; };
    const auto textHas = [](const QString &v) {
        return [v](const Text &t, const Number &) { return t && t->contains(v, Qt::CaseInsensitive); };
    };

    for (const QString &value : kAwkward) {
        EXPECT_EQ(idsWhere(filterSQL(FilterOp::eq, QStringLiteral("txt"), value, dialect())), idsMatching(textIs(value)))
            << value.toStdString();
        // The test for a present text is needed because an empty optional counts as unequal in
        // C++, whereas NULL <> 'x' is not true in SQL.
        EXPECT_EQ(idsWhere(filterSQL(FilterOp::neq, QStringLiteral("txt"), value, dialect())),
                  idsMatching([&](const Text &t, const Number &) { return t && t != value; }))
            << value.toStdString();
        // No row holds "nothing", so only the second item can match. List items are trimmed, hence
        // the trimmed comparison, and a value with a comma would be split into pieces.
        EXPECT_EQ(idsWhere(filterSQL(FilterOp::inList, QStringLiteral("txt"), QStringLiteral("nothing, ") + value, dialect())),
                  value.contains(u',') ? QList<qint64>() : idsMatching(textIs(value.trimmed())))
            << value.toStdString();
    }

    // Pattern operators: the characters the pattern escapes must match only themselves.
    for (const char *needle : {"%", "_", "\\", "'", "50%", "e_s", "`", "\"", "it"}) {
        // As an example, "%" must find rows 3 and 10, and only row 10 as a prefix. Unescaped it
        // would match every row whose text is not NULL.
        const QString v = QString::fromUtf8(needle);
        EXPECT_EQ(idsWhere(filterSQL(FilterOp::contains, QStringLiteral("txt"), v, dialect())), idsMatching(textHas(v)))
            << needle;
        EXPECT_EQ(idsWhere(filterSQL(FilterOp::startsWith, QStringLiteral("txt"), v, dialect())),
                  idsMatching([&](const Text &t, const Number &) { return t && t->startsWith(v, Qt::CaseInsensitive); }))
            << needle;
    }
    EXPECT_EQ(idsWhere(filterSQL(FilterOp::like, QStringLiteral("txt"), QStringLiteral("%der%"), dialect())),
              idsMatching(textHas(QStringLiteral("der"))));

    // The limit 50 is the n of row 5, so gt and gte differ by exactly that row. The value is sent
    // as '50' but must compare as a number: as text, the 100 of row 10 would sort below it.
    const struct {
        FilterOp op;
        std::function<bool(qint64)> holds;
    } numeric[] = {
        {FilterOp::gt, [](qint64 n) { return n > 50; }},  {FilterOp::gte, [](qint64 n) { return n >= 50; }},
        {FilterOp::lt, [](qint64 n) { return n < 50; }},  {FilterOp::lte, [](qint64 n) { return n <= 50; }},
    };
    for (const auto &c : numeric) {
        EXPECT_EQ(idsWhere(filterSQL(c.op, QStringLiteral("n"), QStringLiteral("50"), dialect())),
                  idsMatching([&](const Text &, const Number &n) { return n && c.holds(*n); }))
            << toString(c.op).toStdString();
    }
    // Spaces and the tab are trimmed and the empty pieces dropped, leaving 20 and 70, the n of
    // rows 2 and 7.
    EXPECT_EQ(idsWhere(filterSQL(FilterOp::inList, QStringLiteral("n"), QStringLiteral(" 20,\t70 ,,"), dialect())),
              (QList<qint64>{2, 7}));
    EXPECT_EQ(idsWhere(filterSQL(FilterOp::isNull, QStringLiteral("txt"), QString(), dialect())), QList<qint64>{100});
    EXPECT_EQ(idsWhere(filterSQL(FilterOp::notNull, QStringLiteral("n"), QString(), dialect())).size(), kAwkward.size());

    // Groups and a raw condition combine as one WHERE clause.
    const FilterGroup group{QUuid::createUuid(), Conjunction::or_,
                            {Filter{QUuid::createUuid(), QStringLiteral("txt"), FilterOp::eq, QStringLiteral("it's"), true},
                             Filter{QUuid::createUuid(), QStringLiteral("txt"), FilterOp::contains, QStringLiteral("\\"), true}}};
    const auto where = FilterSQL::whereClause({group}, Conjunction::and_, QStringLiteral("n < 90"), dialect());
    // The group matches rows 1, 2, 8 and 10; row 10 has n = 100 and falls to the raw condition.
    EXPECT_EQ(idsWhere(*where), (QList<qint64>{1, 2, 8}));
}

TEST_P(OnEngines, StagedChangesApplyExactlyToTheirRows)
{
    const RowIdentifier byId = RowIdentifier::primaryKeyColumns({QStringLiteral("id")});
    PendingChanges pending;
    // Rewrite every row's text with the next awkward value, clear one, delete two and
    // insert two, one of them leaving n to its default (NULL).
    for (qsizetype i = 0; i < kAwkward.size(); ++i) {
        // Keys hold the id as text. The modulo wraps around, so row 1 gets the text of row 2 and
        // row 12 gets "it's".
        const RowKey key{{QString::number(i + 1)}};
        const QString next = kAwkward[(i + 1) % kAwkward.size()];
        pending.set(key, QStringLiteral("txt"), next);
        expected[i + 1].first = next;
    }
    // An empty optional stages NULL. Row 3 already has a new text staged, so two columns of one
    // row have to change together.
    pending.set(RowKey{{QStringLiteral("3")}}, QStringLiteral("n"), std::nullopt);
    expected[3].second = std::nullopt;
    // The loop above staged a new text for row 5, which is taken back so that the row is only
    // deleted. Row 100 never had an update.
    for (const char *id : {"5", "100"}) {
        pending.deletes.insert(RowKey{{QString::fromLatin1(id)}});
        pending.updates.remove(RowKey{{QString::fromLatin1(id)}});
        expected.erase(QString::fromLatin1(id).toLongLong());
    }
    InsertRow full;
    full.values = {{QStringLiteral("id"), QStringLiteral("200")}, {QStringLiteral("txt"), QStringLiteral("new 'row' \\ 😀")},
                   {QStringLiteral("n"), QStringLiteral("7")}};
    // Here txt is given as NULL explicitly, while n is missing from the values altogether.
    InsertRow partial;
    partial.values = {{QStringLiteral("id"), QStringLiteral("201")}, {QStringLiteral("txt"), std::nullopt}};
    pending.inserts = {full, partial};
    expected[200] = {QStringLiteral("new 'row' \\ 😀"), 7};
    expected[201] = {std::nullopt, std::nullopt};

    for (const QString &statement : pending.sql(table, byId, dialect()))
        exec(statement);
    // Comparing the whole table also catches a change to a row that should have been left alone,
    // or a row too many.
    EXPECT_EQ(readBack(), expected);
}

// GoogleTest allows only letters, digits and underscores in these names, and the two MySQL cases
// share a kind, so the name is what tells them apart.
INSTANTIATE_TEST_SUITE_P(Engines, OnEngines,
                         ::testing::Values(EngineCase{"sqlite", SQLDialect::sqlite},
                                           EngineCase{"postgres", SQLDialect::postgres},
                                           EngineCase{"mysql", SQLDialect::mysql},
                                           EngineCase{"mysqlNoBackslashEscapes", SQLDialect::mysql, true}),
                         [](const ::testing::TestParamInfo<EngineCase> &info) { return std::string(info.param.name); });
