#pragma once

#include "model/AIContext.h"
#include "model/QueryResult.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace marlox {

class AIAssistant;
class Session;
class TabModel;

// What the assistant panel does with a session: finds the session's assistant, reads the
// context of a request from the active tab (current SQL, error, result rows, plan) and
// puts proposed SQL into a query tab. Lives on the GUI thread.
class AIPanelModel {
public:
    AIPanelModel() = delete;

    static constexpr qsizetype kResultRows = 20;
    static constexpr qsizetype kSchemaBudget = 2500;

    // The session's assistant, created and kept in the session on first use.
    static AIAssistant &assistant(Session &session);
    // Resets the assistant when it speaks another dialect than the session's engine.
    static void matchDialect(Session &session);

    static std::optional<QString> currentSQL(const Session &session);
    static std::optional<QString> currentError(const Session &session);
    static std::optional<QueryResult> currentResult(const Session &session);
    // Whether a quick action applies now, whatever the model's state.
    static bool applies(const Session &session, AIAction action, const QString &input);
    // Whether the assistant would take a request now, as far as is known.
    static bool ready(Session &session);

    // The first rows of a result as CSV with a header, NULL and missing values empty.
    static QString resultRowsCSV(const QueryResult &result, qsizetype rows = kResultRows);
    // The plan text an Optimize request carries: a fresh plan of the current SQL, analysed
    // only when the statement cannot change data (an analysed UPDATE would run, and a
    // non-transactional table keeps what it did); else the active tab's last plan.
    static QCoro::Task<std::optional<QString>> planText(Session &session, QString sql);

    // Gathers the context and hands the request to the assistant. Answers whether the
    // assistant took it.
    static QCoro::Task<bool> send(Session &session, AIAction action, QString question);
    // Puts `sql` into the active query tab (appended after a blank line when the tab holds
    // text) or a new one, selects it, and with `run` runs exactly that SQL there.
    static TabModel *insert(Session &session, const QString &sql, bool run);
};

} // namespace marlox
