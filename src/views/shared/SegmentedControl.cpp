#include "views/shared/SegmentedControl.h"

#include "views/shared/Icons.h"
#include "views/shared/SystemColors.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>

namespace marlox {

SegmentedControl::SegmentedControl(const QStringList &segments, QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        auto *button = new QToolButton(this);
        button->setText(segments.at(i));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFocusPolicy(Qt::TabFocus);
        m_group->addButton(button, int(i));
        row->addWidget(button);
    }
    if (!segments.isEmpty())
        m_group->button(0)->setChecked(true);
    restyle();
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::activated);
}

int SegmentedControl::currentIndex() const
{
    return m_group->checkedId();
}

void SegmentedControl::setCurrentIndex(int index)
{
    if (QAbstractButton *button = m_group->button(index))
        button->setChecked(true);
}

QAbstractButton *SegmentedControl::segment(int index) const
{
    return m_group->button(index);
}

void SegmentedControl::setSymbol(int index, const QString &symbol, bool alone)
{
    auto *button = qobject_cast<QToolButton *>(m_group->button(index));
    if (!button)
        return;
    m_symbols.insert(index, symbol);
    button->setIcon(symbolIcon(symbol));
    button->setAccessibleName(button->text());
    if (alone)
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void SegmentedControl::setPreferredWidth(int width)
{
    m_preferredWidth = width;
    updateGeometry();
}

QSize SegmentedControl::sizeHint() const
{
    const QSize natural = QWidget::sizeHint();
    return {std::max(natural.width(), m_preferredWidth), natural.height()};
}

void SegmentedControl::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The colours are baked into the style sheet and the symbols: a desktop switching
    // between light and dark must see them drawn anew.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void SegmentedControl::restyle()
{
    // Disabled, the chosen segment keeps its place in a grey of the disabled text, so the
    // choice still shows without reading as one that can be changed.
    const QColor dimmed = palette().color(QPalette::Disabled, QPalette::ButtonText);
    const QColor chosenDimmed = SystemColors::over(SystemColors::withAlpha(dimmed, 0.35),
                                                   palette().color(QPalette::Disabled, QPalette::Button));
    // The other segments stand on the fields' ground: a dark palette's selection, deepened
    // for its text, is too close to its button colour to tell the chosen one.
    const QString sheet = QStringLiteral(
        "QToolButton { border: 1px solid palette(mid); padding: 2px 6px; background: palette(base); }"
        "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text);"
        " border-color: palette(highlight); }"
        // The sheet replaces the style's focus frame: the segment with the keyboard gets a
        // ring two points wide, in the accent, or in the text colour round the chosen one.
        "QToolButton:focus { border: 2px solid palette(highlight); padding: 1px 5px; }"
        "QToolButton:checked:focus { border-color: palette(window-text); }"
        "QToolButton:disabled { color: %1; }"
        "QToolButton:checked:disabled { background: %2; color: %1; border-color: %1; }")
                              .arg(dimmed.name(), chosenDimmed.name());
    // A sheet's palette() colours are read when it is set, so it is set again on every
    // change; doing so may tell this widget of a palette change once more.
    if (m_restyling)
        return;
    m_restyling = true;
    setStyleSheet(QString());
    setStyleSheet(sheet);
    m_restyling = false;
    for (auto it = m_symbols.cbegin(); it != m_symbols.cend(); ++it) {
        if (QAbstractButton *button = m_group->button(it.key()))
            button->setIcon(symbolIcon(it.value()));
    }
}

QIcon SegmentedControl::symbolIcon(const QString &symbol) const
{
    const QIcon plain = Icons::symbol(symbol, palette());
    // Some dark desktops pair a light accent with light text: the chosen symbol takes the
    // accent's text colour only as far as it stands out on the accent.
    const QColor onAccent =
        SystemColors::seenOn(palette().color(QPalette::HighlightedText), palette().color(QPalette::Highlight));
    QIcon icon;
    for (const int side : {16, 22, 32}) {
        icon.addPixmap(plain.pixmap(side, side), QIcon::Normal, QIcon::Off);
        icon.addPixmap(Icons::tinted(symbol, side, onAccent), QIcon::Normal, QIcon::On);
    }
    return icon;
}

} // namespace marlox
