#pragma once

#include <QColor>
#include <QLabel>

namespace marlox {

// A short text on a filled capsule (count badges, environment tags). Keeps its natural
// width: a narrow row squeezes its neighbours, never the badge.
class CapsuleBadge : public QLabel {
    Q_OBJECT

public:
    explicit CapsuleBadge(QWidget *parent = nullptr);

    void setFill(const QColor &fill);
    const QColor &fill() const { return m_fill; }
    void setInk(const QColor &ink);
    // Padding left/right and top/bottom in pixels.
    void setPadding(qreal horizontal, qreal vertical);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
};

} // namespace marlox
