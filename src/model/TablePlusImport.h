#pragma once

#include "model/ConnectionConfig.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <exception>
#include <initializer_list>
#include <optional>
#include <utility>

namespace marlox {

// One value of an exported connection entry, reduced to what the readers distinguish.
struct TablePlusValue {
    enum class Type { text, number, boolean, other };
    Type type = Type::other;
    QString text; // the text, or a number's decimal text ("1" or "0" for a Boolean)
    bool flag = false; // a Boolean's value, or whether a number is not 0
};

// One exported connection: its keys and values in the order the file holds them.
using TablePlusEntry = QList<std::pair<QString, TablePlusValue>>;

// Reads the connection lists another client exports, plain (property list or JSON) or
// protected by a password, into import candidates. Pure: it reads bytes and returns
// values, and touches no store, keyring or model; the only file it looks at is an SSH
// key named by a bare file name, which it looks for in ~/.ssh.
class TablePlusImport {
public:
    TablePlusImport() = delete;

    enum class ImportError { passwordRequired, authenticationFailed, invalidFile, exportRequired, tooManyConnections };
    static QString description(ImportError error);

    // What parse and decrypt throw.
    class Failure : public std::exception {
    public:
        explicit Failure(ImportError error) : error(error) {}
        const char *what() const noexcept override { return "connection export not readable"; }
        ImportError error;
    };

    struct Candidate {
        QString id; // the exported id, or "tp-" and the 0-based position
        ConnectionConfig config; // as it would be saved, under a fresh id of its own
        QString driver; // as exported, "?" when absent
        bool include = true;
        std::optional<QString> note; // why it cannot be imported
        std::optional<QString> databasePassword;
        std::optional<QString> serverPassword;
        std::optional<QString> sshKeyName;
        // For an engine that cannot be imported: its server as the file names it, shown
        // only; nothing else of the entry is read.
        std::optional<QString> unsupportedServer;

        // One line: the file path, or host, port and database with " via ssh" for a tunnel;
        // for an unsupported engine, the server as exported.
        QString serverText() const;

        // Whether a saved connection is this one: same name, engine, host, port, user,
        // database and file, and the same SSH host, port and user (or SSH on neither).
        bool matches(const ConnectionConfig &saved) const;
        friend bool operator==(const Candidate &, const Candidate &) = default;
    };

    // Larger exports are refused before anything is parsed.
    static constexpr qsizetype maxExportSize = 16 * 1024 * 1024;
    // Far above any real list; a longer one is refused before its entries are read, as
    // a small file can list millions of empty or shared entries.
    static constexpr qsizetype maxEntries = 10000;

    // A protected export begins with the format version 3 and the password option 1.
    static bool isProtectedExport(QByteArrayView data);

    // The candidates in export order. `groups` maps exported group ids to folder names;
    // an absent or empty password stops a protected export with passwordRequired.
    // Throws Failure.
    static QList<Candidate> parse(QByteArrayView data, const QHash<QString, QString> &groups,
                                  const std::optional<QString> &password);

    // The plain bytes of a protected export: keys stretched from the password, the tag
    // checked in constant time before anything is deciphered. Throws Failure
    // (invalidFile for a bad layout, authenticationFailed for a wrong password or
    // damaged bytes).
    static QByteArray decrypt(QByteArrayView data, const QString &password);

    // The entries of a plain list (property list first, then JSON); nothing when the
    // bytes hold no array of dictionaries where one is expected. Throws Failure
    // (tooManyConnections) for a list of more than maxEntries, and invalidFile for JSON
    // holding more values than such a list could.
    static std::optional<QList<TablePlusEntry>> entries(QByteArrayView data);

private:
    static QString exportedServer(const TablePlusEntry &entry);
    static Candidate candidate(const TablePlusEntry &entry, qsizetype index, const QHash<QString, QString> &groups);
    static std::optional<QString> string(const TablePlusEntry &entry, std::initializer_list<QLatin1StringView> keys);
    static bool flag(const TablePlusEntry &entry, std::initializer_list<QLatin1StringView> keys);
};

} // namespace marlox
