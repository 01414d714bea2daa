#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace marlox {

// One operation of a query plan, whatever engine produced it. Times and row counts are
// totals over all loops of the node.
struct PlanNode {
    QUuid id = QUuid::createUuid(); // identity in lists only; fresh for every tree built
    QString title;
    QString detail; // one fact per line
    std::optional<double> planRows;
    std::optional<double> actualRows;
    std::optional<double> totalCost;
    std::optional<double> actualTimeMs; // this node and its children
    QList<PlanNode> children;

    // Time spent in this node alone: its time minus that of its timed children, never
    // negative; nothing when the node has no time.
    std::optional<double> selfTimeMs() const;
};

// A plan tree with the engine's raw plan text and its overall timings.
struct ExplainPlan {
    std::optional<PlanNode> root;
    QString text;
    std::optional<double> planningMs;
    std::optional<double> executionMs;

    // The largest self time in the tree (0 without a root); plan views scale by it.
    double maxSelfTime() const;

    // PostgreSQL's EXPLAIN (FORMAT JSON), with or without ANALYZE and BUFFERS. Throws
    // JSONReadError for text that is not JSON and DatabaseError for another shape.
    static ExplainPlan parsePostgresJSON(const QString &text);
    // MySQL's EXPLAIN FORMAT=JSON or MariaDB's ANALYZE FORMAT=JSON. Throws as above.
    static ExplainPlan parseMySQLJSON(const QString &text);
    // The rows of SQLite's EXPLAIN QUERY PLAN (id, parent, notused, detail). Never throws.
    static ExplainPlan parseSQLiteQueryPlan(const QList<QList<std::optional<QString>>> &rows);
};

} // namespace marlox
