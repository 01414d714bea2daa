#include "views/shared/SegmentedControl.h"

#include "views/shared/Icons.h"
#include "views/shared/SystemColors.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace marlox {

SegmentedControl::SegmentedControl(const QStringList &segments, QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    // Disabled, the chosen segment keeps its place in a grey of the disabled text, so the
    // choice still shows without reading as one that can be changed.
    const QColor dimmed = palette().color(QPalette::Disabled, QPalette::ButtonText);
    const QColor chosenDimmed = SystemColors::over(SystemColors::withAlpha(dimmed, 0.35),
                                                   palette().color(QPalette::Disabled, QPalette::Button));
    setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid palette(mid); padding: 2px 6px; background: palette(button); }"
        "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text);"
        " border-color: palette(highlight); }"
        "QToolButton:disabled { color: %1; }"
        "QToolButton:checked:disabled { background: %2; color: %1; border-color: %1; }")
                      .arg(dimmed.name(), chosenDimmed.name()));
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

void SegmentedControl::setSymbol(int index, const QString &symbol)
{
    auto *button = qobject_cast<QToolButton *>(m_group->button(index));
    if (!button)
        return;
    const QIcon plain = Icons::symbol(symbol, palette());
    const QColor onAccent = palette().color(QPalette::HighlightedText);
    QIcon icon;
    for (const int side : {16, 22, 32}) {
        icon.addPixmap(plain.pixmap(side, side), QIcon::Normal, QIcon::Off);
        icon.addPixmap(Icons::tinted(symbol, side, onAccent), QIcon::Normal, QIcon::On);
    }
    button->setIcon(icon);
    button->setAccessibleName(button->text());
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

} // namespace marlox
