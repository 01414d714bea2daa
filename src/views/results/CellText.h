#pragma once

#include <QByteArrayView>
#include <QString>

namespace marlox::CellText {

// What a grid cell shows of a value: its first 512 user-perceived characters, each line
// feed as "⏎", and "…" when there is more. Only that start is ever read.
QString shown(QByteArrayView utf8);
QString shown(const QString &text);
// A cell's tooltip: the first 600 characters, line feeds kept.
QString tooltip(QByteArrayView utf8);
QString tooltip(const QString &text);

// Number-like column types are right-aligned: the lower-cased name contains int, serial,
// numeric, decimal, float, double, real, money or number, and is not an array ("[").
bool isNumericType(const QString &typeName);

} // namespace marlox::CellText
