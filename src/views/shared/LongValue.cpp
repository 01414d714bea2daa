#include "views/shared/LongValue.h"

#include "model/CountedNoun.h"

#include <QLineEdit>
#include <QTextBoundaryFinder>

#include <limits>

namespace marlox::LongValue {

QString start(const QString &value)
{
    constexpr qsizetype kShown = 4096;
    if (value.size() <= kShown)
        return value;
    // Cut between two user-perceived characters, never inside one; only the start is read.
    const QString head = value.left(kShown + 64);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    finder.setPosition(kShown);
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    return head.left(finder.position()) + u'…';
}

QString tooLongForFieldNote(qsizetype length)
{
    return counted(length, QStringLiteral("character"), QStringLiteral("characters"))
        + QStringLiteral(": too long to edit here. Edit it in the inspector's Cell mode.");
}

void holdAnyLength(QLineEdit &field)
{
    field.setMaxLength(std::numeric_limits<int>::max());
}

} // namespace marlox::LongValue
