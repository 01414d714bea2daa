#include "drivers/TransactionOutcomes.h"

#include "model/SQLLexer.h"
#include "model/TransactionControl.h"

namespace marlox {

namespace {

using Kind = TransactionControl::Kind;

QString upperWord(const QString &statement, SignificantTokenReader &tokens, qsizetype index)
{
    const std::optional<SQLText::Token> token = tokens.at(index);
    return token ? SQLText::upperCased(tokenText(statement, *token)) : QString();
}

// CREATE [OR REPLACE] TEMPORARY TABLE or DROP TEMPORARY TABLE, whose first word is `first`.
bool namesTemporaryTable(const QString &statement, const QString &first, SignificantTokenReader &tokens)
{
    if (first != QLatin1String("CREATE") && first != QLatin1String("DROP"))
        return false;
    const qsizetype next = first == QLatin1String("CREATE") && upperWord(statement, tokens, 1) == QLatin1String("OR")
        ? 3 // OR REPLACE
        : 1;
    return upperWord(statement, tokens, next) == QLatin1String("TEMPORARY")
        && upperWord(statement, tokens, next + 1) == QLatin1String("TABLE");
}

// MySQL commits the open transaction before (and after) these statements, as MariaDB
// does it: a temporary table is created and dropped inside the transaction (a temporary
// sequence is not), and UNLOCK TABLES leaves it open.
bool commitsImplicitlyOnMySQL(const QString &statement, SQLText::Flavour flavour)
{
    static const QStringList words{
        QStringLiteral("ALTER"),    QStringLiteral("CREATE"),  QStringLiteral("DROP"),     QStringLiteral("RENAME"),
        QStringLiteral("TRUNCATE"), QStringLiteral("LOCK"),    QStringLiteral("GRANT"),    QStringLiteral("REVOKE"),
        QStringLiteral("ANALYZE"),  QStringLiteral("OPTIMIZE"), QStringLiteral("REPAIR"),  QStringLiteral("CHECK"),
        QStringLiteral("FLUSH"),    QStringLiteral("INSTALL"), QStringLiteral("UNINSTALL"), QStringLiteral("RESET"),
        QStringLiteral("CHANGE"),
    };
    SignificantTokenReader tokens(statement, flavour);
    const QString first = upperWord(statement, tokens, 0);
    if (first == QLatin1String("SET"))
        return upperWord(statement, tokens, 1) == QLatin1String("PASSWORD");
    if (first == QLatin1String("LOAD"))
        return upperWord(statement, tokens, 1) == QLatin1String("INDEX");
    return words.contains(first) && !namesTemporaryTable(statement, first, tokens);
}

// Whether a ROLLBACK undoes what the statement did. A read changes nothing (a function it
// calls may, unseen); on MySQL a ROLLBACK keeps variables, the current database and
// temporary tables as they were set, while PostgreSQL undoes a SET with the rest.
bool undoneByRollback(const QString &statement, SQLDialect dialect)
{
    static const QStringList reads{
        QStringLiteral("SELECT"),   QStringLiteral("WITH"), QStringLiteral("VALUES"), QStringLiteral("TABLE"),
        QStringLiteral("SHOW"),     QStringLiteral("EXPLAIN"), QStringLiteral("DESCRIBE"), QStringLiteral("DESC"),
        QStringLiteral("HELP"),
    };
    const SQLText::Flavour flavour = dialect.textFlavour();
    SignificantTokenReader tokens(statement, flavour);
    const QString first = upperWord(statement, tokens, 0);
    if (dialect.kind() == SQLDialect::mysql) {
        if (first == QLatin1String("USE"))
            return false;
        if (first == QLatin1String("SET")) // SET STATEMENT … FOR runs the statement it names
            return upperWord(statement, tokens, 1) == QLatin1String("STATEMENT");
        if (namesTemporaryTable(statement, first, tokens))
            return false;
    }
    if (!reads.contains(first) || SQLText::mayChangeData(statement, flavour))
        return true;
    // PostgreSQL's SELECT … INTO creates a table.
    if (dialect.kind() != SQLDialect::postgres)
        return false;
    SQLLexer lexer(statement, flavour);
    while (!lexer.atEnd()) {
        const SQLText::Token token = lexer.next();
        if (token.kind == SQLText::Kind::keyword && SQLText::upperCased(tokenText(statement, token)) == u"INTO")
            return true;
    }
    return false;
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
            // ROLLBACK, unless the failure was its COMMIT). MySQL commits before a
            // statement that commits implicitly, also when the statement then fails.
            const Reversal undone = result.error->cancelled ? Reversal::laterCancel : Reversal::laterFailure;
            const bool committedFirst = engine == SQLDialect::mysql && after == TransactionState::none
                && commitsImplicitlyOnMySQL(result.statement, flavour);
            if (committedFirst)
                walk.end();
            else if (walk.open() ? after == TransactionState::none : scriptIsATransaction)
                walk.end(undone);
            break;
        }
        const std::optional<TransactionControl> control = readTransactionControl(result.statement, flavour);
        if (!control) {
            if (engine == SQLDialect::mysql && commitsImplicitlyOnMySQL(result.statement, flavour))
                walk.end();
            else if ((walk.open() || scriptIsATransaction) && undoneByRollback(result.statement, dialect))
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
