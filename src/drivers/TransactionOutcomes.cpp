#include "drivers/TransactionOutcomes.h"

#include "model/SQLLexer.h"
#include "model/TransactionControl.h"

namespace marlox {

namespace {

using Kind = TransactionControl::Kind;

// MySQL commits the open transaction before (and after) these statements.
bool commitsImplicitlyOnMySQL(const QString &statement, SQLText::Flavour flavour)
{
    static const QStringList words{
        QStringLiteral("ALTER"),    QStringLiteral("CREATE"),  QStringLiteral("DROP"),     QStringLiteral("RENAME"),
        QStringLiteral("TRUNCATE"), QStringLiteral("LOCK"),    QStringLiteral("UNLOCK"),   QStringLiteral("GRANT"),
        QStringLiteral("REVOKE"),   QStringLiteral("ANALYZE"), QStringLiteral("OPTIMIZE"), QStringLiteral("REPAIR"),
        QStringLiteral("FLUSH"),    QStringLiteral("INSTALL"), QStringLiteral("UNINSTALL"),
    };
    const std::optional<SQLText::Token> first = SignificantTokenReader(statement, flavour).at(0);
    return first && words.contains(SQLText::upperCased(tokenText(statement, *first)));
}

// The transaction as the walk through a script knows it: whether one is open, this
// script's statements in it that nothing has undone yet, and what became of the work
// earlier runs did in the one open before the script.
class Walk {
public:
    // `savepointsBegin`: a savepoint set outside a transaction begins one (SQLite), and
    // releasing it commits.
    Walk(const QList<QueryResult> &results, bool open, bool savepointsBegin)
        : m_results(results), m_open(open), m_inherited(open), m_savepointsBegin(savepointsBegin)
    {
    }

    bool open() const { return m_open; }
    void setOpen() { m_open = true; }
    void join(qsizetype result) { m_members.append(result); }

    // The transaction ends; what undid it (a ROLLBACK, a failure) undid its statements.
    void end(std::optional<Reversal> undoneBy = std::nullopt)
    {
        if (undoneBy) {
            undo(m_members, *undoneBy);
            if (m_inherited)
                m_earlier = {undoneBy, {}};
        }
        m_inherited = false;
        m_members.clear();
        m_savepoints.clear();
        m_open = false;
    }

    void setSavepoint(const QString &name)
    {
        const bool begins = !m_open && m_savepointsBegin;
        m_open = m_open || begins;
        m_savepoints.append({name, m_members.size(), begins});
    }

    // RELEASE: the savepoint and those after it go, their statements stay in the
    // transaction; the savepoint that began it (SQLite) commits it.
    void release(const QString &name)
    {
        const qsizetype at = find(name);
        // One set before this script may have begun the transaction: what the RELEASE
        // committed then is not this walk's to undo later.
        if (at < 0 ? m_savepointsBegin : m_savepoints[at].beganTransaction) {
            end();
            return;
        }
        m_savepoints.resize(std::max<qsizetype>(at, 0));
    }

    // ROLLBACK TO: what followed the savepoint is undone; the savepoint stays. One set
    // before this script precedes all its statements, and earlier runs' work after it.
    // `complete`: the engine undid everything (MySQL keeps what a table without
    // transactions was given).
    void rollBackTo(const QString &name, bool complete)
    {
        const qsizetype at = find(name);
        const QList<qsizetype> undone = m_members.mid(at < 0 ? 0 : m_savepoints[at].members);
        if (complete) {
            undo(undone, Reversal::rolledBackToSavepoint);
            if (at < 0 && m_inherited && !m_earlier.undoneBy)
                m_earlier = {Reversal::rolledBackToSavepoint, name};
        }
        m_members.resize(m_members.size() - undone.size());
        m_savepoints.resize(at < 0 ? 0 : at + 1);
    }

    const QList<std::pair<qsizetype, Reversal>> &undone() const { return m_undone; }
    const EarlierWork &earlier() const { return m_earlier; }

private:
    struct Savepoint {
        QString name;
        qsizetype members; // statements of the transaction before it
        bool beganTransaction;
    };

    void undo(const QList<qsizetype> &members, Reversal reversal)
    {
        for (const qsizetype member : members) {
            const QueryResult &result = m_results[member];
            if (!result.error && result.reversal == Reversal::none)
                m_undone.append({member, reversal});
        }
    }

    qsizetype find(const QString &name) const
    {
        for (qsizetype i = m_savepoints.size() - 1; i >= 0; --i) {
            if (m_savepoints[i].name == name)
                return i;
        }
        return -1;
    }

    const QList<QueryResult> &m_results;
    bool m_open;
    // The transaction open before the script is still the open one.
    bool m_inherited;
    const bool m_savepointsBegin;
    QList<qsizetype> m_members;
    QList<Savepoint> m_savepoints; // set by this script, oldest first
    QList<std::pair<qsizetype, Reversal>> m_undone;
    EarlierWork m_earlier;
};

Walk walkScript(const QList<QueryResult> &results, SQLDialect dialect, TransactionState before,
                TransactionState after)
{
    const SQLDialect::Kind engine = dialect.kind();
    const SQLText::Flavour flavour = dialect.textFlavour();
    // PostgreSQL runs a script sent as one text as one implicit transaction; the other
    // engines commit each statement outside a transaction on its own.
    const bool scriptIsATransaction = engine == SQLDialect::postgres;
    Walk walk(results, before == TransactionState::open || before == TransactionState::aborted,
              engine == SQLDialect::sqlite);

    for (qsizetype i = 0; i < results.size(); ++i) {
        const QueryResult &result = results[i];
        if (result.error) {
            // Nothing runs after a failure. It ended the implicit transaction; an open
            // one only when the engine says so (PostgreSQL keeps it, aborted, until a
            // ROLLBACK, unless the failure was its COMMIT).
            const Reversal undone = result.error->cancelled ? Reversal::laterCancel : Reversal::laterFailure;
            if (walk.open() ? after == TransactionState::none : scriptIsATransaction)
                walk.end(undone);
            break;
        }
        const std::optional<TransactionControl> control = readTransactionControl(result.statement, flavour);
        if (!control) {
            if (engine == SQLDialect::mysql && commitsImplicitlyOnMySQL(result.statement, flavour))
                walk.end();
            else if (walk.open() || scriptIsATransaction)
                walk.join(i);
            continue;
        }
        switch (control->kind) {
        case Kind::begin:
            // MySQL commits a transaction still open; PostgreSQL takes the statements of
            // the script's implicit transaction into the block it begins.
            if (engine == SQLDialect::mysql)
                walk.end();
            walk.setOpen();
            break;
        case Kind::rollback:
            walk.end(result.rollbackIncomplete ? std::nullopt : std::optional(Reversal::rolledBack));
            if (control->chain)
                walk.setOpen();
            break;
        case Kind::commit:
        case Kind::prepare:
            walk.end();
            if (control->chain)
                walk.setOpen();
            break;
        case Kind::savepoint:
            walk.setSavepoint(control->savepoint);
            break;
        case Kind::release:
            walk.release(control->savepoint);
            break;
        case Kind::rollbackToSavepoint:
            walk.rollBackTo(control->savepoint, !result.rollbackIncomplete);
            break;
        }
    }
    return walk;
}

} // namespace

void markTransactionOutcomes(QList<QueryResult> &results, SQLDialect dialect, TransactionState before,
                             TransactionState after)
{
    const Walk walk = walkScript(results, dialect, before, after);
    for (const auto &[result, reversal] : walk.undone())
        results[result].reversal = reversal;
}

EarlierWork earlierWorkFate(const QList<QueryResult> &results, SQLDialect dialect, TransactionState before,
                            TransactionState after)
{
    return walkScript(results, dialect, before, after).earlier();
}

} // namespace marlox
