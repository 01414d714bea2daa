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
    // The lines `text` is shown on in a row drawn in `row`: broken between words, inside a
    // word only where the word alone is wider than the line (a long path or statement).
    static QStringList shownLines(const QRect &row, const QString &text);

private:
    struct Columns {
        QRect time;
        QRect symbol;
        QRect text;
        QStringList lines;
    };
    static Columns columns(const QRect &row, const QString &text);
};

} // namespace marlox
