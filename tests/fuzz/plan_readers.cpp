// Query plans as the servers send them: PostgreSQL and MySQL/MariaDB JSON, and SQLite's
// plan rows (here one row per line, cells split at "|", "\N" for NULL). A reader's
// documented refusal is an answer, not a finding.
#include "FuzzInput.h"
#include "model/DatabaseError.h"
#include "model/ExplainPlan.h"
#include "model/JSONReadError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marlox;
    const QString text = fuzz::text(data, size);
    for (auto parse : {&ExplainPlan::parsePostgresJSON, &ExplainPlan::parseMySQLJSON}) {
        try {
            const ExplainPlan plan = parse(text);
            plan.maxSelfTime();
        } catch (const JSONReadError &) {
        } catch (const DatabaseError &) {
        }
    }

    QList<QList<std::optional<QString>>> rows;
    for (const QString &line : text.split(u'\n')) {
        QList<std::optional<QString>> row;
        for (const QString &cell : line.split(u'|'))
            row.append(cell == QLatin1String("\\N") ? std::nullopt : std::optional(cell));
        rows.append(row);
    }
    ExplainPlan::parseSQLiteQueryPlan(rows).maxSelfTime();
    return 0;
}
