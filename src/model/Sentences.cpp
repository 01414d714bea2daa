/*
 * Joins a message and a sentence with a single space, adding a full stop where one is needed.
 */
#include "model/Sentences.h"

namespace marlox {

QString withSentence(const QString &message, const QString &sentence)
{
    qsizetype end = message.size();
    while (end > 0 && message.at(end - 1).isSpace())
        --end;
    const QString ended = message.left(end);
    // A blank message has nothing to end, and back() needs a character.
    if (ended.isEmpty())
        return sentence;
    const QChar last = ended.back();
    const bool endsSentence = last == u'.' || last == u'!' || last == u'?';
    return ended + (endsSentence ? QStringLiteral(" ") : QStringLiteral(". ")) + sentence;
}

} // namespace marlox
