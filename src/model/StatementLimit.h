#pragma once

#include "model/DatabaseError.h"

#include <QString>
#include <QStringView>

namespace marlox {

// MySQL and MariaDB drop the connection when a statement is longer than the server's
// max_allowed_packet ("Server has gone away"). A write that would send one is refused
// before it is sent, with these messages, and the session stays.

// The bytes the text takes as UTF-8, without encoding it.
qint64 utf8Length(QStringView text);

// "The statement is N bytes, ...": for a statement no single value explains.
DatabaseError statementTooLong(qint64 bytes, qint64 limit);
// "<row>, column "c": the value makes a statement of N bytes, ...": `row` says which
// row ("Row 12", "New row 1", "The row where `id` = '5'").
DatabaseError valueTooLong(const QString &row, const QString &column, qint64 bytes, qint64 limit);

} // namespace marlox
