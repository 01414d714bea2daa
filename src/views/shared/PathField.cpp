#include "views/shared/PathField.h"

#include "views/shared/PlainText.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace marlox {

namespace {

// Qt keeps two pixels of a line edit's room free on either side of its text.
constexpr int kTextInset = 2;

} // namespace

PathField::PathField(QWidget *parent) : QLineEdit(parent) {}

bool PathField::event(QEvent *event)
{
    // The whole path on hover, however the text reached the field (set quietly or typed).
    if (event->type() == QEvent::ToolTip)
        setToolTip(plainToolTip(text()));
    return QLineEdit::event(event);
}

QRect PathField::textRoom() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_LineEditContents, &option, this)
        .marginsRemoved(textMargins())
        .adjusted(kTextInset, 0, -kTextInset, 0);
}

QString PathField::shownText() const
{
    if (hasFocus())
        return text();
    return shortenedPath(fontMetrics(), text(), textRoom().width());
}

QString PathField::shortenedPath(const QFontMetrics &metrics, const QString &path, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    // The file's own name is what tells one key or database from another: the folders
    // give up their middle first, and the name is cut only when it alone is too wide.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    const int nameWidth = metrics.horizontalAdvance(u'/' + name);
    const QString folder = path.left(slash);
    if (slash > 0 && nameWidth + metrics.horizontalAdvance(QChar(0x2026)) < width)
        return metrics.elidedText(folder, Qt::ElideMiddle, width - nameWidth) + u'/' + name;
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}

void PathField::paintEvent(QPaintEvent *event)
{
    const QString shown = shownText();
    if (shown == text() || text().isEmpty()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(textRoom(), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

} // namespace marlox
