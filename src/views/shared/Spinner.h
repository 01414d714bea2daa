#pragma once

#include <QWidget>

class QPainter;
class QTimer;

namespace marlox {

// An indeterminate progress indicator: an arc that turns while the widget is visible.
// Sizes follow the platform's control sizes ("mini" 10, "small" 16, "regular" 32 px).
class Spinner : public QWidget {
    Q_OBJECT

public:
    enum class Size { mini = 10, small = 16, regular = 32 };

    static constexpr int kFrameMs = 80;

    explicit Spinner(Size size = Size::small, QWidget *parent = nullptr);
    QSize sizeHint() const override;

    // One frame of a spinner in `box`: a faint ring and an arc turned `angle` degrees.
    // Views that draw their own rows (the connection rail) draw their spinners with it.
    static void paintFrame(QPainter &painter, const QRectF &box, const QColor &colour, int angle);
    // The angle of a drawn spinner's frame at `clockMs` on a clock that runs on.
    static int angleAt(qint64 clockMs);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_side;
    int m_angle = 0;
    QTimer *m_timer;
};

} // namespace marlox
