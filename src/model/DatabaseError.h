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
    std::optional<qint64> position; // one-based, from the start of the script given to execute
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

    QString localizedDescription() const { return message; }
    std::optional<QString> recoverySuggestion() const;

    const char *what() const noexcept override;

    friend bool operator==(const DatabaseError &a, const DatabaseError &b)
    {
        return a.message == b.message && a.detail == b.detail && a.hint == b.hint && a.sqlState == b.sqlState
            && a.position == b.position && a.cancelled == b.cancelled && a.connectionLost == b.connectionLost;
    }

private:
    mutable QByteArray m_what;
};

} // namespace marlox
