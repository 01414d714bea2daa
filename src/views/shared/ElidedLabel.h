#pragma once

#include <QFontMetrics>
#include <QLabel>

namespace marlox {

// A plain text on one line, shortened with "…" (at `mode`) to the width it gets, whole
// in its tool tip. It asks for the whole text's width and accepts any less, so a layout
// shortens it only when the room runs out. Marked as shortened on purpose for the
// layout check.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_full; }

    QSize sizeHint() const override;

    // `text` shortened in its middle to `width`, keeping as many letters of either end as
    // fit.
    static QString elidedInTheMiddle(const QFontMetrics &metrics, const QString &text, int width);
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    Qt::TextElideMode m_mode;
    QString m_full;
};

} // namespace marlox
