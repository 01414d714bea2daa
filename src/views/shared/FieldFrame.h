#pragma once

#include <QWidget>

namespace marlox {

// The rounded box on the text background colour that the inspector's text fields sit
// in, outlined as the style outlines a field, or in the accent colour two points wide
// while the field inside has the keyboard focus.
class FieldFrame : public QWidget {
    Q_OBJECT

public:
    explicit FieldFrame(QWidget *parent = nullptr, qreal radius = 5, bool showsFocus = true);

    // Puts `content` inside, inset by the given margins.
    void setContent(QWidget *content, int horizontalInset, int verticalInset);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool contentHasFocus() const;

    qreal m_radius;
    bool m_showsFocus;
};

} // namespace marlox
