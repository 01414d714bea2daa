#include "views/inspector/FormField.h"

#include "session/TabModel.h"
#include "views/results/CellText.h"
#include "views/shared/FieldFrame.h"
#include "views/shared/Fonts.h"
#include "views/shared/LongValue.h"
#include "views/shared/PlainText.h"
#include "views/shared/TableEditCommit.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace marlox {

// The text field itself: it alone publishes the commit action, so that Apply stages the
// field only while the field has the keyboard focus.
class FormField::Edit : public QLineEdit, public TableEditCommitter {
public:
    Edit(FormField *field, QWidget *parent) : QLineEdit(parent), m_field(field) {}

    void commitTableEdit() override { m_field->commitIfChanged(); }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        m_field->focused();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        // Switching windows or opening a menu is not leaving the field.
        if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
            return;
        m_field->commitIfChanged();
    }

private:
    FormField *m_field;
};

FormField::FormField(TabModel *tab, ResultRow row, ColumnMeta column, Cell value, QWidget *parent)
    : QWidget(parent), m_tab(tab), m_row(std::move(row)), m_column(std::move(column)), m_value(std::move(value))
{
    auto *frame = new FieldFrame(this);
    frame->setFixedHeight(30);
    m_edit = new Edit(this, frame);
    m_edit->setFrame(false);
    m_edit->setFont(Fonts::ui(13));
    LongValue::holdAnyLength(*m_edit);
    const QString text = m_value.value_or(QString());
    m_showsStart = LongValue::isTooLongToShowWhole(text);
    if (m_showsStart) {
        m_edit->setText(CellText::shown(text));
        m_edit->setReadOnly(true);
        m_edit->setToolTip(plainToolTip(LongValue::tooLongForFieldNote(text.size())));
    } else {
        m_edit->setText(text);
    }
    // A long value reads by its start; setText leaves the caret at the end.
    m_edit->setCursorPosition(0);
    m_edit->setPlaceholderText(m_value ? QString() : QStringLiteral("NULL"));
    m_edit->setAccessibleName(m_column.name);
    m_edit->setAutoFillBackground(false);
    frame->setContent(m_edit, 8, 0);

    m_null = new QPushButton(QStringLiteral("NULL"), this);
    m_null->setFont(Fonts::ui(11));
    m_null->setToolTip(QStringLiteral("Set NULL"));
    m_null->setAccessibleName(QStringLiteral("Set ") + m_column.name + QStringLiteral(" to NULL"));
    m_null->setEnabled(m_value.has_value());
    m_null->setFocusPolicy(Qt::NoFocus);

    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(frame, 1);
    line->addWidget(m_null, 0, Qt::AlignVCenter);

    connect(m_edit, &QLineEdit::returnPressed, this, &FormField::submit);
    connect(m_null, &QPushButton::clicked, this, &FormField::setNull);
}

void FormField::submit()
{
    if (m_tab && !m_showsStart)
        m_tab->edit(m_row, m_column, m_edit->text());
}

void FormField::commitIfChanged()
{
    if (!m_tab || m_showsStart)
        return;
    // Compared with the cell as it is now: a field whose text has just been staged by
    // Return finds nothing left to stage when it loses focus.
    const Cell current = m_tab->displayValue(m_row, m_column).value;
    if (m_edit->text() != current.value_or(QString()))
        m_tab->edit(m_row, m_column, m_edit->text());
}

void FormField::setNull()
{
    if (!m_tab)
        return;
    // Emptied first: staging makes the inspector replace this field, and the text must not
    // be staged again as this field lets go of the focus.
    m_edit->clear();
    m_tab->edit(m_row, m_column, std::nullopt);
}

void FormField::focused()
{
    if (m_tab && m_tab->selectedColumn() != m_column.index)
        m_tab->setSelectedColumn(m_column.index);
}

} // namespace marlox
