#include "views/sidebar/RailDelegate.h"

#include "session/SessionRecords.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/Spinner.h"
#include "views/shared/SystemColors.h"
#include "views/sidebar/ConnectionRailModel.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

namespace marlox {

namespace {

void paintStatus(QPainter &painter, const QRect &box, int status, const QPalette &palette)
{
    switch (status) {
    case SessionState::connecting: {
        // Turns as the rail repaints its connecting rows (ConnectionRail), at the size of a
        // small spinner elsewhere: in the status mark's box its arc shrank to a speck.
        const qreal side = qreal(Spinner::Size::small);
        const QRectF spin(QPointF(box.center()) - QPointF(side / 2 - 0.5, side / 2 - 0.5), QSizeF(side, side));
        Spinner::paintFrame(painter, spin, palette.color(QPalette::Text),
                            Spinner::angleAt(QDateTime::currentMSecsSinceEpoch()));
        break;
    }
    case SessionState::connected: {
        const int d = int(Fonts::scaled(6));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x34, 0xc7, 0x59));
        painter.drawEllipse(QRect(0, 0, d, d).translated(box.center() - QPoint(d / 2, d / 2)));
        break;
    }
    case SessionState::failed:
        Icons::coloured(QStringLiteral("exclamationmark.circle.fill"), SystemColors::red()).paint(&painter, box);
        break;
    default:
        break;
    }
}

// Below this a picked row's fill hardly differs from the rail's grey: the light desktop's
// white row stands out from it by about 1.2:1.
constexpr double kSeenFill = 1.15;

// The picked row's fill: the control background where it stands out from the rail (the
// white row on a light rail). A dark desktop's fields are darker than its windows and all
// but vanish on the rail's dark grey, so there the row is lifted toward the text colour,
// as a dark desktop raises what is picked, and more than a hovered row is.
QColor pickedFill(const QPalette &palette)
{
    const QColor rail = palette.color(QPalette::Window);
    const QColor control = palette.color(QPalette::Base);
    if (SystemColors::contrastRatio(control, rail) >= kSeenFill)
        return control;
    return SystemColors::over(SystemColors::withAlpha(palette.color(QPalette::Text), 0.14), rail);
}

} // namespace

QSize RailDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Folder headers and rows share one height, so the list can lay out uniform items. A row
    // is as wide as the list shows: the width it was first laid out at would outlast a
    // narrower rail and scroll sideways.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    return {view ? view->viewport()->width() : option.rect.width(), int(Fonts::scaled(32))};
}

void RailDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = option.palette;
    const QString text = index.data(Qt::DisplayRole).toString();

    if (index.data(ConnectionRailModel::IsHeaderRole).toBool()) {
        painter->setFont(Fonts::ui(11, QFont::DemiBold));
        painter->setPen(palette.color(QPalette::PlaceholderText));
        const QRect area = option.rect.adjusted(int(Fonts::scaled(16)), int(Fonts::scaled(12)), -int(Fonts::scaled(16)), 0);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
        return;
    }

    const bool selected = index.data(ConnectionRailModel::SelectedRole).toBool();
    const bool hovering = option.state & QStyle::State_MouseOver;
    const QRect row = option.rect.adjusted(int(Fonts::scaled(8)), 1, -int(Fonts::scaled(8)), -1);
    if (selected || hovering) {
        QPainterPath shape;
        shape.addRoundedRect(row, 6, 6);
        painter->fillPath(shape, selected ? pickedFill(palette)
                                          : SystemColors::withAlpha(palette.color(QPalette::Text), 0.06));
    }

    const int pad = int(Fonts::scaled(10));
    // The theme's symbols are drawn for 16 and 22 pixels; between those they blur.
    const int iconSize = Fonts::scaled(14) > 19 ? 22 : 16;
    QRect iconBox(row.left() + pad, row.center().y() - iconSize / 2, iconSize, iconSize);
    Icons::symbol(index.data(ConnectionRailModel::SymbolRole).toString()).paint(painter, iconBox);

    const int markSize = int(Fonts::scaled(12));
    QRect markBox(row.right() - pad - markSize, row.center().y() - markSize / 2, markSize, markSize);
    paintStatus(*painter, markBox, index.data(ConnectionRailModel::StatusRole).toInt(), palette);

    const int textLeft = iconBox.right() + int(Fonts::scaled(8)) + int(Fonts::scaled(4));
    QRect textBox(textLeft, row.top(), markBox.left() - textLeft - int(Fonts::scaled(8)), row.height());
    const QFont font = Fonts::ui(13, selected ? QFont::DemiBold : QFont::Normal);
    painter->setFont(font);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(text, Qt::ElideRight, textBox.width()));
    painter->restore();
}

} // namespace marlox
