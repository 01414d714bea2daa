#pragma once

#include <QStyledItemDelegate>

namespace marlox {

// One line of the message log: its time, the error or information symbol and the text,
// top-aligned and 8 apart; the text wraps within the row.
class MessageRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The time as the log shows it: hour, minutes and seconds in the user's locale.
    static QString timeText(const QDateTime &at);

private:
    struct Columns {
        QRect time;
        QRect symbol;
        QRect text;
    };
    static Columns columns(const QStyleOptionViewItem &option, const QString &text);
};

} // namespace marlox
