#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace marlox {

class Session;

// What a session needs of the application model that owns it. The model lives with the
// windows; sessions only see this side of it, and hold it weakly (a QPointer), so a
// session never keeps the model alive.
class SessionHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The connection chosen in the connection rail; the auto-connect countdown runs only
    // for it.
    virtual std::optional<QUuid> selectedConnectionID() const = 0;

    // Raised by one after history rows are written, so that history lists reload.
    virtual qint64 historyVersion() const = 0;
    virtual void setHistoryVersion(qint64 version) = 0;

    // The page size of the settings, given to every new table tab.
    virtual qint64 tablePageSize() const = 0;
    // One line of the diagnostics event list (tab open and close).
    virtual void appendDiagnostic(const QString &line) = 0;
    // Whether query runs ask before destructive statements.
    virtual bool warnDestructive() const = 0;
    // Every session made so far; a session that changes its database tells the others
    // on the same database.
    virtual QList<Session *> sessions() const = 0;
};

} // namespace marlox
