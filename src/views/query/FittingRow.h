#pragma once

#include <QWidget>

class QBoxLayout;

namespace marlox {

// Two groups side by side when both fit the offered width at their natural sizes, else
// one above the other, leading-aligned. The groups themselves never shrink.
class FittingRow : public QWidget {
    Q_OBJECT

public:
    FittingRow(QWidget *leading, QWidget *trailing, int wideSpacing, bool pushTrailingToEnd, QWidget *parent = nullptr);

    bool isStacked() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool fits(int width) const;
    void arrange(int width);

    QWidget *m_leading;
    QWidget *m_trailing;
    int m_wideSpacing;
    bool m_push;
    bool m_stacked = false;
};

} // namespace marlox
