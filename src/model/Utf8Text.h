#pragma once

#include <QByteArrayView>
#include <QString>

namespace marlox {

// Decodes the UTF-8 bytes of a stored value. QString::fromUtf8 drops a leading byte
// order mark, which in a value is data: a cell starting with U+FEFF would lose it on the
// way to the grid, the editor, an export or an edit that writes it back.
QString utf8Text(QByteArrayView utf8);

} // namespace marlox
