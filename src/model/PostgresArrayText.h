#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace marlox {

// The elements of a PostgreSQL array literal as the server reads it ("{1.5,NULL}",
// "{{1,2},{3,\"4\"}}", "[0:1]={1,2}"), every dimension's in order, each without its
// quotes and escapes; NULL elements are left out. Nothing when the text is no array
// literal with `delimiter` between its elements (the server then says what is wrong).
std::optional<QList<QString>> postgresArrayElements(QStringView text, QChar delimiter = u',');

} // namespace marlox
