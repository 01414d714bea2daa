#include "session/ExplainSummary.h"

#include "model/NumberText.h"

namespace marlox {

namespace {

// Whether the engine ran the statement to measure it: SQLite only plans a statement, and
// MySQL is asked for its plan alone (its EXPLAIN ANALYZE has no JSON form), while
// MariaDB's ANALYZE and PostgreSQL's EXPLAIN ANALYZE run it.
bool ranAnalysis(DatabaseKind kind, const QString &serverInfo, bool analyze)
{
    switch (kind) {
    case DatabaseKind::sqlite:
        return false;
    case DatabaseKind::mysql:
        return analyze && serverInfo.startsWith(QStringLiteral("MariaDB "));
    case DatabaseKind::postgres:
    case DatabaseKind::mongo:
        return analyze;
    }
    return analyze;
}

} // namespace

QString explainSummary(DatabaseKind kind, const QString &serverInfo, bool analyze, std::optional<double> executionMs)
{
    QString summary = ranAnalysis(kind, serverInfo, analyze) ? QStringLiteral("EXPLAIN ANALYZE") : QStringLiteral("EXPLAIN");
    if (executionMs)
        summary += QStringLiteral(" · execution ") + fixedText(*executionMs, 2) + QStringLiteral(" ms");
    return summary;
}

} // namespace marlox
