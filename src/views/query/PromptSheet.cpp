/*
 * Shows a title, one text field and two buttons, and passes the trimmed text to a callback. The
 * same trimming decides whether OK is enabled and what submit hands over, so the button and the
 * result agree on what counts as empty. Cancel rejects the dialog without running the callback.
 */
#include "views/query/PromptSheet.h"

#include "views/shared/Fonts.h"
#include "views/shared/SheetParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace marlox {

namespace {
bool isTrimmable(QChar c)
{
    // Not QString::trimmed: that also eats line breaks.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}
} // namespace

PromptSheet::PromptSheet(const QString &title, const QString &placeholder, const QString &initial,
                         std::function<void(const QString &)> onSubmit, QWidget *parent)
    : QDialog(parent), m_onSubmit(std::move(onSubmit))
{
    QVBoxLayout *stack = SheetParts::setUp(*this, 380, 12);
    setWindowTitle(title);

    auto *heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    heading->setObjectName(QStringLiteral("title"));
    heading->setFont(Fonts::headline());
    heading->setWordWrap(true);
    stack->addWidget(heading);

    m_field = new QLineEdit(initial, this);
    m_field->setObjectName(QStringLiteral("answer"));
    m_field->setPlaceholderText(placeholder);
    stack->addWidget(m_field);

    QHBoxLayout *buttons = SheetParts::trailingButtonRow();
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    SheetParts::makeProminent(*m_ok);
    buttons->addWidget(cancel);
    buttons->addWidget(m_ok);
    stack->addLayout(buttons);

    const auto updateOK = [this] { m_ok->setEnabled(!trimmedAnswer(m_field->text()).isEmpty()); };
    connect(m_field, &QLineEdit::textChanged, this, updateOK);
    // The initial text was set before the connection existed, so the button's first state is
    // worked out by hand.
    updateOK();
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, &PromptSheet::submit);
    m_field->setFocus();
}

// Moves both ends inward: a tab, a space, "new name" and a space are 11 characters, begin stops at
// 2, end at 10, and 8 are kept. If all of it is trimmable, begin meets end and the result is
// empty.
QString PromptSheet::trimmedAnswer(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text[begin]))
        ++begin;
    while (end > begin && isTrimmable(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

void PromptSheet::submit()
{
    const QString answer = trimmedAnswer(m_field->text());
    if (answer.isEmpty())
        return;
    // The answer was copied out first, and nothing touches the sheet after the callback. The
    // callback may be empty, and calling an empty std::function throws.
    accept();
    if (m_onSubmit)
        m_onSubmit(answer);
}

} // namespace marlox
