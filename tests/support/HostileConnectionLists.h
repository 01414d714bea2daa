#pragma once

// Connection lists within the size limit that name millions of entries: a JSON list of
// empty objects, an XML property list of empty dictionaries, and a binary property list
// whose array refers to one dictionary again and again.
#include <QByteArray>

namespace marlox::test {

// "[{},{},…]" filling `bytes`.
QByteArray jsonOfEmptyObjects(qsizetype bytes);
// A property list of `count` "<dict/>" elements.
QByteArray xmlOfEmptyDictionaries(qsizetype count);
// A binary property list whose top array holds `count` references to one empty dictionary.
QByteArray binaryOfOneSharedDictionary(qsizetype count);

} // namespace marlox::test
