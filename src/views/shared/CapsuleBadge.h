#pragma once

#include <QColor>
#include <QLabel>

#include <optional>

namespace marlox {

// A short text on a filled capsule (count badges, environment tags) or on a rounded tile
// (monograms). Keeps its natural width: a narrow row squeezes its neighbours, never the
// badge.
class CapsuleBadge : public QLabel {
    Q_OBJECT

public:
    explicit CapsuleBadge(QWidget *parent = nullptr);

    void setFill(const QColor &fill);
    const QColor &fill() const { return m_fill; }
    void setInk(const QColor &ink);
    // Padding left/right and top/bottom in pixels.
    void setPadding(qreal horizontal, qreal vertical);
    // Rounds the corners by `radius` pixels: a tile rather than a capsule.
    void setCornerRadius(qreal radius);
    // Lays the badge's tint on an opaque `ground` of its own: in a list, a picked row's
    // selection then shows around the badge rather than through it, and the ink has one
    // colour to read on whatever row the badge is in. Invalid (the default) for none.
    void setGround(const QColor &ground);
    const QColor &ground() const { return m_ground; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_ground;
    std::optional<qreal> m_cornerRadius;
};

} // namespace marlox
