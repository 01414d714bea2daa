#include "views/query/PromptSheet.h"

#include "views/shared/Fonts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace marlox {

PromptSheet::PromptSheet(const QString &title, const QString &placeholder, const QString &initial,
                         std::function<void(const QString &)> onSubmit, QWidget *parent)
    : QDialog(parent), m_onSubmit(std::move(onSubmit)), m_field(new QLineEdit(initial, this))
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    auto *heading = new QLabel(title, this);
    heading->setFont(Fonts::ui(13, QFont::DemiBold));
    m_field->setPlaceholderText(placeholder);
    m_field->setMinimumWidth(int(Fonts::scaled(300)));

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, &PromptSheet::submit);
    const auto updateOK = [this] { m_ok->setEnabled(!trimmedBlanks(m_field->text()).isEmpty()); };
    connect(m_field, &QLineEdit::textChanged, this, updateOK);
    updateOK();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_field);
    layout->addWidget(buttons);
}

QString PromptSheet::trimmedBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}

void PromptSheet::submit()
{
    const QString text = trimmedBlanks(m_field->text());
    if (text.isEmpty())
        return;
    accept();
    if (m_onSubmit)
        m_onSubmit(text);
}

} // namespace marlox
