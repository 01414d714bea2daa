#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace marlox {

// The one error record that crosses subsystems: every database and storage failure
// travels as a DatabaseError, thrown or carried inside a QueryResult.
class DatabaseError : public std::exception {
public:
    QString message;
    std::optional<QString> detail;
    std::optional<QString> hint;
    std::optional<QString> sqlState;
    // What `sqlState` holds: a SQLSTATE of the SQL engines, or an engine's own numeric
    // error code (MongoDB's), which is no SQLSTATE and is not read as one.
    enum class CodeKind { sqlState, engineCode };
    CodeKind codeKind = CodeKind::sqlState;
    std::optional<qint64> position; // one-based, from the start of the script given to execute
    // The column the error is about, where the engine names one (PostgreSQL's column
    // field: a NOT NULL violation carries it).
    std::optional<QString> column;
    bool cancelled = false;
    bool connectionLost = false;

    DatabaseError() = default;
    explicit DatabaseError(QString message) : message(std::move(message)) {}

    // "Cancelled" with SQLSTATE 57014: how the SQLite and MongoDB drivers and the bulk
    // insert report a statement stopped on request.
    static DatabaseError cancelledError();

    // Whether the error says the connection is gone: flagged by the driver, or told in
    // its message.
    bool losesConnection() const { return connectionLost || message.startsWith(QStringLiteral("Connection lost")); }

    // The code as the user reads it: "SQLSTATE 23505", or "Code 59" for an engine's own
    // code; nothing when the error has none.
    std::optional<QString> codeText() const;

    QString localizedDescription() const { return message; }
    std::optional<QString> recoverySuggestion() const;

    const char *what() const noexcept override;

    friend bool operator==(const DatabaseError &a, const DatabaseError &b)
    {
        return a.message == b.message && a.detail == b.detail && a.hint == b.hint && a.sqlState == b.sqlState
            && a.codeKind == b.codeKind && a.position == b.position && a.column == b.column
            && a.cancelled == b.cancelled && a.connectionLost == b.connectionLost;
    }

private:
    mutable QByteArray m_what;
};

} // namespace marlox
