/*
 * Words the note for over-long values and lifts a line field's length cap.
 */
#include "views/shared/LongValue.h"

#include "model/CountedNoun.h"

#include <QLineEdit>

#include <limits>

namespace marlox::LongValue {

QString tooLongForFieldNote(qsizetype length)
{
    return counted(length, QStringLiteral("character"), QStringLiteral("characters"))
        + QStringLiteral(": too long to edit here. Edit it in the inspector's Cell mode.");
}

// Call before setting the text: raising the cap later restores nothing already cut.
void holdAnyLength(QLineEdit &field)
{
    field.setMaxLength(std::numeric_limits<int>::max());
}

} // namespace marlox::LongValue
