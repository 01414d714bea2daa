#pragma once

#include "backup/MariaDBClientScript.h"
#include "backup/MariaDBQueryLexer.h"
#include "backup/MariaDBServerReading.h"
#include "backup/MariaDBStoredCode.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace marlox {

// Where a MySQL/MariaDB restore file reaches past the one database the restore names,
// read as the mariadb client and then the server read it: a switch to another database
// (USE, and the client's use, \u, connect and \r), the creation, change or removal of
// one, or rows inserted into a table named with one. A dump made with --databases or
// --all-databases holds such lines, the program's SQL INSERT export the last; restored
// on a connection to one database, it would overwrite another while the user confirmed
// the first. What cannot be read for certain is refused as well, naming its line: SQL
// the file builds while it runs, a switch of the client's character set, text whose
// reading depends on an sql_mode or character set set from a value the restore cannot
// know, or on how stored code or SET STATEMENT left the client reading quotes. Other
// statements that name another database's tables outright are not looked for: dumps
// never write them.
class MySQLRestoreScope : private MariaDBClientScript::Reader {
public:
    struct Finding {
        qint64 line = 0;        // counted from 1
        QString command;        // "USE", "CREATE DATABASE", "INSERT INTO", "connect", "\u"…
        QByteArray database;    // the other database, as the client or server takes it
        QByteArray host;        // connect: the other server
        QString unreadable;     // otherwise: what the line does that cannot be read for certain
    };

    MySQLRestoreScope(QString database, MariaDBServer server);

    // The next bytes of the file, cut anywhere.
    void push(QByteArrayView bytes);
    // The end of the file.
    void finish();
    // The first line found that reaches past the database, or cannot be read.
    const std::optional<Finding> &finding() const { return m_finding; }

    // Copies the file at `path` into `copy`, a new file only its owner can read, while
    // reading it; the restore then runs that copy, so that what runs is what was read.
    // Answers why the restore is refused, or nothing; `stop`, when set, ends the reading
    // with a refusal.
    static std::optional<QString> copyAndCheck(const QString &path, const QString &copy, const QString &database,
                                               const MariaDBServer &server, const std::atomic<bool> *stop = nullptr);
    static QString refusalText(const Finding &finding, const QString &database);

private:
    using Token = MariaDBQueryLexer::Token;
    using Tokens = QList<Token>;
    using LineOf = std::function<qint64(qsizetype)>;
    // When a statement's changes to the session take effect: now, perhaps now (it may
    // sit in a routine's body), or whenever a prepared statement runs.
    enum class When : quint8 { now, perhapsNow, later };

    // A user variable's value as far as it is known.
    struct Value {
        enum class Kind : quint8 { unknown, text, sqlMode, characterSet, byDefault };
        Kind kind = Kind::unknown;
        QByteArray text;
        SqlModeReading sqlMode;
        Knowledge asciiSafe = Knowledge::unknown;
    };
    enum class Target : quint8 { none, userVariable, sqlMode, characterSet };

    Knowledge backslashEscapes(char quote) const override;
    void send(const QByteArray &statement, const LineMap &lines) override;
    void command(const MariaDBClientScript::Command &command, qint64 line) override;
    void unreadable(const QString &what, qint64 line) override;
    bool done() const override { return m_finding.has_value(); }

    void readQuery(QByteArrayView text, const LineOf &lineOf, When when, int depth);
    // `inBody`: the statement lies inside the body of a routine, trigger or event the
    // text defines.
    void readStatement(const Tokens &tokens, const LineOf &lineOf, When when, int depth, bool inBody = false);
    // The user variables, sql_mode and character set as the statement leaves them.
    void readAssignments(const Tokens &tokens, const LineOf &lineOf, When when, bool inBody, bool runsStoredCode);
    void checkReach(const Tokens &tokens, qsizetype at, const LineOf &lineOf);
    void readDynamicSQL(const Tokens &tokens, qsizetype from, const QString &what, const LineOf &lineOf, When when,
                        int depth);
    bool readSet(const Tokens &tokens, qsizetype from, const LineOf &lineOf, When when);
    void assign(Target target, const QByteArray &variable, const Value &value, bool perhaps, When when,
                qint64 line);
    Value valueOf(const Tokens &tokens, qsizetype from, qsizetype to) const;
    SqlModeReading sqlModeOf(const Value &value) const;
    // The mode SET sql_mode = DEFAULT sets.
    SqlModeReading globalSqlMode() const;
    void forgetVariable(const QByteArray &variable);
    void reconnected();
    void reach(qint64 line, const QString &command, const QByteArray &database);
    void cannotRead(qint64 line, const QString &what);

    QByteArray m_database;
    MariaDBServer m_server;
    MariaDBClientScript m_client;
    // The session's sql_mode, by which the server reads quotes.
    SqlModeReading m_sqlMode;
    // The NO_BACKSLASH_ESCAPES and ANSI_QUOTES flags of the server's last answer, by which
    // the client reads quotes. A SET of sql_mode sets them with the mode; SET STATEMENT
    // and stored code change the mode for a while and may leave them changed after it.
    SqlModeReading m_clientMode;
    MariaDBStoredCode m_storedCode;
    Knowledge m_asciiSafe;
    QHash<QByteArray, Value> m_variables; // by lower-case name, ASCII only
    // The user variables a routine, trigger or prepared statement of the file may set
    // whenever it runs: whatever may run one leaves them unknown.
    QSet<QByteArray> m_variablesSetByStoredCode;
    // A global variable changed: a new session may start differently.
    bool m_globalsChanged = false;
    std::optional<Finding> m_finding;
};

} // namespace marlox
