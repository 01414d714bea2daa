#pragma once

#include <QWidget>

class QTimer;

namespace marlox {

// An indeterminate progress indicator: an arc that turns while the widget is visible.
// Sizes follow the platform's control sizes ("mini" 10, "small" 16, "regular" 32 px).
class Spinner : public QWidget {
    Q_OBJECT

public:
    enum class Size { mini = 10, small = 16, regular = 32 };

    explicit Spinner(Size size = Size::small, QWidget *parent = nullptr);
    QSize sizeHint() const override;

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
