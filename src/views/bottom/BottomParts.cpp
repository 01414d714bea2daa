#include "views/bottom/BottomParts.h"

#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SheetParts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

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

QIcon tintedSymbol(const QString &symbol, const QColor &colour)
{
    QIcon tinted;
    for (const int side : {12, 16, 24, 32}) {
        QPixmap pixmap = Icons::symbol(symbol).pixmap(side);
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), colour);
        painter.end();
        tinted.addPixmap(pixmap);
    }
    return tinted;
}

QString oneLine(const QString &sql)
{
    QString line = sql;
    line.replace(u'\n', u' ');
    return line;
}

} // namespace marlox::BottomParts
