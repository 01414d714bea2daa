#pragma once

#include <QWidget>

namespace marlox {

// A hairline between parts of a screen, in a quiet tint of the text colour: a plain frame
// line takes the full text colour (black on light, white on dark) and a sunken one draws
// two lines that read as a ridge.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget *parent, Qt::Orientation orientation = Qt::Horizontal);

    static QColor colour(const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace marlox
