/*
 * Builds and fills the connection editor's plain widgets. The show functions block the widget's
 * signals while they write, so a value coming from the model does not return to it as if the user
 * had entered it.
 */
#include "views/sidebar/ConnectionFormFields.h"

#include "views/shared/Fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

namespace marlox::ConnectionFormFields {

void showText(QLineEdit *field, const QString &text)
{
    // Even an equal text would send the caret away from where the user types, so the field is left
    // alone.
    if (field->text() == text)
        return;
    const QSignalBlocker quiet(field);
    field->setText(text);
    // A long path or address reads by its start; setText leaves the caret at the end.
    field->setCursorPosition(0);
}

void showChecked(QCheckBox *box, bool checked)
{
    const QSignalBlocker quiet(box);
    box->setChecked(checked);
}

void showChoice(QComboBox *picker, int value)
{
    const QSignalBlocker quiet(picker);
    // A value with no entry gives index -1, which leaves the picker with nothing selected.
    picker->setCurrentIndex(picker->findData(value));
}

QLineEdit *portField(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    // Digits only, no grouping: a port is a plain whole number in every locale.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), field));
    field->setFixedWidth(qRound(Fonts::scaled(80)));
    return field;
}

qint64 portValue(const QLineEdit *field)
{
    // The validator admits at most nine typed digits, well within a qint64; an empty text fails to
    // convert, which yields 0.
    return field->text().toLongLong();
}

QString portText(qint64 port)
{
    return QString::number(port);
}

QLineEdit *secureField(const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(placeholder);
    return field;
}

QLabel *note(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps a note that holds angle brackets or ampersands from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Fonts::ui(10));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace marlox::ConnectionFormFields
