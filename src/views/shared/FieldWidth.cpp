#include "views/shared/FieldWidth.h"

#include <QEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace marlox {

namespace {

// Sets the field's least width again when its font or style changes: a width measured
// in the font it was made with cut the placeholder once the window's font applied.
class PlaceholderWidth : public QObject {
public:
    explicit PlaceholderWidth(QLineEdit &field) : QObject(&field), m_field(field)
    {
        field.installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_field && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
            apply();
        return false;
    }

private:
    void apply() { m_field.setMinimumWidth(fieldWidthShowing(m_field, m_field.placeholderText())); }

    QLineEdit &m_field;
};

} // namespace

int fieldWidthShowing(const QLineEdit &field, const QString &text)
{
    const QStyle *style = field.style();
    const int clearButton = field.isClearButtonEnabled()
        ? style->pixelMetric(QStyle::PM_LineEditIconSize, nullptr, &field) + 6
            + style->pixelMetric(QStyle::PM_LineEditIconMargin, nullptr, &field)
        : 0;
    constexpr int kTextMargin = 2;
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.lineWidth = field.hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field) : 0;
    const int around = option.rect.width() - style->subElementRect(QStyle::SE_LineEditContents, &option, &field).width();
    const QMargins margins = field.textMargins();
    // A first letter leaning left takes room of its own before the text.
    const int leaning = std::max(0, -field.fontMetrics().minLeftBearing());
    return field.fontMetrics().horizontalAdvance(text) + leaning + 2 * kTextMargin + margins.left() + margins.right()
        + around + clearButton;
}

void keepPlaceholderWhole(QLineEdit &field)
{
    new PlaceholderWidth(field);
}

} // namespace marlox
