/*
 * Phrases a statement's outcome for the user and handles the time shared by a script's results.
 * summary builds the status line from the error, the row counts and the reversal, and reversalText
 * gives the reversal as its own sentence; both get their wording from undoneBecause.
 * shareScriptTime marks results that were not timed apart, and scriptTotal later looks for that
 * mark.
 */
#include "model/QueryResult.h"

#include "model/NumberText.h"

namespace marlox {

// Covers the same three fields that equality compares, so equal columns get equal hashes; a field
// added to one must suit the other.
size_t qHash(const ColumnMeta &column, size_t seed)
{
    return qHashMulti(seed, column.index, column.name, column.typeName);
}

namespace {

QString countedRows(qint64 count, const char *suffix)
{
    return QString::number(count) + QLatin1String(suffix) + QLatin1String(count == 1 ? " row" : " rows");
}

// The apply's reason, without the sentence that tells that it rolled back: the outcome
// is told once.
QString applyFailure(const QString &reason)
{
    // The match needs the exact sentence with a space before it: "Disk full. Your changes were
    // rolled back." becomes "Disk full.", while a reason without that ending is returned whole.
    const QString outcome = u' ' + changesRolledBack();
    return reason.endsWith(outcome) ? reason.chopped(outcome.size()) : reason;
}

// What undid a statement after the engine had done it, as the end of a sentence.
QString undoneBecause(const QueryResult &result)
{
    switch (result.reversal) {
    case Reversal::laterCancel: return QStringLiteral("a later statement of the script was cancelled");
    case Reversal::rolledBack: return QStringLiteral("a later ROLLBACK ended the transaction");
    case Reversal::rolledBackToSavepoint:
        return QStringLiteral("a later ROLLBACK TO SAVEPOINT went back to a savepoint set before it");
    case Reversal::applyFailed: return applyFailure(result.reversalReason);
    // Both callers deal with none and commitRolledBack before they call, so the closing sentence
    // serves laterFailure.
    case Reversal::none:
    case Reversal::laterFailure:
    case Reversal::commitRolledBack: break;
    }
    return QStringLiteral("a later statement of the script failed");
}

} // namespace

QString changesRolledBack()
{
    return QStringLiteral("Your changes were rolled back.");
}

QString QueryResult::summary() const
{
    // An error outranks everything else and is shown without a time or row count.
    if (error)
        return error->cancelled ? QStringLiteral("Cancelled") : QStringLiteral("Error");
    const QString time = durationIsScriptTotal ? QString() : QStringLiteral(" \u00B7 ") + format(duration);
    QString done;
    if (reversal == Reversal::commitRolledBack)
        done = QStringLiteral("ROLLBACK");
    else if (isRowSet())
        done = countedRows(rows.size(), truncated ? "+" : "");
    else if (!affectedRows)
        done = QStringLiteral("OK");
    else
        done = countedRows(*affectedRows, "") + QStringLiteral(" affected");
    // The original outcome stays in front, as in "3 rows affected, then rolled back: a later
    // statement of the script failed". A rolled-back COMMIT already reads ROLLBACK and needs no
    // addition.
    if (reversal != Reversal::none && reversal != Reversal::commitRolledBack)
        done += QStringLiteral(", then rolled back: ") + undoneBecause(*this);
    return done + time;
}

std::optional<QString> QueryResult::reversalText() const
{
    switch (reversal) {
    case Reversal::none: return std::nullopt;
    case Reversal::laterFailure:
    case Reversal::laterCancel:
    case Reversal::rolledBack:
    case Reversal::rolledBackToSavepoint:
    case Reversal::applyFailed: return QStringLiteral("Rolled back: ") + undoneBecause(*this);
    case Reversal::commitRolledBack:
        return QStringLiteral("The transaction was rolled back because a statement in it had failed.");
    }
    return std::nullopt;
}

void QueryResult::shareScriptTime(QList<QueryResult> &results, double seconds)
{
    if (results.size() < 2)
        return;
    for (QueryResult &result : results) {
        result.duration = seconds;
        result.durationIsScriptTotal = true;
    }
}

std::optional<double> QueryResult::scriptTotal(const QList<QueryResult> &results)
{
    for (const QueryResult &result : results) {
        // The first marked result can answer for the script, because shareScriptTime gives each
        // one the same seconds.
        if (result.durationIsScriptTotal)
            return result.duration;
    }
    return std::nullopt;
}

QString QueryResult::format(double seconds)
{
    // The unit changes at one second: 0.25 is passed on as 250 for milliseconds, while 1 and above
    // stay in seconds.
    if (seconds < 1)
        return fixedText(seconds * 1000, 0) + QStringLiteral(" ms");
    return fixedText(seconds, 2) + QStringLiteral(" s");
}

} // namespace marlox
