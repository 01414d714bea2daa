#pragma once

#include <QString>

namespace marlox {

// `message` followed by a sentence of the program's own, as every message that adds to
// an engine's, a tool's or another part's words writes it: a full stop ends the message
// first unless it already ends a sentence (".", "!" or "?", trailing blanks aside), so
// "closed by remote host." never reads "host.. Reconnect".
QString withSentence(const QString &message, const QString &sentence);

} // namespace marlox
