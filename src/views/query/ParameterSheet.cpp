/*
 * Builds a dialog with one row for each distinct parameter name: a label, a value field and a raw
 * box. The rows start from what the tab holds, and each edit goes straight back into the tab, so
 * the sheet has no values of its own to hand over. Run and Cancel likewise only call the tab,
 * which must outlive the sheet because the handlers keep a plain pointer to it.
 */
#include "views/query/ParameterSheet.h"

#include "session/TabModel.h"
#include "views/shared/Fonts.h"
#include "views/shared/LongValue.h"
#include "views/shared/SheetParts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace marlox {

ParameterSheet::ParameterSheet(TabModel *tab, const QStringList &names, QWidget *parent)
    : QDialog(parent), m_tab(tab)
{
    setObjectName(QStringLiteral("parameterSheet"));
    setWindowTitle(tr("Query parameters"));
    QVBoxLayout *stack = SheetParts::setUp(*this, 480, 12);
    auto *heading = new QLabel(tr("Query parameters"), this);
    heading->setFont(Fonts::headline());
    stack->addWidget(heading);
    auto *note = new QLabel(
        tr("Values are inserted as quoted literals unless marked raw (for numbers, identifiers or expressions)."), this);
    note->setFont(Fonts::callout());
    note->setWordWrap(true);
    SheetParts::makeSecondary(*note);
    stack->addWidget(note);

    auto *rows = new QGridLayout;
    rows->setHorizontalSpacing(8);
    rows->setVerticalSpacing(12);
    int row = 0;
    for (const QString &name : names) {
        // A name used several times in the query is asked for once. A second row would also repeat
        // the object names by which field() looks up its widget.
        if (m_names.contains(name))
            continue;
        m_names << name;
        auto *label = new QLabel(name, this);
        // Keeps a name that looks like markup from being rendered as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setFont(Fonts::fixed(12));
        label->setFixedWidth(140);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *field = new QLineEdit(tab->parameterValues().value(name), this);
        field->setObjectName(QStringLiteral("value:") + name);
        LongValue::holdAnyLength(*field); // a value pasted whole runs whole
        field->setPlaceholderText(tr("value"));
        auto *raw = new QCheckBox(tr("raw"), this);
        raw->setObjectName(QStringLiteral("raw:") + name);
        raw->setChecked(tab->rawParameters().contains(name));
        // textEdited fires for the user's edits only, so a field left untouched writes nothing.
        // The map is read afresh on each edit, so values typed in the other fields are kept.
        connect(field, &QLineEdit::textEdited, this, [tab, name](const QString &text) {
            ParameterValues values = tab->parameterValues();
            values.insert(name, text);
            tab->setParameterValues(values);
        });
        connect(raw, &QCheckBox::toggled, this, [tab, name](bool on) {
            QSet<QString> marked = tab->rawParameters();
            if (on)
                marked.insert(name);
            else
                marked.remove(name);
            tab->setRawParameters(marked);
        });
        rows->addWidget(label, row, 0);
        rows->addWidget(field, row, 1);
        rows->addWidget(raw, row, 2);
        ++row;
    }
    stack->addLayout(rows);

    QHBoxLayout *buttons = SheetParts::trailingButtonRow();
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Buttons in a dialog are auto-default unless told otherwise, and Return could then press
    // Cancel.
    cancel->setAutoDefault(false);
    auto *run = new QPushButton(tr("Run"), this);
    run->setObjectName(QStringLiteral("run"));
    SheetParts::makeProminent(*run);
    buttons->addWidget(cancel);
    buttons->addWidget(run);
    stack->addLayout(buttons);

    // Clears the prompt in the tab and does not close the dialog itself. Values already typed stay
    // in the tab.
    connect(cancel, &QPushButton::clicked, this, [tab] { tab->setParameterPrompt(std::nullopt); });
    // Return in any field reaches this default button: it runs, it does not move on.
    connect(run, &QPushButton::clicked, this, [tab] { tab->runWithParameters(); });
}

// Returns null for a name that has no row.
QLineEdit *ParameterSheet::field(const QString &name) const
{
    return findChild<QLineEdit *>(QStringLiteral("value:") + name);
}

void ParameterSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // With no names there is no field to focus, and first() on an empty list is not allowed.
    if (!m_names.isEmpty())
        field(m_names.first())->setFocus();
}

} // namespace marlox
