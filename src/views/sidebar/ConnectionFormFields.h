#pragma once

#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace marlox {

// Small pieces the connection editor's sections share: keeping a field in step with
// the model without disturbing the user's typing, the port field, the grey notes.
namespace ConnectionFormFields {

// Replaces the field's text only when it differs, so the cursor stays where the user
// is typing; emits nothing.
void showText(QLineEdit *field, const QString &text);
void showChecked(QCheckBox *box, bool checked);
// Selects the entry whose data equals `value`; emits nothing.
void showChoice(QComboBox *picker, int value);

// A whole-number field for a port, 80 points wide, digits only; its value is the
// number typed, 0 while it is empty.
QLineEdit *portField(QWidget *parent);
qint64 portValue(const QLineEdit *field);
QString portText(qint64 port);

// A password field that never shows its text.
QLineEdit *secureField(const QString &placeholder, QWidget *parent);

// A note in the caption font and secondary colour, wrapping.
QLabel *note(const QString &text, QWidget *parent);

// Asks for one existing file; the path, or nothing when cancelled.
using FileChooser = std::function<std::optional<QString>(const QString &currentPath)>;

} // namespace ConnectionFormFields

} // namespace marlox
