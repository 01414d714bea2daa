#pragma once

#include <QByteArray>
#include <QJsonParseError>
#include <QString>

#include <exception>

namespace marlox {

// Text that is not JSON at all, as the JSON reader reports it. Readers that also check
// the shape of a document report a wrong shape as a DatabaseError instead.
class JSONReadError : public std::exception {
public:
    explicit JSONReadError(const QJsonParseError &error)
        : message(QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset)),
          offset(error.offset), m_what(message.toUtf8())
    {
    }

    QString message;
    qsizetype offset = 0;

    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

} // namespace marlox
