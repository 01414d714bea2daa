#include "views/bottom/BottomParts.h"

#include "views/shared/Fonts.h"
#include "views/shared/SheetParts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>

namespace marlox::BottomParts {

void makeSmall(QAbstractButton &button)
{
    button.setFont(Fonts::ui(11));
}

QLabel *emptyText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::callout());
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    SheetParts::makeSecondary(*label);
    return label;
}

QString oneLine(const QString &sql)
{
    // A line break with the indent around it, or a run of them, is one space: indented
    // SQL would otherwise read as words lost in gaps.
    static const QRegularExpression breaks(QStringLiteral("[ \\t]*(?:(?:\\r\\n|\\r|\\n)[ \\t]*)+"));
    QString line = sql;
    line.replace(breaks, QStringLiteral(" "));
    return line;
}

} // namespace marlox::BottomParts
