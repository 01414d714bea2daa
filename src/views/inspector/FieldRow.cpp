#include "views/inspector/FieldRow.h"

#include "model/TextPreview.h"
#include "session/TabModel.h"
#include "views/inspector/FormField.h"
#include "views/shared/Divider.h"
#include "views/shared/Fonts.h"
#include "views/shared/SystemColors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace marlox {

namespace {

void makeSecondary(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, SystemColors::secondaryText(label));
    label->setPalette(palette);
}

// At most three lines of a value, selectable. Only the start of a long value is laid
// out: three lines never need more.
QLabel *valueLabel(const Cell &value, QWidget *parent)
{
    const QString text = value ? TextPreview::of(*value, TextPreview::kCharacters, 3) : QStringLiteral("NULL");
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 3 + 2);
    if (!value)
        makeSecondary(label);
    return label;
}

} // namespace

FieldRow::FieldRow(TabModel *tab, ColumnMeta column, QWidget *parent)
    : QWidget(parent), m_tab(tab), m_column(std::move(column))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_stack = new QVBoxLayout;
    m_stack->setContentsMargins(12, 10, 12, 10);
    m_stack->setSpacing(6);
    outer->addLayout(m_stack);
    // Each field is followed by a divider inset like the field.
    auto *divider = new Divider(this);
    auto *dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(12, 0, 12, 0);
    dividerRow->addWidget(divider);
    outer->addLayout(dividerRow);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *name = new QLabel(m_column.name, this);
    name->setTextFormat(Qt::PlainText);
    name->setFont(Fonts::ui(13, QFont::DemiBold));
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header->addWidget(name);
    header->addSpacing(4);
    header->addStretch(1);
    auto *type = new QLabel(m_column.typeName, this);
    type->setTextFormat(Qt::PlainText);
    type->setFont(Fonts::ui(10, QFont::Medium));
    makeSecondary(type);
    header->addWidget(type);
    m_edited = new QLabel(QStringLiteral("Edited"), this);
    m_edited->setFont(Fonts::ui(11));
    makeSecondary(m_edited);
    m_edited->hide();
    header->addWidget(m_edited);
    m_stack->addLayout(header);
}

void FieldRow::refresh(const ResultRow &row, bool editable)
{
    if (!m_tab)
        return;
    const CellDisplay shown = m_tab->displayValue(row, m_column);
    m_edited->setVisible(shown.edited);

    // The value is compared, never copied into a key: it may be megabytes long.
    const BodyKey key{row.id, shown.value, editable};
    if (m_body && key == m_bodyKey)
        return;
    m_bodyKey = key;

    QWidget *body = editable ? static_cast<QWidget *>(new FormField(m_tab, row, m_column, shown.value, this))
                             : valueLabel(shown.value, this);
    QWidget *old = m_body;
    m_body = body;
    m_stack->addWidget(body);
    body->show();
    if (old) {
        // The new field takes over the focus of the one it replaces, so that Return keeps
        // the cursor where the user typed.
        const bool hadFocus = old->isAncestorOf(QApplication::focusWidget());
        if (hadFocus) {
            if (auto *field = qobject_cast<FormField *>(body))
                field->editor()->setFocus(Qt::OtherFocusReason);
        }
        m_stack->removeWidget(old);
        old->hide();
        old->deleteLater(); // it may be handling the event that staged the change
    }
}

FormField *FieldRow::formField() const
{
    return qobject_cast<FormField *>(m_body);
}

QLabel *FieldRow::valueText() const
{
    return qobject_cast<QLabel *>(m_body);
}

bool FieldRow::showsEdited() const
{
    return !m_edited->isHidden();
}

} // namespace marlox
